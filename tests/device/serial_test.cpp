/*
 * Exercises ComPort against the simulated remote's pseudo-terminal: the raw line settings it opens
 * with, exclusive access to the device, what closing and reopening do to waiting bytes, the order
 * and thread of its notifications, and the error each failing step raises. Errors are
 * EComPortError values carrying a code, the system errno and a text, which errorOf catches for
 * checking. Failing system calls are injected through platform::setFaultHook, which returns an
 * errno for a call name or 0 to let it run; the fixture's destructor clears the hook so one test's
 * fault never reaches the next.
 */
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "device/comport.h"
#include "platform/sysio.h"
#include "tests/support/simfixture.h"
#include "util/errors.h"

using namespace corvana;
using device::ComPort;

namespace {

class Serial : public test::SimTest {
protected:
    ~Serial() override { platform::setFaultHook(nullptr); }

    // The error a call raises, as code, platform code and text.
    template <typename F> static EComPortError errorOf(F&& f) {
        try {
            f();
        } catch (const EComPortError& e) {
            return e;
        }
        // Returns an empty error after recording the failure, so the caller still has a value to
        // check.
        ADD_FAILURE() << "no port error";
        return EComPortError("", 0, 0);
    }

    ComPort port;
};

TEST_F(Serial, OpenSetsTheFixedLineSettings) {
    port.SetPort("COM1");
    port.SetConnected(true);
    ASSERT_TRUE(port.Connected());
    // The line must be raw at 9600 baud with eight data bits, no parity, one stop bit and no flow
    // control; VMIN and VTIME of 0 make reads return at once with whatever is there.
    termios t{};
    ASSERT_TRUE(sim.lineSettings(t));
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_EQ(cfgetispeed(&t), B9600);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS));
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_TRUE(t.c_cflag & CREAD);
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | INPCK | ISTRIP | ICRNL | INLCR | IGNCR | PARMRK));
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
    EXPECT_FALSE(t.c_oflag & OPOST);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
}

TEST_F(Serial, OpeningAPortThatDoesNotExistRaisesErrorOne) {
    // A name with no device behind it, or one that is not a COM name, fails with code 1 and
    // ENOENT; the text carries the errno value, 2 on Linux.
    for (const char* name : {"COM7", "COM0", "LPT1", "COMX"}) {
        SCOPED_TRACE(name);
        port.SetPort(name);
        const auto e = errorOf([&] { port.SetConnected(true); });
        EXPECT_EQ(e.errorCode, 1);
        EXPECT_EQ(e.osError, ENOENT);
        EXPECT_STREQ(e.what(), "Unable to open com port (win error code: 2)");
        EXPECT_FALSE(port.Connected());
    }
}

TEST_F(Serial, APortHeldByAnotherProcessIsDeniedAlsoToRoot) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child opens the pty and takes an exclusive non-blocking flock, reports the result
    // through the pipe and sleeps until killed, so the lock is held while the parent tries to
    // open.
    if (child == 0) {
        // Only async-signal-safe calls in the child of a threaded process.
        const int fd = open(sim.ptyPath().c_str(), O_RDWR | O_NOCTTY);
        const char ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
        [[maybe_unused]] auto w = write(ready[1], &ok, 1);
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    // The lock, not file permissions, causes the denial, so the errno is EACCES even for root.
    const auto e = errorOf([&] { port.SetConnected(true); });
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(e.errorCode, 1);
    EXPECT_EQ(e.osError, EACCES);
    EXPECT_STREQ(e.what(), "Unable to open com port (win error code: 13)");
    EXPECT_FALSE(port.Connected());
    // Once the holder is gone, the port opens.
    port.SetConnected(true);
    EXPECT_TRUE(port.Connected());
}

TEST_F(Serial, ASecondPortObjectOnTheSameDeviceIsDenied) {
    port.Open();
    ComPort other;
    // Within one process a second open is refused the same way, with code 1 and EACCES, until the
    // first object closes.
    const auto e = errorOf([&] { other.Open(); });
    EXPECT_EQ(e.errorCode, 1);
    EXPECT_EQ(e.osError, EACCES);
    port.Close();
    other.Open();
    EXPECT_TRUE(other.Connected());
}

TEST_F(Serial, SettingCurrentValuesDoesNotReopenAndANewNameDoes) {
    // A second simulator is published as bridge 1-2 with tty index 1, which the port reaches as
    // COM2.
    sim::RemoteSimulator second;
    sim::FakeBridge b;
    b.busPath = "1-2";
    b.serial = "0002";
    b.ttyIndex = 1;
    second.publish(simDir.path(), b);

    port.Open();
    sim.send("xyz");
    // Bytes waiting in the driver survive anything but a reopening, which discards them.
    ASSERT_TRUE(waitUntil([&] { return port.InputCount() == 3; }));
    // Setting Connected to true on an open port and giving it the name it already has both leave
    // the device open, as the unchanged count of 3 shows.
    port.SetConnected(true);
    port.SetPort("COM1");
    EXPECT_EQ(port.InputCount(), 3);

    // A new name closes the old device and opens the new one at once: still connected, with no
    // bytes waiting.
    port.SetPort("COM2");
    EXPECT_EQ(port.Port(), "COM2");
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(port.InputCount(), 0);
    port.WriteStr(std::string("\x02$00\x03", 5));
    EXPECT_TRUE(second.waitForFrames(1, std::chrono::seconds(2)));
    // The first device was released.
    ComPort first;
    first.Open();
    EXPECT_TRUE(first.Connected());
}

