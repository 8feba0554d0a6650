#pragma once
// Where the tool keeps what is worth keeping between runs but is no setting (the run logs).
// statedir_posix.cpp answers with the XDG base directories, statedir_win32.cpp with the local
// application data folder.

#include <string>

namespace corvana::platform {

// $XDG_STATE_HOME when set to an absolute path; else ~/.local/state on POSIX (HOME absolute),
// %LOCALAPPDATA% on Windows (absolute too: "C:\..." or "\\server\share"). Without a trailing
// separator; "" when there is none.
std::string userStateDirectory();

#ifndef _WIN32
// An XDG base directory: $`variable` when set to an absolute path, else $HOME/`underHome` (HOME
// absolute). A relative path counts as unset, as the base directory rules say. Without a
// trailing "/"; "" when there is none.
std::string xdgBaseDirectory(const char* variable, const char* underHome);
#endif

// Creates `dir` and the levels above it as needed, with mode 0700, and narrows an existing
// `dir` of ours to 0700 (a link under the name is not followed, and not taken). On Windows
// the levels it makes and `dir` itself get an access list for the owner only. False when it
// cannot be had.
bool makePrivateDirectory(const std::string& dir);

} // namespace corvana::platform
