#pragma once
// The broken-down local time the run logs and the command line stamp their lines and names
// with: the thread-safe call each system has for it.

#include <ctime>

namespace corvana::platform {

// False when the system cannot give it (a time outside its range).
inline bool localCalendarTime(std::time_t t, std::tm& out) {
#ifdef _WIN32
    return ::localtime_s(&out, &t) == 0;
#else
    return ::localtime_r(&t, &out) != nullptr;
#endif
}

} // namespace corvana::platform
