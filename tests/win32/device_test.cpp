// The device link on the Windows back ends under wine: the Win32 serial port on the COM port
// that wine maps to the simulator's pseudo-terminal, the frame protocol over it, and the bridge
// discovery through the stand-in CP210xManufacturing.dll and the "PortName" of the registry.
#include "tests/win32/winsim.h"

#include <algorithm>
#include <gtest/gtest.h>

#include "device/bridgediscovery.h"
#include "device/eventpump.h"
#include "device/frames.h"
#include "device/remotelink.h"
#include "tests/support/pumpuntil.h"
#include "util/errors.h"

using namespace corvana;
using namespace corvana::device;

namespace {

// Builds a string from byte values, so a zero byte can sit inside it where a string literal would
// end; bytes({0x02, 0x24, 0x15, 0x00, 0x03}) gives five characters.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (const int v : values)
        s += static_cast<char>(v);
    return s;
}

// Runs f and returns the EComPortError it throws. If nothing is thrown, it records a test failure
// and returns a blank error, so the caller's checks still run and fail visibly. Exceptions of
// other types pass through.
template <typename F> EComPortError errorOf(F&& f) {
    try {
        f();
    } catch (const EComPortError& e) {
        return e;
    }
    ADD_FAILURE() << "no port error";
    return EComPortError("", 0, 0);
}

