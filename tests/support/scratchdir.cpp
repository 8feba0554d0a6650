/*
 * Backs TempDir and ScopedEnv with the per-system calls of scratchdir_os.h. A TempDir makes its
 * directory on construction and removes it recursively on destruction. A ScopedEnv records whether
 * its variable was set, and its old value, so its destructor can restore exactly that state.
 */
#include "tests/support/scratchdir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/scratchdir_os.h"

namespace corvana::test {

TempDir::TempDir() : path_(os::makeScratchDir()) {}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& content) const {
    const std::string p = file(name);
    std::ofstream(p, std::ios::binary) << content;
    return p;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // had_ and old_ must be read before setEnv, or they would hold the new value.
    had_ = os::getEnv(name, old_);
    os::setEnv(name, value);
}

ScopedEnv::~ScopedEnv() {
    if (had_)
        os::setEnv(name_.c_str(), old_);
    else
        os::unsetEnv(name_.c_str());
}

} // namespace corvana::test
