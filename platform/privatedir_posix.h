#pragma once
// Shared by the POSIX files that keep folders of the user's own (temporary files, run logs).

#include <string>

namespace corvana::platform {

enum class WiderMode {
    Narrow, // others may have looked in, but put nothing there: narrowed to 0700 and kept
    Refuse, // a folder others could write into is not taken (EACCES), whatever it holds now
};

// True when `dir` is a directory of ours that nobody else can enter; narrows a mode that lets
// others read or search it. A mode that let others write into it is handled as `wider` says.
// O_NOFOLLOW makes a link under the name fail instead of being trusted. errno says why not.
bool isOwnPrivateDirectory(const std::string& dir, WiderMode wider = WiderMode::Narrow);

} // namespace corvana::platform