// Detects wine by ntdll exporting wine_get_version, which the ntdll of real Windows does not
// export.
bool runsOnWine() {
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

// The waits of the Linux cases, with the longer limit that wine's COM port wants.
constexpr std::chrono::seconds kWineLimit{5};

// Every test gets its own simulator, whose port name, commands and recorded frames the cases below
// use.
class WinDevice : public ::testing::Test {
protected:
    test::WinSim sim;
};

// ---- serial port ----

TEST_F(WinDevice, OpeningAPortThatDoesNotExistRaisesErrorOneWithCodeTwo) {
    ComPort port;
    port.SetPort("COM251");
    // SetConnected(true) opens the port, and a failed open must leave it disconnected.
    const auto e = errorOf([&] { port.SetConnected(true); });
    EXPECT_EQ(e.errorCode, 1);
    EXPECT_EQ(e.osError, ERROR_FILE_NOT_FOUND);
    EXPECT_STREQ(e.what(), "Unable to open com port (win error code: 2)");
    EXPECT_FALSE(port.Connected());
}

TEST_F(WinDevice, TheOpenIsExclusive) {
    ComPort port, other;
    port.SetPort(sim.portName());
    other.SetPort(sim.portName());
    port.Open();
    ASSERT_TRUE(port.Connected());
    if (runsOnWine()) {
        // Wine asks no sharing of a serial device; real Windows refuses a held port.
        port.Close();
        // The first port is closed before skipping, so it is not left held when the test ends.
        GTEST_SKIP() << "wine does not refuse a second open of a serial device";
    }
    const auto e = errorOf([&] { other.Open(); });
    EXPECT_EQ(e.errorCode, 1);
    // Windows refuses a held port with access denied; wine says sharing violation.
    EXPECT_TRUE(e.osError == ERROR_ACCESS_DENIED || e.osError == ERROR_SHARING_VIOLATION)
        << e.osError;
    EXPECT_FALSE(other.Connected());
    // Once the holder lets go, the second port opens, which shows the refusal came from the hold
    // and not from the port itself.
    port.Close();
    other.Open();
    EXPECT_TRUE(other.Connected());
}

// Characters a driver or an earlier program left behind (SetCommState refuses equal Xon and Xoff
// characters, an end-of-file character would end a binary transfer) are set by the port.
TEST_F(WinDevice, TheLineCharactersAreSetWhateverTheDriverHad) {
    const std::string path = "\\\\.\\" + sim.portName();
    // Opens the port directly with no sharing, reads its DCB and applies `change` if one is given.
    // It returns the DCB as changed, or as read when `change` is null. The handle is closed before
    // returning, so ComPort can open the port afterwards.
    const auto stateOf = [&](const std::function<void(DCB&)>& change) {
        const HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(::GetCommState(h, &dcb));
        if (change) {
            change(dcb);
            EXPECT_TRUE(::SetCommState(h, &dcb));
        }
        ::CloseHandle(h);
        return dcb;
    };
    // Leaves a deliberately unusual state in the driver before ComPort opens the port.
    stateOf([](DCB& d) {
        d.XonChar = 'A';
        d.XoffChar = 'B';
        d.EofChar = 0x1A;
    });
    {
        // The scope destroys the port before the state is read back, because stateOf cannot open a
        // port that is still held.
        ComPort port;
        port.SetPort(sim.portName());
        port.Open();
        ASSERT_TRUE(port.Connected());
    }
    const DCB dcb = stateOf(nullptr);
    // ComPort must have put back the usual Xon and Xoff characters and no end-of-file character.
    EXPECT_EQ(dcb.XonChar, 0x11);
    EXPECT_EQ(dcb.XoffChar, 0x13);
    EXPECT_EQ(dcb.EofChar, 0);
}

// A driver that takes no event mask would never announce anything: the open fails.
TEST(WinPort, AnEventMaskTheDriverRefusesFailsTheOpen) {
    // Every call succeeds except setEventMask, so the open can fail at that step only, and the
    // error it raises carries that call's code.
    struct NoEvents : platform::SerialDevice {
        int setupBuffers(size_t, size_t) override { return 0; }
        int setLine(const platform::LineSettings&) override { return 0; }
        int setTimeouts(const platform::Timeouts&) override { return 0; }
        int setEventMask(uint32_t) override { return ERROR_INVALID_PARAMETER; }
        int waitEvent(uint32_t& events) override {
            events = 0;
            return 0;
        }
        void cancelWait() override {}
        int write(const void*, size_t, size_t& written) override { return written = 0; }
        int read(void*, size_t, size_t& got) override { return got = 0; }
        int status(size_t& inQueue, uint32_t& errors) override { return inQueue = errors = 0; }
        int abort() override { return 0; }
        void discard() override {}
        int lostError() const override { return 0; }
    };
    // ComPort builds this device instead of a real one. The factory is undone right after the
    // open, before the checks, so no later test gets NoEvents.
    ComPort::SetDeviceFactory(
        [](const std::string&, int&) { return std::make_unique<NoEvents>(); });
    ComPort port;
    port.SetPort("COM3");
    const auto e = errorOf([&] { port.Open(); });
    ComPort::SetDeviceFactory(nullptr);
    EXPECT_EQ(e.errorCode, 1);
    EXPECT_EQ(e.osError, ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(port.Connected());
}

TEST_F(WinDevice, ReceivedBytesAreAnnouncedOnTheOwnerBeforeTheEventCharacter) {
    ComPort port;
    port.SetPort(sim.portName());
    std::vector<std::string> seen;
    std::string got;
    const auto owner = std::this_thread::get_id();
    bool onOwner = true;
    // Records whether every announcement arrives on the thread that made the port, and reads
    // exactly the n bytes announced.
    port.OnRxChar = [&](ComPort& p, int n) {
        onOwner = onOwner && std::this_thread::get_id() == owner;
        EXPECT_GT(n, 0);
        std::string data;
        p.ReadStr(data, n);
        got += data;
        seen.push_back("rx");
    };
    port.OnRxFlag = [&](ComPort&) { seen.push_back("flag"); };
    port.Open();
    // Three bytes with a zero in the middle. The test also awaits a flag announcement for them.
    ASSERT_EQ(sim.command("send 41 00 42"), "ok");
    // Waits, for up to kWineLimit, until all three bytes have been read and a flag has been seen.
    ASSERT_TRUE(test::pumpUntil(
        [&] {
            return got.size() == 3 && std::find(seen.begin(), seen.end(), "flag") != seen.end();
        },
        kWineLimit));
    EXPECT_EQ(got, std::string("A\0B", 3));
    // The first announcement must be the received bytes, not the flag.
    EXPECT_EQ(seen.front(), "rx");
    EXPECT_TRUE(onOwner);
}

TEST_F(WinDevice, ReadStrShortensAndClosingDiscardsWaitingBytes) {
    ComPort port;
    port.SetPort(sim.portName());
    port.Open();
    ASSERT_EQ(sim.command("send 61 62 63"), "ok");
    // Waits until all three bytes are queued, so ReadStr below has something to take.
    ASSERT_TRUE(test::waitUntil([&] { return port.InputCount() == 3; }, kWineLimit));
    // Preset longer than the result, to show that ReadStr replaces the string's content and
    // shortens it to what was read.
    std::string data = "longer than what came";
    EXPECT_EQ(port.ReadStr(data, 2), 2);
    EXPECT_EQ(data, "ab");
    port.Close();
    EXPECT_FALSE(port.Connected());
    port.Close(); // closed already: nothing happens
    port.Open();
    // The third byte was still waiting at the close, so zero here shows the close discarded it.
    EXPECT_EQ(port.InputCount(), 0);
}

TEST_F(WinDevice, OperationsOnAClosedPortRaiseTheirErrors) {
    ComPort port;
    std::string data;
    // Each operation on a closed port has its own error code: 2 for write, 3 for read, 10 for the
    // input count.
    EXPECT_EQ(errorOf([&] { port.WriteStr("x"); }).errorCode, 2);
    EXPECT_EQ(errorOf([&] { port.ReadStr(data, 1); }).errorCode, 3);
    EXPECT_EQ(errorOf([&] { port.InputCount(); }).errorCode, 10);
}

// ---- frame protocol ----

TEST_F(WinDevice, DeviceTypeCheckPrepareAndBlocksAreAnswered) {
    RemoteLink link;
    link.ComPort1.SetPort(sim.portName());
    link.ComPort1.SetConnected(true);
    link.Senden(DeviceTypeFrame("00"));
    ASSERT_TRUE(link.Empfangen(5, 5));
    EXPECT_EQ(link.RxBuffer, PositiveReply('$'));
    link.Senden(PrepareFrame());
    ASSERT_TRUE(link.Empfangen(5, 5));
    EXPECT_EQ(link.RxBuffer, PositiveReply('#'));
    const std::vector<uint8_t> data{0x12, 0x34, 0x56};
    // Each request has its own positive reply: '$' for the type check, '#' for the prepare, and
    // BlockReply for a block.
    link.Senden(BlockFrame(0x1000, data, true));
    ASSERT_TRUE(link.Empfangen(5, 5));
    EXPECT_EQ(link.RxBuffer, BlockReply(true));
    link.ComPort1.Close();
    // The simulator records the frames it got. The first must match DeviceTypeFrame("00") byte for
    // byte, written in hex.
    const auto frames = sim.frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], "02 24 30 30 03");
}

