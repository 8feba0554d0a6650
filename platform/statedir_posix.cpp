#include "platform/statedir.h"

#include <cstdlib>

#include "platform/privatedir_posix.h"
#include "platform/sysio.h"

namespace corvana::platform {

std::string userStateDirectory() {
    // Relative paths count as unset, as the base directory rules say.
    std::string dir;
    if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x == '/')
        dir = x;
    else if (const char* h = std::getenv("HOME"); h && *h == '/')
        dir = std::string(h) + "/.local/state";
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

bool makePrivateDirectory(const std::string& dir) {
    return platform::makeDirs(dir, 0700) && isOwnPrivateDirectory(dir);
}

} // namespace corvana::platform