TEST_F(Serial, ClosingDiscardsWaitingBytes) {
    port.Open();
    sim.send("abc");
    ASSERT_TRUE(waitUntil([&] { return port.InputCount() == 3; }));
    port.Close();
    EXPECT_FALSE(port.Connected());
    port.Close(); // closed already: nothing happens
    port.Open();
    EXPECT_EQ(port.InputCount(), 0);
}

TEST_F(Serial, ClosingRunsTheHandOverTheEventThreadIsBlockedOn) {
    std::string got;
    port.OnRxChar = [&](ComPort& p, int n) { p.ReadStr(got, n); };
    port.Open();
    sim.send("hi");
    // The event thread now waits for a dispatch that only pumping or closing can run.
    ASSERT_TRUE(waitUntil([&] { return port.InputCount() == 2; }));
    // Close runs the pending receive notification before returning, so the handler reads both
    // bytes.
    port.Close();
    EXPECT_EQ(got, "hi");
    EXPECT_FALSE(port.Connected());
}

TEST_F(Serial, NotificationsRunOnTheOwnerInDispatchOrder) {
    std::vector<std::string> seen;
    const auto owner = std::this_thread::get_id();
    bool onOwner = true;
    // Each handler records its kind, and the receive handler also checks that it runs on the
    // test's own thread.
    port.OnRxChar = [&](ComPort& p, int n) {
        onOwner = onOwner && std::this_thread::get_id() == owner;
        std::string data;
        p.ReadStr(data, n);
        seen.push_back("rx:" + data);
    };
    port.OnRxFlag = [&](ComPort&) { seen.push_back("flag"); };
    port.OnTxEmpty = [&](ComPort&) { seen.push_back("txempty"); };
    port.Open();

    port.WriteStr("x");
    ASSERT_TRUE(pumpUntil([&] { return !seen.empty(); }));
    // A write alone produces only the emptied-queue notice.
    EXPECT_EQ(seen, std::vector<std::string>{"txempty"});

    // A batch carrying the event character: the bytes are announced before the flag.
    seen.clear();
    // The NUL in the middle is the event character, so this batch must give both receive and flag
    // notices.
    const std::string withNul("A\0B", 3);
    sim.send(withNul);
    ASSERT_TRUE(pumpUntil([&] {
        std::string all;
        for (const auto& s : seen)
            if (s.rfind("rx:", 0) == 0)
                all += s.substr(3);
        // Waits until all three bytes were read and the last entry is something other than a late
        // txempty.
        return all == withNul && !seen.empty() && seen.back() != "txempty";
    }));
    ASSERT_TRUE(
        pumpUntil([&] { return std::find(seen.begin(), seen.end(), "flag") != seen.end(); }));
    // Finds the first entry holding the NUL and the first flag; the bytes must be announced before
    // the flag.
    size_t nulAt = seen.size(), flagAt = seen.size();
    for (size_t i = 0; i < seen.size(); ++i) {
        if (nulAt == seen.size() && seen[i].find('\0') != std::string::npos)
            nulAt = i;
        if (flagAt == seen.size() && seen[i] == "flag")
            flagAt = i;
    }
    EXPECT_LT(nulAt, flagAt);
    EXPECT_LT(flagAt, seen.size());
    EXPECT_TRUE(onOwner);
}

TEST_F(Serial, SeparateArrivalsEachAnnounceTheirBytes) {
    std::string got;
    int calls = 0;
    port.OnRxChar = [&](ComPort& p, int n) {
        EXPECT_GT(n, 0);
        std::string data;
        EXPECT_EQ(p.ReadStr(data, n), n);
        got += data;
        ++calls;
    };
    port.Open();
    // Each send is awaited before the next, so two arrivals give two notifications of one byte
    // each.
    sim.send("1");
    ASSERT_TRUE(pumpUntil([&] { return got.size() == 1; }));
    sim.send("2");
    ASSERT_TRUE(pumpUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got, "12");
    EXPECT_EQ(calls, 2);
}

TEST_F(Serial, ReadStrShortensToWhatArrived) {
    port.Open();
    sim.send("ab");
    ASSERT_TRUE(waitUntil([&] { return port.InputCount() == 2; }));
    // ReadStr replaces the string's content and returns the count read: 2 of the 10 asked for,
    // then 0 with an empty string.
    std::string data = "garbage that is longer";
    EXPECT_EQ(port.ReadStr(data, 10), 2);
    EXPECT_EQ(data, "ab");
    EXPECT_EQ(port.ReadStr(data, 10), 0);
    EXPECT_EQ(data, "");
}

