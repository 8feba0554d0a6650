#pragma once
// On Windows the system's headers define macros under names the tool uses for its own things
// (the registry's root keys, the message box). They come in here first, Winsock's before the
// rest as the socket code has them, and those macros go, so that the tool's names hold wherever
// this header is seen, whatever is included before or after it. Code that calls the system's
// registry itself takes its root keys from the functions below; MessageBoxW keeps its name.
#ifdef _WIN32
#include <windows.h>
#include <winsock2.h>

namespace corvana::platform {
inline HKEY systemCurrentUserKey() {
    return HKEY_CURRENT_USER;
}
inline HKEY systemLocalMachineKey() {
    return HKEY_LOCAL_MACHINE;
}
} // namespace corvana::platform

#undef HKEY_CURRENT_USER
#undef HKEY_LOCAL_MACHINE
#undef MessageBox
#endif
