/*
 * Reads the state directory from the environment alone; a private directory is one makeDirs
 * creates or finds with mode 0700 for new levels and isOwnPrivateDirectory then accepts.
 */
#include "platform/statedir.h"

#include <cstdlib>

#include "platform/privatedir_posix.h"
#include "platform/sysio.h"

namespace corvana::platform {

std::string xdgBaseDirectory(const char* variable, const char* underHome) {
    std::string dir;
    if (const char* x = std::getenv(variable); x && *x == '/')
        dir = x;
    else if (const char* h = std::getenv("HOME"); h && *h == '/')
        dir = std::string(h) + "/" + underHome;
    // Trailing slashes are dropped, but a lone "/" is kept: XDG_STATE_HOME="/" gives "/", and
    // "/home/u/" gives "/home/u".
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

std::string userStateDirectory() {
    return xdgBaseDirectory("XDG_STATE_HOME", ".local/state");
}

bool makePrivateDirectory(const std::string& dir) {
    return platform::makeDirs(dir, 0700) && isOwnPrivateDirectory(dir);
}

} // namespace corvana::platform
