// The serial device's branch on WaitCommEvent, which real Windows with a port driver takes and
// wine's pseudo-terminal never does, run through a scripted driver (fakecommdriver.h): bytes
// announced through a pending wait, a write completing later, the device gone in the middle of
// a wait of the link, and a close while the wait is pending.
#include "tests/win32/fakecommdriver.h"

#include <gtest/gtest.h>
#include <thread>

#include "device/frames.h"
#include "device/remotelink.h"
#include "tests/support/pumpuntil.h"
#include "util/errors.h"

using namespace corvana;
using namespace corvana::device;

namespace {

template <typename F> EComPortError errorOf(F&& f) {
    try {
        f();
    } catch (const EComPortError& e) {
        return e;
    }
    ADD_FAILURE() << "no port error";
    return EComPortError("", 0, 0);
}

class EventBranch : public ::testing::Test {
protected:
    void open(ComPort& port) {
        port.SetPort("COM7");
        port.Open();
        // The wait the opening starts stays pending: the driver can wait for events.
        ASSERT_TRUE(test::waitUntil([&] { return driver.seen().waitPending; }));
    }

    test::FakeCommDriver driver;
};

TEST_F(EventBranch, ArrivingBytesAreAnnouncedThroughThePendingWait) {
    ComPort port;
    std::string got;
    std::vector<std::string> seen;
    int rxCalls = 0;
    const auto owner = std::this_thread::get_id();
    bool onOwner = true;
    port.OnRxChar = [&](ComPort& p, int n) {
        onOwner = onOwner && std::this_thread::get_id() == owner;
        std::string data;
        EXPECT_EQ(p.ReadStr(data, n), n);
        got += data;
        ++rxCalls;
        seen.push_back("rx");
    };
    port.OnRxFlag = [&](ComPort&) { seen.push_back("flag"); };
    open(port);
    const auto opened = driver.seen();
    EXPECT_EQ(opened.mask, ComPort::kEvents);
    EXPECT_EQ(opened.dcb.BaudRate, 9600u);
    EXPECT_EQ(opened.dcb.EvtChar, 0);
    EXPECT_EQ(opened.dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
    EXPECT_EQ(opened.timeouts.ReadIntervalTimeout, MAXDWORD);

    driver.arrive(std::string("A\0B", 3));
    ASSERT_TRUE(test::pumpUntil([&] { return got.size() == 3 && seen.size() >= 2; }));
    EXPECT_EQ(got, std::string("A\0B", 3));
    EXPECT_EQ(seen, (std::vector<std::string>{"rx", "flag"}));
    EXPECT_TRUE(onOwner);

    // Arrivals while the event thread is busy handing over are kept by the driver and complete
    // the next wait at once: nothing is lost, whichever way the wait ends.
    std::string sent;
    for (int i = 0; i < 50; ++i) {
        sent += static_cast<char>('a' + i % 26);
        driver.arrive(sent.substr(sent.size() - 1));
    }
    ASSERT_TRUE(test::pumpUntil([&] { return got.size() == 3 + sent.size(); }));
    EXPECT_EQ(got.substr(3), sent);
    // Only the port's own reads: the event thread waited, it did not read for itself.
    EXPECT_EQ(driver.seen().reads, rxCalls);
}

TEST_F(EventBranch, AWriteCompletesWhenTheDriverHasTakenItThenTheLineRunsEmpty) {
    ComPort port;
    int txEmpty = 0;
    port.OnTxEmpty = [&](ComPort&) { ++txEmpty; };
    open(port);
    EXPECT_EQ(port.WriteStr("abc"), 3);
    EXPECT_EQ(driver.seen().written, "abc");
    ASSERT_TRUE(test::pumpUntil([&] { return txEmpty == 1; }));
}

// The exchange of the windows: a frame out, the reply in, through the pending waits.
TEST_F(EventBranch, AnExchangeOfTheLink) {
    RemoteLink link;
    open(link.ComPort1);
    std::thread remote([&] {
        test::waitUntil([&] { return driver.seen().written.size() == 5; });
        driver.arrive(PositiveReply('$').substr(0, 2));
        driver.arrive(PositiveReply('$').substr(2));
    });
    link.Senden(DeviceTypeFrame("00"));
    const bool answered = link.Empfangen(5, 5);
    remote.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(link.RxBuffer, PositiveReply('$'));
    EXPECT_EQ(driver.seen().written, DeviceTypeFrame("00"));
}

// A clock that pulls the cable at its second reading after being armed: inside the wait, after
// it has begun.
struct PullingClock : Clock {
    std::function<void()> pull;
    int readings = 0;
    bool armed = false;
    Millis now() override {
        if (armed && ++readings == 2)
            pull();
        return systemClock().now();
    }
};

// Drivers answer a removed device's pending wait with an error of their own; the wait of the
// link ends at once with the port's read error and the port is closed, ready to open afresh.
TEST_F(EventBranch, TheDeviceGoneDuringAWaitEndsItWithTheReadError) {
    for (const DWORD error :
         {static_cast<DWORD>(ERROR_ACCESS_DENIED), static_cast<DWORD>(ERROR_BAD_COMMAND),
          static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED),
          static_cast<DWORD>(ERROR_OPERATION_ABORTED)}) {
        SCOPED_TRACE(error);
        PullingClock clock;
        clock.pull = [&] { driver.unplug(error); };
        RemoteLink link(nullptr, nullptr, &clock);
        open(link.ComPort1);
        link.Senden(DeviceTypeFrame("00"));
        clock.armed = true;
        const auto e = errorOf([&] { link.Empfangen(5, 5); });
        EXPECT_EQ(e.errorCode, 3);
        EXPECT_EQ(e.osError, static_cast<int>(error));
        EXPECT_EQ(std::string(e.what()),
                  "ReadFile function failed (win error code: " + std::to_string(error) + ")");
        EXPECT_FALSE(link.ComPort1.Connected());
        EXPECT_FALSE(driver.seen().pendingAtClose);
        driver.unplug(0); // plugged in again
    }
}

TEST_F(EventBranch, ClosingWhileTheWaitIsPendingEndsItBeforeTheHandleGoes) {
    ComPort port;
    std::string got;
    port.OnRxChar = [&](ComPort& p, int n) {
        std::string data;
        p.ReadStr(data, n);
        got += data;
    };
    open(port);
    port.Close();
    EXPECT_FALSE(port.Connected());
    auto s = driver.seen();
    EXPECT_EQ(s.closes, 1);
    EXPECT_FALSE(s.pendingAtClose);
    EXPECT_EQ(s.mask, 0u) << "the registration is cleared";
    // The closing was ours: nothing counts as lost, the port opens again and works.
    open(port);
    driver.arrive("x");
    ASSERT_TRUE(test::pumpUntil([&] { return got == "x"; }));
    port.Close();
    EXPECT_FALSE(driver.seen().pendingAtClose);
}

// A notification that closes the port runs on the owner while the event thread waits for the
// hand-over to finish: the closing must neither block on it nor leave the next wait pending.
TEST_F(EventBranch, ClosingFromInsideANotification) {
    ComPort port;
    port.OnRxChar = [&](ComPort& p, int) { p.Close(); };
    open(port);
    driver.arrive("x");
    ASSERT_TRUE(test::pumpUntil([&] { return !port.Connected(); }));
    EXPECT_EQ(driver.seen().closes, 1);
    EXPECT_FALSE(driver.seen().pendingAtClose);
}

} // namespace