TEST_F(WinDevice, AWrongTypeIsRefusedAndASplitReplyIsJoined) {
    ASSERT_EQ(sim.command("type 03"), "ok");
    ASSERT_EQ(sim.command("split 1"), "ok");
    RemoteLink link;
    link.ComPort1.SetPort(sim.portName());
    link.ComPort1.SetConnected(true);
    link.Senden(DeviceTypeFrame("00"));
    ASSERT_TRUE(link.Empfangen(5, 5));
    // The simulator sends the reply in pieces, yet the refusal arrives as one five-byte buffer.
    EXPECT_EQ(link.RxBuffer, bytes({0x02, 0x24, 0x15, 0x00, 0x03}));
}

TEST_F(WinDevice, ASilentRemoteEndsTheWaitByTheTimeOutRule) {
    ASSERT_EQ(sim.command("silent"), "ok");
    // The link measures its wait on this clock. At least 6 s of that clock must pass before
    // Empfangen gives up.
    ScaledClock fast(50);
    RemoteLink link(nullptr, nullptr, &fast);
    link.ComPort1.SetPort(sim.portName());
    link.ComPort1.SetConnected(true);
    link.Senden(DeviceTypeFrame("00"));
    const Millis start = fast.now();
    EXPECT_FALSE(link.Empfangen(5, 5));
    EXPECT_GE(fast.now() - start, std::chrono::seconds(6));
}

