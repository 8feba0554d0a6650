// The read-out without a window: the decoding, the probes, the outcomes and what the display
// is told in which order, against the simulated remote.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "device/eventpump.h"
#include "device/frames.h"
#include "device/remotelink.h"
#include "device/waitclock.h"
#include "info/readout.h"
#include "tests/support/platforms.h"
#include "tests/support/simclock.h"
#include "tests/support/simfixture.h"
#include "util/errors.h"

using namespace corvana;
using namespace corvana::test;
using ::testing::ElementsAre;

namespace {

// Drives info::DeviceReadOut against the simulated remote and checks four things: how
// DecodeReadOut turns a reply's field into a decimal code, which probe frames follow the read-out
// request, which Outcome each fault yields, and the order of calls the display receives. Each
// fixture run starts with the display calls and the simulator frames cleared, so every expectation
// covers one read-out only. RecordingDisplay notes at each Ready or NoHardware call whether
// ComPort1 is still connected, which shows whether the display is told before the port is closed.
// The tests that run twice rely on DeviceReadOut keeping its fields between runs.
const std::string kReadOut("\x02%0\x03");
// Builds the frame of probe n with the single digit character '0' + n before the closing byte; the
// tests use n from 0 to 9, which keeps it one character.
std::string probe(int n) {
    return std::string("\x02$0") + char('0' + n) + "\x03";
}

// One decoding case: a reply, and either the expected code or the exact what() text of the
// EConvertError it must raise.
struct DecodeRow {
    std::string reply;
    std::string code; // empty: a conversion error with `error`
    std::string error;
};

TEST(DecodeReadOut, Rows) {
    // The rows show the field read as hex and written in decimal with at least three digits: 007B
    // gives 123, 000A gives 010, and 0FFF gives 4095 uncut. The error text quotes, after a '$',
    // the characters that were taken as the field.
    const std::vector<DecodeRow> rows = {
        {"\x02%007B\x03", "123", ""},
        {"\x02%0FFF\x03", "4095", ""}, // not cut to three digits
        {"\x02%000A\x03", "010", ""},
        {"\x02%0000\x03", "000", ""},
        {"\x02%007b\x03", "123", ""},
        {"\x02%F07B\x03", "123", ""},         // the first field character is not part of it
        {"\x02%007B\x03\x03\x03", "123", ""}, // bytes after the reply do not matter
        {"%0FFF\x03\x03", "4095", ""},        // "%" first: all four characters count
        {"\x02\x02%007B\x03", "123", ""},     // "%" third: only the last two count
        {"\x02X007B\x03", "", "'$\x02X00' ist kein gültiger Integerwert"},
        {"\x02%0G7B\x03", "", "'$G7B' ist kein gültiger Integerwert"},
        {"\x02\x02\x02\x02\x02\x02%", "", "'$' ist kein gültiger Integerwert"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.reply);
        // An empty error marks a row that must decode; otherwise the call must throw, and reaching
        // ADD_FAILURE means it returned instead.
        if (r.error.empty()) {
            EXPECT_EQ(info::DecodeReadOut(r.reply), r.code);
            continue;
        }
        try {
            info::DecodeReadOut(r.reply);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), r.error);
        }
    }
}

// Designation puts the type number and the code between a fixed prefix and suffix with no padding:
// type 85 and code 4095 give QYX854095-PQ.
TEST(Designation, JoinsTypeNumberAndCode) {
    EXPECT_EQ(info::Designation("81", "123"), "QYX81123-PQ");
    EXPECT_EQ(info::Designation("85", "4095"), "QYX854095-PQ");
    EXPECT_EQ(info::Designation("", "123"), ""); // no type number, no designation
}

