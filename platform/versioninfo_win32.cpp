// The version resource as Windows keeps it: read with GetFileVersionInfoSizeW,
// GetFileVersionInfoW and VerQueryValueW. The path is ours (UTF-8), so a folder such as
// C:\Users\Jürgen reaches the system as it is named. version.dll is not one of the DLLs Windows
// always takes from its own folder: imported directly, a copy beside the program would be
// loaded instead, so it is loaded from System32 by name.
#include "platform/versioninfo.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/win32util.h"

namespace corvana::platform {
namespace {

struct VersionApi {
    decltype(&::GetFileVersionInfoSizeW) infoSize = nullptr;
    decltype(&::GetFileVersionInfoW) info = nullptr;
    decltype(&::VerQueryValueW) query = nullptr;
};

template <typename F> void bind(HMODULE dll, const char* name, F& f) {
    f = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(dll, name)));
}

// Null members where the system's version.dll cannot be had (the text is "Nix eingetragen").
const VersionApi& versionApi() {
    static const VersionApi api = [] {
        VersionApi a;
        if (HMODULE dll = ::LoadLibraryExW(L"version.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
            bind(dll, "GetFileVersionInfoSizeW", a.infoSize);
            bind(dll, "GetFileVersionInfoW", a.info);
            bind(dll, "VerQueryValueW", a.query);
        }
        return a;
    }();
    return api;
}

} // namespace

std::optional<FixedFileInfo> readFixedFileInfo(const std::string& path) {
    const VersionApi& api = versionApi();
    if (!api.infoSize || !api.info || !api.query)
        return std::nullopt;
    const std::wstring wide = widePath(path);
    DWORD ignored = 0;
    const DWORD size = api.infoSize(wide.c_str(), &ignored);
    std::vector<char> buffer(size);
    // A size of 0 (no resource, no file) makes the read fail as well.
    if (!api.info(wide.c_str(), 0, size, buffer.data()))
        return std::nullopt;
    void* block = nullptr;
    UINT length = 0;
    if (!api.query(buffer.data(), L"\\", &block, &length) || !block ||
        length < sizeof(VS_FIXEDFILEINFO))
        return std::nullopt;
    static_assert(sizeof(FixedFileInfo) == sizeof(VS_FIXEDFILEINFO));
    FixedFileInfo ffi;
    std::memcpy(&ffi, block, sizeof ffi);
    return ffi;
}

std::string runningExecutablePath() {
    // Longer than MAX_PATH only under a long-path folder; the buffer grows until it fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size())
            return utf8Path(path.data(), n);
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
}

} // namespace corvana::platform