TEST_F(WinDevice, TheCableVanishingFailsTheNextOperationAndClosesThePort) {
    ComPort port;
    port.SetPort(sim.portName());
    port.Open();
    ASSERT_EQ(sim.command("vanish"), "ok");
    std::string data;
    // Up to 50 write-and-read rounds, 20 ms apart. The first call that notices the loss throws and
    // ends the loop, and either the write (2) or the read (3) may be the one.
    const auto e = errorOf([&] {
        for (int i = 0; i < 50; ++i) {
            port.WriteStr(DeviceTypeFrame("00"));
            port.ReadStr(data, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    EXPECT_TRUE(e.errorCode == 2 || e.errorCode == 3) << e.what();
    EXPECT_FALSE(port.Connected());
}

// ---- bridge discovery ----

TEST_F(WinDevice, DiscoveryFindsTheSimulatorsPortThroughLibraryAndRegistry) {
    sim.publishBridge();
    StringList log;
    BridgeDiscovery discovery(&log);
    EXPECT_EQ(discovery.FindBridgePort(), sim.portNumber());
    const auto& lines = log.lines();
    // The log prints the ids in decimal: 4292 is 0x10C4 and 60000 is 0xEA60. Its last line names
    // the port that was found.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "0");
    EXPECT_EQ(lines[1], "1");
    EXPECT_EQ(lines.back(), "ComPort:" + std::to_string(sim.portNumber()));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "VID : 4292"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "PID : 60000"), lines.end());

    // The port it names opens and talks.
    RemoteLink link;
    // A second lookup gives the same port, and that port must answer the type check.
    link.ComPort1.SetPort("COM" + std::to_string(discovery.FindBridgePort()));
    link.ComPort1.SetConnected(true);
    link.Senden(DeviceTypeFrame("00"));
    ASSERT_TRUE(link.Empfangen(5, 5));
    EXPECT_EQ(link.RxBuffer, PositiveReply('$'));
}

TEST_F(WinDevice, OnlyTheFirstBridgeIsLookedUpAndBlanksBecomeUnderscores) {
    sim.publishBridge("AB 12", "", "10c4:ea60:0002:second");
    BridgeDiscovery discovery;
    EXPECT_EQ(discovery.FindBridgePort(), sim.portNumber());
    // A first bridge without a key of its own hides the simulator's.
    sim.publishBridge("AB 12", "10c4:ea60:0099:first");
    EXPECT_EQ(discovery.FindBridgePort(), -1);
}

TEST_F(WinDevice, AFailingLibraryStepYieldsNone) {
    for (const char* step : {"open", "vid", "pid", "serial"}) {
        SCOPED_TRACE(step);
        test::ScopedEnv env("CORVANA_STANDIN_BRIDGES", std::string("10c4:ea60:WSX:CP2102:") + step);
        StringList log;
        BridgeDiscovery discovery(&log);
        EXPECT_EQ(discovery.FindBridgePort(), -1);
        EXPECT_EQ(log.lines().back(), "ComPort:-1");
    }
    test::ScopedEnv none("CORVANA_STANDIN_BRIDGES", "");
    BridgeDiscovery discovery;
    EXPECT_EQ(discovery.FindBridgePort(), -1);
}

} // namespace