// Records what the read-out tells the display, and whether the port was open then.
struct RecordingDisplay : info::ReadOutDisplay {
    explicit RecordingDisplay(device::ComPort& p) : port(p) {}
    void ClearFields() override { calls.push_back("clear"); }
    // onBusy runs at most once: std::exchange empties the member before the call, so a later Busy
    // finds nothing to run.
    void Busy() override {
        calls.push_back("busy");
        if (auto once = std::exchange(onBusy, nullptr))
            once();
    }
    void ShowResult(const std::string& d, const std::string& v) override {
        calls.push_back("result " + d + " " + v);
    }
    // Noting the port state at this moment is what separates "ready (open)" from "ready" in the
    // expectations.
    void Ready() override { calls.push_back(port.Connected() ? "ready (open)" : "ready"); }
    void NoHardware() override {
        calls.push_back(port.Connected() ? "no hardware (open)" : "no hardware");
    }
    // Refers to the link's ComPort1, so the display must not outlive the link it was built from.
    device::ComPort& port;
    std::vector<std::string> calls;
    std::function<void()> onBusy;
};

class ReadOutTest : public SimTest {
protected:
    // Gives the link the simulated clock; the silence test measures the probe's wait through
    // clock.now().
    ReadOutTest() { link.SetClock(&clock); }

    // Clears what the previous run left in the display and the simulator; the DeviceReadOut fields
    // are not cleared, which the tests running twice depend on.
    info::ReadOutResult run() {
        display.calls.clear();
        sim.clearFrames();
        return readOut.OpenFernbedienung(display);
    }
    // Expected frames: the read-out request, then probes 0 to count - 1; count 2 gives kReadOut,
    // probe(0), probe(1).
    std::vector<std::string> probes(int count) {
        std::vector<std::string> f{kReadOut};
        for (int n = 0; n < count; ++n)
            f.push_back(probe(n));
        return f;
    }
    SimClock clock{[this] { return lineBusy(); }, 20}; // six seconds in 0.3 s when quiet
    device::RemoteLink link;
    info::DeviceReadOut readOut{link};
    // Members are built in declaration order, so link exists before its ComPort1 is bound here.
    RecordingDisplay display{link.ComPort1};
};

struct TypeRow {
    std::string deviceType;
    int probes;
    std::string hardwareVersion, typeNumber, designation;
};

// Device type 0n is acknowledged by probe n, so n + 1 probes go out and acknowledged holds that
// probe's index: type 03 sends probes 0 to 3 and reports 3. The result and the DeviceReadOut
// fields agree afterwards; the display gets the result, then Ready while the port is open, and the
// port is closed at the end.
TEST_F(ReadOutTest, AcknowledgedTypeGivesDesignation) {
    const std::vector<TypeRow> rows = {
        {"00", 1, "TV1", "81", "QYX81123-PQ"},
        {"01", 2, "VCR1", "82", "QYX82123-PQ"},
        {"02", 3, "DVD1", "85", "QYX85123-PQ"},
        {"03", 4, "STB1", "83", "QYX83123-PQ"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.deviceType);
        sim.setDeviceType(r.deviceType);
        const auto result = run();
        EXPECT_EQ(result.outcome, Outcome::Identified);
        EXPECT_EQ(result.port, portNumber()); // COM1 on Linux; on Windows wine's port
        EXPECT_EQ(result.ReadOutCode, "123");
        EXPECT_EQ(result.probes, r.probes);
        EXPECT_EQ(result.acknowledged, r.probes - 1);
        EXPECT_EQ(result.HardwareVersion, r.hardwareVersion);
        EXPECT_EQ(result.TypeNumber, r.typeNumber);
        EXPECT_EQ(result.Designation, r.designation);
        EXPECT_EQ(readOut.ReadOutCode, "123");
        EXPECT_EQ(readOut.HardwareVersion, r.hardwareVersion);
        EXPECT_EQ(readOut.TypeNumber, r.typeNumber);
        EXPECT_EQ(sim.frames(), probes(r.probes));
        EXPECT_THAT(display.calls, ElementsAre("clear", "busy",
                                               "result " + r.designation + " " + r.hardwareVersion,
                                               "ready (open)"));
        EXPECT_FALSE(link.ComPort1.Connected());
    }
}

TEST_F(ReadOutTest, CodeOfFourDigitsIsKeptWhole) {
    sim.setReadOutField("0FFF");
    EXPECT_EQ(run().Designation, "QYX814095-PQ");
    sim.setReadOutField("000A");
    EXPECT_EQ(run().Designation, "QYX81010-PQ");
}

