#pragma once
// The clock of the waits on the simulated remote: twenty times as fast as real time, like
// device::ScaledClock, but only while the line is quiet. While the simulator still has bytes
// of the port's to read, a frame in hand or a reply the port has not read, no time passes, and
// each look at the clock moves it by at most one slice, however long the looker was held up.
// So a busy machine that is slow to run the simulator or the waiting thread makes a reply late
// in real time only: the wait never runs out on a reply that is on its way, and a remote that
// keeps silent still ends the wait at once.

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>

#include "device/waitclock.h"

namespace corvana::test {

class SimClock : public device::Clock {
public:
    SimClock(std::function<bool()> lineBusy, int factor)
        : lineBusy_(std::move(lineBusy)), factor_(factor) {}

    device::Millis now() override {
        std::lock_guard lock(m_);
        const auto real = std::chrono::steady_clock::now();
        const auto step = std::min<std::chrono::nanoseconds>(real - last_, kSlice);
        last_ = real;
        if (!lineBusy_())
            time_ += step * factor_;
        return std::chrono::duration_cast<device::Millis>(time_);
    }
    // Waits look again at least once a slice.
    device::Millis realDelay(device::Millis span) override {
        const device::Millis real = (span + device::Millis(factor_ - 1)) / factor_;
        return std::min(real, std::chrono::duration_cast<device::Millis>(kSlice));
    }

    static constexpr std::chrono::milliseconds kSlice{10};

private:
    std::mutex m_;
    std::function<bool()> lineBusy_;
    int factor_;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
    std::chrono::nanoseconds time_{0};
};

} // namespace corvana::test
