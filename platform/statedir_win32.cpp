#include "platform/statedir.h"

#include "platform/sysio.h"
#include "platform/win32util.h"

namespace corvana::platform {

std::string userStateDirectory() {
    // The wide environment: getenv() gives the code page's copy, in which a user folder named
    // outside the code page is substituted.
    std::string dir = environmentUtf8(L"XDG_STATE_HOME");
    if (dir.empty())
        dir = environmentUtf8(L"LOCALAPPDATA");
    while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    return dir;
}

bool makePrivateDirectory(const std::string& dir) {
    return platform::makeDirs(dir, 0700);
}

} // namespace corvana::platform
