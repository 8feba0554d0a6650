#include "platform/loopwake.h"

#include <windows.h>

#include <algorithm>

namespace corvana::platform {

LoopWake::LoopWake() : event_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

LoopWake::~LoopWake() {
    if (event_)
        ::CloseHandle(event_);
}

void LoopWake::set() noexcept {
    if (event_)
        ::SetEvent(event_);
}

void LoopWake::wait(std::optional<std::chrono::milliseconds> limit) noexcept {
    const DWORD ms =
        limit ? static_cast<DWORD>(std::clamp<long long>(limit->count(), 0, 0x7ffffffe)) : INFINITE;
    // Only messages new since the queue was last looked at wake it: what the loop left queued
    // must not turn the wait into a spin.
    HANDLE handles[1] = {event_};
    ::MsgWaitForMultipleObjectsEx(event_ ? 1 : 0, handles, ms, QS_ALLINPUT, MWMO_ALERTABLE);
}

} // namespace corvana::platform
