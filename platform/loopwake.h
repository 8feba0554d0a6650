#pragma once
// A wake-up for a thread that waits in its event loop, beside the toolkit's own. Under wine
// Qt's dispatcher is not woken by an event posted from another thread (measured with Qt 6.4 and
// wine 8: the waiting thread slept on until its next timer), while a wait on an event object
// and the thread's message queue wakes at once. On Windows the device link's waits therefore
// wait here; elsewhere the toolkit's own wait serves and this is never used.

#include <chrono>
#include <optional>

namespace corvana::platform {

class LoopWake {
public:
#ifdef _WIN32
    static constexpr bool kNeeded = true;
#else
    static constexpr bool kNeeded = false;
#endif
    LoopWake();
    ~LoopWake();
    LoopWake(const LoopWake&) = delete;
    LoopWake& operator=(const LoopWake&) = delete;

    // Any thread.
    void set() noexcept;
    // Returns once set() was called, a new message reached the calling thread's queue, or
    // `limit` has passed (none: no limit).
    void wait(std::optional<std::chrono::milliseconds> limit) noexcept;

private:
    void* event_ = nullptr;
};

} // namespace corvana::platform
