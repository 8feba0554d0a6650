// The Windows run-time library has neither mkdtemp nor setenv.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "tests/support/scratchdir_os.h"

namespace corvana::test::os {

std::string makeScratchDir() {
    const auto base = std::filesystem::temp_directory_path();
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto p = base / ("corvana-test-" + std::to_string(rd() % 1000000000u));
        std::error_code ec;
        if (std::filesystem::create_directory(p, ec))
            return p.string();
    }
    throw std::runtime_error("no temporary directory");
}

namespace {

std::wstring wide(const std::string& utf8) {
    std::wstring out(utf8.size(), L'\0');
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                        out.data(), static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

} // namespace

bool getEnv(const char* name, std::string& value) {
    const wchar_t* v = ::_wgetenv(wide(name).c_str());
    if (!v)
        return false;
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, v, -1, nullptr, 0, nullptr, nullptr);
    value.assign(n > 1 ? static_cast<size_t>(n - 1) : 0, '\0');
    if (n > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, v, -1, value.data(), n, nullptr, nullptr);
    return true;
}

// The run-time library's copy and the process's own (which the wide calls of the system read)
// both change.
void setEnv(const char* name, const std::string& value) {
    ::_wputenv_s(wide(name).c_str(), wide(value).c_str());
}

// An empty value removes the variable.
void unsetEnv(const char* name) {
    ::_wputenv_s(wide(name).c_str(), L"");
}

} // namespace corvana::test::os