TEST_F(ReadOutTest, TypeWithoutNumberShowsItsDigitAndNoDesignation) {
    run(); // a TV1 first: its type number must not be lent to the next remote
    ASSERT_EQ(readOut.TypeNumber, "81");
    // Type 07 is acknowledged by probe 7 but has no type number: the hardware version falls back
    // to the bare digit, Designation stays empty, and TypeNumber is reset instead of keeping the
    // TV1 run's 81.
    sim.setDeviceType("07");
    const auto result = run();
    EXPECT_EQ(result.outcome, Outcome::Identified);
    EXPECT_EQ(result.acknowledged, 7);
    EXPECT_EQ(result.HardwareVersion, "7");
    EXPECT_EQ(result.Designation, "");
    EXPECT_EQ(readOut.TypeNumber, "");
    EXPECT_EQ(result.ReadOutCode, "123"); // still there for whoever prints it
    // Two spaces, because the empty designation still takes its place between the words.
    EXPECT_THAT(display.calls, ElementsAre("clear", "busy", "result  7", "ready (open)"));
}

// When no probe is acknowledged, all ten probes 0 to 9 go out, no result is shown, and Ready still
// comes with the port open; the result's HardwareVersion is empty.
TEST_F(ReadOutTest, EveryProbeAnsweredWronglySendsAllTen) {
    run();
    sim.setDeviceType("42");
    const auto result = run();
    EXPECT_EQ(result.outcome, Outcome::NoTypeAcknowledged);
    EXPECT_EQ(result.probes, 10);
    EXPECT_EQ(result.HardwareVersion, "");
    EXPECT_EQ(sim.frames(), probes(10));
    EXPECT_THAT(display.calls, ElementsAre("clear", "busy", "ready (open)"));
    EXPECT_FALSE(link.ComPort1.Connected());
    // the last values stay until a read-out sets them again
    EXPECT_EQ(readOut.HardwareVersion, "TV1");
    EXPECT_EQ(readOut.TypeNumber, "81");
}

TEST_F(ReadOutTest, SilentAtFirstProbeStopsProbing) {
    sim::Faults f;
    // Frame 1 is the read-out request, so silence from frame 2 leaves the first probe unanswered.
    f.silentFrom = 2;
    sim.setFaults(f);
    const auto start = clock.now();
    const auto result = run();
    // The unanswered probe costs the full wait of at least 6000 ms on the simulated clock, and no
    // further probe follows it.
    EXPECT_GE(clock.now() - start, device::Millis(6000));
    EXPECT_EQ(result.outcome, Outcome::ProbeUnanswered);
    EXPECT_EQ(result.probes, 1);
    EXPECT_EQ(sim.frames(), probes(1));
    EXPECT_THAT(display.calls, ElementsAre("clear", "busy", "ready (open)"));
    EXPECT_FALSE(link.ComPort1.Connected());
}

TEST_F(ReadOutTest, UnansweredReadOutIsNoHardware) {
    sim::Faults f;
    f.silentFrom = 1;
    sim.setFaults(f);
    const auto result = run();
    EXPECT_EQ(result.outcome, Outcome::NoAnswer);
    // NoAnswer counts as no hardware: the display gets NoHardware, not Ready, while the port is
    // still open, and nothing is probed.
    EXPECT_TRUE(info::IsNoHardware(result.outcome));
    EXPECT_EQ(result.ReadOutCode, "");
    EXPECT_EQ(sim.frames(), probes(0));
    EXPECT_THAT(display.calls, ElementsAre("clear", "busy", "no hardware (open)"));
    EXPECT_FALSE(link.ComPort1.Connected());
}

TEST_F(ReadOutTest, ShortReadOutReplyIsNoHardware) {
    sim.setReadOutField("07B"); // six bytes: the seven never come
    EXPECT_EQ(run().outcome, Outcome::NoAnswer);
}

// With the bridge unplugged no port is found: port is below 1, nothing is sent, Busy is never
// called, and NoHardware comes with no port open.
TEST_F(ReadOutTest, NoBridgeIsNoHardware) {
    sim.unplug();
    const auto result = run();
    EXPECT_EQ(result.outcome, Outcome::NoBridge);
    EXPECT_LT(result.port, 1);
    EXPECT_TRUE(sim.frames().empty());
    EXPECT_THAT(display.calls, ElementsAre("clear", "no hardware"));
}

