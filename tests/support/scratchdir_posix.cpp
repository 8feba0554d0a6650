/*
 * Makes the scratch directory and reads and changes the environment through POSIX calls.
 */
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/support/scratchdir_os.h"

namespace corvana::test::os {

std::string makeScratchDir() {
    // mkdtemp replaces the six trailing X's in place, so the template string itself becomes the
    // new directory's path.
    std::string tmpl = (std::filesystem::temp_directory_path() / "corvana-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

bool getEnv(const char* name, std::string& value) {
    const char* v = std::getenv(name);
    if (v)
        value = v;
    return v != nullptr;
}

// The final 1 overwrites a value that is already set.
void setEnv(const char* name, const std::string& value) {
    ::setenv(name, value.c_str(), 1);
}

void unsetEnv(const char* name) {
    ::unsetenv(name);
}

} // namespace corvana::test::os