TEST_F(Serial, ClosingFromInsideANotificationDoesNotDeadlock) {
    // Closing from the receive notice of a batch whose byte is the event character; Close must
    // return and the batch's flag notice must be dropped.
    port.OnRxChar = [&](ComPort& p, int) { p.Close(); };
    bool flagAfterClose = false;
    port.OnRxFlag = [&](ComPort&) { flagAfterClose = true; };
    port.Open();
    sim.send(std::string("\0", 1));
    ASSERT_TRUE(pumpUntil([&] { return !port.Connected(); }));
    EXPECT_FALSE(flagAfterClose); // the rest of the batch belongs to a closed port
    port.Open();
    EXPECT_TRUE(port.Connected());
}

TEST_F(Serial, AnErrorInANotificationOutsideAWaitGoesToTheSink) {
    std::string reported;
    // The sink is process-wide and receives an exception thrown by a handler run outside any wait.
    ComPort::SetUncaughtErrorSink([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            reported = x.what();
        }
    });
    port.OnRxChar = [&](ComPort&, int) { throw EConvertError("kaputt"); };
    port.Open();
    sim.send("z");
    const bool seen = pumpUntil([&] { return !reported.empty(); });
    // Cleared before the asserts so the sink never refers to the local string after the test.
    ComPort::SetUncaughtErrorSink(nullptr);
    ASSERT_TRUE(seen);
    EXPECT_EQ(reported, "kaputt");
    // The handler's error leaves the port open.
    EXPECT_TRUE(port.Connected());
}

TEST_F(Serial, OperationsOnAClosedPortRaiseTheirErrors) {
    std::string data;
    // Each operation on a closed port has its own code: write 2, read 3, input count 10.
    EXPECT_EQ(errorOf([&] { port.WriteStr("x"); }).errorCode, 2);
    EXPECT_EQ(errorOf([&] { port.ReadStr(data, 1); }).errorCode, 3);
    EXPECT_EQ(errorOf([&] { port.InputCount(); }).errorCode, 10);
}

TEST_F(Serial, TheCableVanishingBeforeAWriteGivesTheWriteErrorAndClosesThePort) {
    port.Open();
    // The device disappears while the port is open; the next write fails with EIO, raised as write
    // error 2, and closes the port.
    sim.vanish();
    const auto e = errorOf([&] { port.WriteStr(std::string("\x02#\0\x03", 4)); });
    EXPECT_EQ(e.errorCode, 2);
    EXPECT_EQ(e.osError, EIO);
    EXPECT_STREQ(e.what(), "WriteFile function failed (win error code: 5)");
    EXPECT_FALSE(port.Connected());
    // The device node went with it.
    EXPECT_EQ(errorOf([&] { port.Open(); }).osError, ENOENT);
}

// One injected failure: the system call to fail, the errno it returns, and the port error code and
// text expected from it.
struct StepFault {
    const char* call;
    int err;
    int code;
    const char* text;
};

TEST_F(Serial, ARefusedOpeningStepClosesTheDeviceAgain) {
    for (const StepFault& f :
         {StepFault{"tcsetattr", EINVAL, 7, "SetCommState function failed (win error code: 22)"},
          StepFault{"tcgetattr", ENOTTY, 7, "SetCommState function failed (win error code: 25)"},
          StepFault{"flock", EIO, 1, "Unable to open com port (win error code: 5)"}}) {
        SCOPED_TRACE(f.call);
        // The hook fails only the named call, so every step before it succeeds and that step alone
        // is refused.
        platform::setFaultHook(
            [&](const char* call) { return std::string(call) == f.call ? f.err : 0; });
        const auto e = errorOf([&] { port.Open(); });
        platform::setFaultHook(nullptr);
        EXPECT_EQ(e.errorCode, f.code);
        EXPECT_STREQ(e.what(), f.text);
        EXPECT_FALSE(port.Connected());
        port.Open(); // nothing was left holding the device
        port.Close();
    }
}

TEST_F(Serial, AFailedAbortOnClosingIsRaisedAfterTheDeviceIsReleased) {
    port.Open();
    // Only the flush inside Close fails; the device is released anyway, so the port is closed and
    // reopens although Close raised error 5.
    platform::setFaultHook(
        [](const char* call) { return std::string(call) == "tcflush" ? EPERM : 0; });
    const auto e = errorOf([&] { port.Close(); });
    platform::setFaultHook(nullptr);
    EXPECT_EQ(e.errorCode, 5);
    EXPECT_STREQ(e.what(), "PurgeComm function failed (win error code: 1)");
    EXPECT_FALSE(port.Connected());
    port.Open();
    EXPECT_TRUE(port.Connected());
}

} // namespace
