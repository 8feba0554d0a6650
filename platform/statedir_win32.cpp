#include "platform/statedir.h"

#include "platform/privatedir_win32.h"
#include "platform/sysio.h"
#include "platform/win32util.h"

#include <cerrno>

namespace corvana::platform {
namespace {

// "C:\..." or "\\server\share\...": a relative folder would follow the current one.
bool isAbsolute(const std::string& dir) {
    const auto sep = [](char c) { return c == '\\' || c == '/'; };
    if (dir.size() >= 3 && ((dir[0] | 0x20) >= 'a' && (dir[0] | 0x20) <= 'z') && dir[1] == ':' &&
        sep(dir[2]))
        return true;
    return dir.size() >= 3 && sep(dir[0]) && sep(dir[1]) && !sep(dir[2]);
}

std::string absoluteFromEnvironment(const wchar_t* name) {
    // The wide environment: getenv() gives the code page's copy, in which a user folder named
    // outside the code page is substituted.
    std::string dir = environmentUtf8(name);
    return isAbsolute(dir) ? dir : std::string();
}

} // namespace

std::string userStateDirectory() {
    std::string dir = absoluteFromEnvironment(L"XDG_STATE_HOME");
    if (dir.empty())
        dir = absoluteFromEnvironment(L"LOCALAPPDATA");
    while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    return dir;
}

// The levels it makes are the owner's alone, and the folder itself is narrowed to its owner:
// a profile folder another user may read (a roaming or redirected one) shows no run logs.
bool makePrivateDirectory(const std::string& dir) {
    if (dir.empty())
        return false;
    std::string path = dir;
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    const auto sep = path.find_last_of("\\/");
    if (sep != std::string::npos && sep > 0 && path[sep - 1] != ':' && path[sep - 1] != '\\' &&
        path[sep - 1] != '/') {
        const std::string parent = path.substr(0, sep);
        if (::GetFileAttributesW(widePath(parent).c_str()) == INVALID_FILE_ATTRIBUTES &&
            !makePrivateDirectory(parent))
            return false;
    }
    if (createOwnerOnlyDirectory(path))
        return true;
    return errno == EEXIST && isOwnPrivateDirectory(path);
}

} // namespace corvana::platform
