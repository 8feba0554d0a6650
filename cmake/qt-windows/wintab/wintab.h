/* Debian's qtbase source leaves out Wacom's tablet headers that the windows platform plugin
 * includes; wine's LGPL ones (Debian libwine-dev) stand in, with the wine macros they use
 * spelled out for mingw-w64. */
#ifndef CORVANA_WINTAB_H
#define CORVANA_WINTAB_H
#include <windows.h>
#ifndef API
#define API WINAPI
#endif
#ifdef UNICODE
#define WINELIB_NAME_AW(func) func##W
#else
#define WINELIB_NAME_AW(func) func##A
#endif
#define DECL_WINELIB_TYPE_AW(type) typedef WINELIB_NAME_AW(type) type;
#include "/usr/include/wine/wine/windows/wintab.h"
#endif