// Opening the recorded port fails; the error text lands in detail instead of escaping as an
// exception, and the display goes from clear straight to no hardware.
TEST_F(ReadOutTest, OpenFailureIsSwallowedIntoNoHardware) {
    replugWithoutDevice(); // a port recorded, no device behind it
    const auto result = run();
    EXPECT_EQ(result.outcome, Outcome::OpenFailed);
    EXPECT_EQ(result.port, portNumber());
    EXPECT_EQ(result.detail, "Unable to open com port (win error code: 2)");
    EXPECT_TRUE(sim.frames().empty());
    EXPECT_THAT(display.calls, ElementsAre("clear", "no hardware"));
    EXPECT_FALSE(link.ComPort1.Connected());
}

TEST_F(ReadOutTest, ReplyWithoutPercentLeavesPortOpenForNextReadOut) {
    sim::Faults f;
    f.replyFor[1] = "\x02X007B\x03";
    sim.setFaults(f);
    // A preset code shows that a failed decode leaves ReadOutCode untouched.
    readOut.ReadOutCode = "555";
    const auto failed = run();
    EXPECT_EQ(failed.outcome, Outcome::NotANumber);
    EXPECT_EQ(failed.detail, "'$\x02X00' ist kein gültiger Integerwert");
    // After NotANumber the display stops at busy: neither Ready nor NoHardware follows, and
    // ComPort1 stays connected.
    EXPECT_THAT(display.calls, ElementsAre("clear", "busy"));
    EXPECT_TRUE(link.ComPort1.Connected());
    EXPECT_EQ(readOut.ReadOutCode, "555");

    // The next read-out goes on with the open port: it could not open the device anew.
    sim.setFaults({});
    replugWithoutDevice();
    const auto result = run();
    EXPECT_EQ(result.outcome, Outcome::Identified);
    EXPECT_EQ(result.Designation, "QYX81123-PQ");
    EXPECT_FALSE(link.ComPort1.Connected());
}

TEST_F(ReadOutTest, SecondReadOutDuringWaitIsRefused) {
    if (test::kOnWindows)
        GTEST_SKIP() << "a listener on every frame runs on the simulator's thread, which is in "
                        "another process here";
    // Two clicks are posted while the outer read-out runs: one when Busy is shown and one when the
    // simulator records probe 0. The mailbox runs each on this thread, so it calls
    // OpenFernbedienung before the outer call has returned; every such call must get
    // AlreadyRunning and leave its own display untouched.
    std::vector<info::ReadOutResult> inner;
    device::Mailbox mailbox; // the second click is handled on this thread
    RecordingDisplay innerDisplay{link.ComPort1};
    auto secondClick = [&] { inner.push_back(readOut.OpenFernbedienung(innerDisplay)); };
    // a second click during the read-out's wait, and one during a probe's
    display.onBusy = [&] { mailbox.post(secondClick); };
    sim.setFrameListener([&](const sim::FrameRecord& r) {
        if (r.bytes == probe(0))
            mailbox.post(secondClick);
    });
    const auto outer = run();
    // Removed before the checks so the follow-up run below posts no further click.
    sim.setFrameListener(nullptr);
    EXPECT_EQ(outer.outcome, Outcome::Identified);
    EXPECT_EQ(outer.Designation, "QYX81123-PQ");
    EXPECT_EQ(sim.frames(), probes(1));
    EXPECT_THAT(display.calls,
                ElementsAre("clear", "busy", "result QYX81123-PQ TV1", "ready (open)"));
    // At least one click must have been handled during the outer run; how many depends on when the
    // mailbox is drained.
    ASSERT_GE(inner.size(), 1u);
    for (const auto& r : inner)
        EXPECT_EQ(r.outcome, Outcome::AlreadyRunning);
    EXPECT_TRUE(innerDisplay.calls.empty());
    // once it has ended, the next one runs
    EXPECT_EQ(run().outcome, Outcome::Identified);
}

} // namespace
