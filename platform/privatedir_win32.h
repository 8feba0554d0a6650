#pragma once
// Shared by the Windows files that keep folders and files of the user's own (temporary files,
// run logs): an access list for the owner only, and whose a file is.

#include <windows.h>

#include <string>

namespace corvana::platform {

// Creates `dir` owned by the user with an access list for the owner only, nothing inherited
// from above. False with errno EEXIST when the name is taken, EACCES otherwise.
bool createOwnerOnlyDirectory(const std::string& dir);

// True when `dir` is a real folder (no link or junction) owned by the user (or by the token's
// default owner, the Administrators of an elevated process); its access list is narrowed to
// the owner. errno EACCES when not.
bool isOwnPrivateDirectory(const std::string& dir);

// True when the object behind `h` (opened with READ_CONTROL) is owned by the user or the
// token's default owner.
bool isOwnedByUser(HANDLE h);

} // namespace corvana::platform
