#pragma once
// The system calls behind TempDir and ScopedEnv, one file per system.

#include <string>

namespace corvana::test::os {

// A new, empty directory of a unique name in the system's temporary folder; throws if none.
std::string makeScratchDir();
// The environment in UTF-8 (on Windows the wide one, which also holds what the code page
// lacks). getEnv is false when the variable is unset.
bool getEnv(const char* name, std::string& value);
void setEnv(const char* name, const std::string& value);
void unsetEnv(const char* name);

} // namespace corvana::test::os
