#pragma once
// A test with a simulated remote on its cable (see SimCable), and the waits its exchanges need.

#include <functional>
#include <gtest/gtest.h>

#include "tests/support/pumpuntil.h"
#include "tests/support/simcable.h"

namespace corvana::test {

class SimTest : public ::testing::Test, protected SimCable {
protected:
    // Pumps the event loop until `done` holds or two seconds have passed.
    static bool pumpUntil(const std::function<bool()>& done) { return test::pumpUntil(done); }

    // Waits, without pumping, until `done` holds or two seconds have passed.
    static bool waitUntil(const std::function<bool()>& done) { return test::waitUntil(done); }
};

} // namespace corvana::test
