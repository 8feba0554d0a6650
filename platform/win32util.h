#pragma once
// What the Windows back ends share beyond the system-call seam (sysio_win32.cpp): the paths
// between our UTF-8 and the wide calls of the system, and the waits of the thread that holds
// the windows.

#ifdef _WIN32

#include <functional>
#include <string>

namespace corvana::platform {

// A path of ours (UTF-8, as Qt and the system's wide calls give it) for the wide calls. Text
// that is no UTF-8 is taken in the ANSI code page, as the narrow calls would have taken it.
std::wstring widePath(const std::string& path);
// A wide path of the system as UTF-8.
std::string utf8Path(const wchar_t* path, size_t len);
std::string utf8Path(const std::wstring& path);
// A variable of the environment as UTF-8 (the wide block, not the code page's copy); "" when
// it is unset.
std::string environmentUtf8(const wchar_t* name);

// The longest slice of a blocking wait on the thread that may hold windows: well below the
// 5 s after which Windows takes a window whose queue nobody looks at for hung.
inline constexpr unsigned long kLongestSliceMs = 1000;

// Between the slices of a blocking wait: runs the thread's WaitTick and lets Windows see the
// thread's message queue is looked at, without taking anything from it. In a process without
// windows (user32 not loaded) only the tick runs.
void betweenSlices();

// A wait of `timeoutMs` (negative: without limit) cut into slices: `waitSlice` waits one slice
// of the length it is given and says whether the wait is over (an answer, an error); after each
// slice that is not the last, betweenSlices() runs.
void waitInSlices(long long timeoutMs, const std::function<bool(int sliceMs)>& waitSlice);

// WaitForMultipleObjects (any one) in slices, as above. `timeoutMs` may be INFINITE. The result
// is WaitForMultipleObjects'.
unsigned long waitAny(unsigned long count, void* const* handles, unsigned long timeoutMs);

} // namespace corvana::platform

#endif
