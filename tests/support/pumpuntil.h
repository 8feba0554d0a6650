#pragma once
// The waits of the tests that drive the device link: pumping its event loop, or not.

#include <chrono>
#include <functional>
#include <thread>

#include "device/eventpump.h"

namespace corvana::test {

// Pumps the device link's event loop until `done` holds or `limit` has passed.
inline bool pumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(2)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        device::pump::processEventsFor(device::Millis(10));
    }
    return true;
}

// Waits, without pumping, until `done` holds or `limit` has passed.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(2)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace corvana::test
