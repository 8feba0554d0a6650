#pragma once
// The waits of the tests that drive the device link: pumping its event loop, or not.

#include <chrono>
#include <functional>
#include <thread>

#include "device/eventpump.h"

namespace corvana::test {

// Runs `step` until `done` holds or `limit` has passed.
inline bool repeatUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                        const std::function<void()>& step) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        step();
    }
    return true;
}

// Pumps the device link's event loop until `done` holds or `limit` has passed.
inline bool pumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(2)) {
    return repeatUntil(done, limit, [] { device::pump::processEventsFor(device::Millis(10)); });
}

// Waits, without pumping, until `done` holds or `limit` has passed.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(2)) {
    return repeatUntil(done, limit,
                       [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
}

} // namespace corvana::test
