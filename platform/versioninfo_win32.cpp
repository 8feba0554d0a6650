// The version resource as Windows keeps it: read with GetFileVersionInfoSizeW,
// GetFileVersionInfoW and VerQueryValueW. The path is ours (UTF-8), so a folder such as
// C:\Users\Jürgen reaches the system as it is named.
#include "platform/versioninfo.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/win32util.h"

namespace corvana::platform {

std::optional<FixedFileInfo> readFixedFileInfo(const std::string& path) {
    const std::wstring wide = widePath(path);
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(wide.c_str(), &ignored);
    std::vector<char> buffer(size);
    // A size of 0 (no resource, no file) makes the read fail as well.
    if (!::GetFileVersionInfoW(wide.c_str(), 0, size, buffer.data()))
        return std::nullopt;
    void* block = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(buffer.data(), L"\\", &block, &length) || !block ||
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
