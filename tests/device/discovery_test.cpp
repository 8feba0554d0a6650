/*
 * Tests how the bridge discovery finds the serial port of a CP210x cable on a fake USB tree, and
 * what it writes to its log on the way. The fixture builds a temporary USB tree and points the
 * code at it through two environment variables, so FindBridgePort, the key-path helpers, the
 * registry read and the CP210x handle calls all see the same bridges. Each test adds bridges with
 * `tree.add`, runs a discovery and checks the returned port (-1 when none), the log lines in
 * Memo1, or the cable records from Cables. Rows that share one tree remove their bridges before
 * the next row.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

#include "device/bridgediscovery.h"
#include "device/remotelink.h"
#include "platform/usbtree.h"
#include "tests/support/scratchdir.h"
#include "tools/remotesim/fakeusbtree.h"
#include "util/errors.h"
#include "util/registry.h"

using namespace corvana;
using device::BridgeDiscovery;
using sim::FakeBridge;

namespace {

// Members are built in declaration order: the tree needs `dir`, the two environment overrides need
// the tree's roots, and `discovery` keeps a pointer to Memo1, so reordering them would break
// set-up.
class Discovery : public ::testing::Test {
protected:
    test::TempDir dir;
    sim::FakeUsbTree tree{dir.path()};
    test::ScopedEnv usbRoot{"CORVANA_USB_DEVICES_ROOT", tree.usbDevicesRoot()};
    test::ScopedEnv devRoot{"CORVANA_DEV_ROOT", tree.devRoot()};
    StringList Memo1;
    BridgeDiscovery discovery{&Memo1};

    // Builds a bridge that differs from the FakeBridge defaults only in bus path, serial number
    // and tty index; the tests change other fields by hand afterwards.
    static FakeBridge bridge(const std::string& busPath, std::optional<std::string> serial,
                             int ttyIndex) {
        FakeBridge b;
        b.busPath = busPath;
        b.serial = std::move(serial);
        b.ttyIndex = ttyIndex;
        return b;
    }
};

TEST_F(Discovery, DevicePartAndKeyPath) {
    // Ids are written as lowercase hex without leading zeros, with "&Mi_00" and a "_00" suffix.
    // The rows show that trailing whitespace and control characters are trimmed off the serial,
    // and an empty serial leaves just "_00".
    EXPECT_EQ(BridgeDiscovery::KeyPath(BridgeDiscovery::DevicePart(0x10C4, 0xEA60, "0001")),
              "SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_10c4&Pid_ea60&Mi_00\\0001_00\\Device "
              "Parameters");
    struct Row {
        int vid, pid;
        std::string serialText;
        std::string part;
    } rows[] = {
        {0x0403, 0x6001, "AB_12", "Vid_403&Pid_6001&Mi_00\\AB_12_00"},
        {0x10C4, 0xEA60, "", "Vid_10c4&Pid_ea60&Mi_00\\_00"},
        {0x10C4, 0xEA60, "0001\r\n\t ", "Vid_10c4&Pid_ea60&Mi_00\\0001_00"},
        {0x0001, 0x000F, "x", "Vid_1&Pid_f&Mi_00\\x_00"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(BridgeDiscovery::DevicePart(r.vid, r.pid, r.serialText), r.part);
}

TEST_F(Discovery, PortNumberFromThePortName) {
    EXPECT_EQ(BridgeDiscovery::PortNumber("COM12"), 12);
    EXPECT_EQ(BridgeDiscovery::PortNumber("COM3"), 3);
    // Anything after "COM" that is not a whole integer throws EConvertError, quoting that rest,
    // including an empty rest.
    for (const auto& [name, text] : {std::pair{"COMX", "'X' ist kein gültiger Integerwert"},
                                     std::pair{"COM", "'' ist kein gültiger Integerwert"},
                                     std::pair{"COM1a", "'1a' ist kein gültiger Integerwert"}}) {
        try {
            BridgeDiscovery::PortNumber(name);
            ADD_FAILURE() << name;
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), text);
        }
    }
}

TEST_F(Discovery, OneBridgeWritesTheWholeLog) {
    // A tty index of 0 gives COM1; across the tests the port is always the index plus one.
    tree.add(bridge("1-1", "0001", 0));
    EXPECT_EQ(discovery.FindBridgePort(), 1);
    const auto& l = Memo1.lines();
    // Fourteen lines: four before the bridge is opened, the open, a line starting "cyH:", six id
    // and serial lines, the close and the port.
    ASSERT_EQ(l.size(), 14u);
    EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 5),
              (std::vector<std::string>{"0", "1", "255", "", "Open S:0"}));
    // The value after "cyH:" is not fixed, so only its prefix and that it is not "cyH:0" are
    // checked.
    EXPECT_EQ(l[5].rfind("cyH:", 0), 0u);
    EXPECT_NE(l[5], "cyH:0");
    EXPECT_EQ(
        std::vector<std::string>(l.begin() + 6, l.end()),
        (std::vector<std::string>{"VID Status: 0", "VID : 4292", "PID Status: 0", "PID : 60000",
                                  "GDSN Status: 0", "SN : 0001", "Close S:0", "ComPort:1"}));
}

TEST_F(Discovery, NoBridgeLogsOnlyTheCountAndTheProductString) {
    EXPECT_EQ(discovery.FindBridgePort(), -1);
    // With no bridge only the first four lines are written and nothing is opened.
    EXPECT_EQ(Memo1.lines(), (std::vector<std::string>{"0", "0", "255", ""}));
}

TEST_F(Discovery, Cases) {
    FakeBridge ftdi = bridge("1-1", "AB 12", 2);
    ftdi.vendorId = 0x0403;
    ftdi.productId = 0x6015;
    FakeBridge noVid = bridge("1-1", "0001", 0);
    noVid.vendorId = std::nullopt;
    FakeBridge otherDriver = bridge("1-1", "0001", 0);
    otherDriver.vendorId = 0x0403;
    otherDriver.productId = 0x6001;
    otherDriver.driver = "ftdi_sio";
    struct Row {
        const char* name;
        std::vector<FakeBridge> bridges;
        int port;
        std::vector<std::string> logContains;
    } rows[] = {
        {"COM12", {bridge("1-1", "0001", 11)}, 12, {"ComPort:12"}},
        {"COM3", {bridge("1-1", "0001", 2)}, 3, {"ComPort:3"}},
        {"blanks in the serial number, vendor 0403 bound to cp210x",
         {ftdi},
         3,
         {"VID : 1027", "SN : AB 12", "ComPort:3"}},
        {"empty serial number", {bridge("1-1", "", 0)}, -1, {"SN : ", "ComPort:-1"}},
        {"serial number unreadable",
         {bridge("1-1", std::nullopt, 0)},
         -1,
         {"GDSN Status: 3", "SN : "}},
        {"vendor id unreadable", {noVid}, -1, {"VID Status: 3", "Close S:0", "ComPort:-1"}},
        {"only the first of two bridges counts",
         {bridge("1-2", "B", 0), bridge("1-1", "A", 4)},
         5,
         {"2", "0", "SN : A", "ComPort:5"}},
        {"bus order is numeric", {bridge("1-10", "B", 0), bridge("1-2", "A", 6)}, 7, {"SN : A"}},
        {"a serial port that is no CP210x", {otherDriver}, -1, {"0"}},
        {"a CP210x that no driver has bound is known by its ids",
         {bridge("1-1", "0001", 0)},
         1,
         {}},
    };
    // `bridge()` has no driver parameter, so the last row's driver is emptied after the table is
    // built; it expects the CP210x ids alone to suffice.
    rows[9].bridges[0].driver = "";
    // Each row clears the log so its checks see only its own discovery, and removes its bridges so
    // the next row starts from an empty tree.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        for (const auto& b : r.bridges)
            tree.add(b);
        Memo1.Clear();
        EXPECT_EQ(discovery.FindBridgePort(), r.port);
        for (const auto& line : r.logContains)
            EXPECT_NE(std::find(Memo1.lines().begin(), Memo1.lines().end(), line),
                      Memo1.lines().end())
                << line;
        for (const auto& b : r.bridges)
            tree.remove(b.busPath);
    }
}

// A bridge with one interface is listed by Windows without "&Mi_00" and "_00"; the lookup asks
// for that key when the first has no "PortName". On Linux a bridge whose only serial interface
// is not number 0 has no key of the first form.
TEST_F(Discovery, TheSingleInterfaceKeyAnswersWhenTheFirstHasNoPortName) {
    // The single-interface form drops both "&Mi_00" and the "_00" suffix.
    EXPECT_EQ(BridgeDiscovery::SingleInterfacePart(0x10C4, 0xEA60, "0001"),
              "Vid_10c4&Pid_ea60\\0001");
    FakeBridge single = bridge("1-1", "AB 12", 4);
    // With interface 1 there is no key of the first form, so port 5 (tty 4) can only come from the
    // fallback key.
    single.interfaceNumber = 1;
    tree.add(single);
    EXPECT_EQ(discovery.FindBridgePort(), 5);
    const auto cables = BridgeDiscovery::Cables();
    ASSERT_EQ(cables.size(), 1u);
    // The key path turns the blank in "AB 12" into "_".
    EXPECT_EQ(cables[0].keyPath,
              "SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_10c4&Pid_ea60\\AB_12\\Device Parameters");
    EXPECT_EQ(cables[0].port, 5);

    // Both forms answer: the first one counts.
    tree.add(bridge("1-1", "AB 12", 2));
    EXPECT_EQ(discovery.FindBridgePort(), 3);
    EXPECT_EQ(BridgeDiscovery::Cables()[0].keyPath,
              "SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_10c4&Pid_ea60&Mi_00\\AB_12_00\\Device "
              "Parameters");
}

// A serial number is text of the bridge's own: a "\" in it would name another key of the device
// tree, a control character none. Such a bridge has no port; the key path is never read.
TEST_F(Discovery, SerialNumbersThatWouldBreakTheKeyPathAreRefused) {
    struct Row {
        const char* name;
        std::string serial;
        int port;
    } rows[] = {
        {"backslash", "AB\\12", -1},
        {"backslash leading to a sibling key", "\\..\\X", -1},
        {"control character inside",
         std::string("AB\x01"
                     "12"),
         -1},
        {"escape", "AB\x1b[2J", -1},
        {"delete", "AB\x7f", -1},
        {"trailing control characters, trimmed off by the key path", "0001\t", 1},
        {"plain", "0001", 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        tree.add(bridge("1-1", r.serial, 0));
        // A refused serial gives port -1, `serialRefused` set and an empty key path; a trailing
        // tab is trimmed, so "0001\t" still fits and yields port 1.
        EXPECT_EQ(BridgeDiscovery::SerialFitsKeyPath(r.serial), r.port == 1);
        EXPECT_EQ(discovery.FindBridgePort(), r.port);
        const auto cables = BridgeDiscovery::Cables();
        ASSERT_EQ(cables.size(), 1u);
        EXPECT_EQ(cables[0].serialRefused, r.port == -1);
        EXPECT_EQ(cables[0].keyPath.empty(), r.port == -1);
        tree.remove("1-1");
    }
}

TEST_F(Discovery, TwoBridgesShowTheSecondsProductString) {
    FakeBridge second = bridge("1-2", "B", 1);
    second.product = "Zweite Bruecke";
    tree.add(bridge("1-1", "A", 0));
    tree.add(second);
    discovery.FindBridgePort();
    // With two bridges the third line is "0" and the fourth carries the second bridge's product
    // string.
    ASSERT_GE(Memo1.Count(), 4);
    EXPECT_EQ(Memo1[2], "0");
    EXPECT_EQ(Memo1[3], "Zweite Bruecke");
}

TEST_F(Discovery, ADiscoveryAfterUnpluggingFindsNone) {
    tree.add(bridge("1-1", "0001", 0));
    EXPECT_EQ(discovery.FindBridgePort(), 1);
    tree.remove("1-1");
    Memo1.Clear();
    EXPECT_EQ(discovery.FindBridgePort(), -1);
    EXPECT_EQ(Memo1[1], "0");
}

// The two windows' links side by side, each built as its window builds it: the wizard's
// logs into its Memo1, the device info window's has no log and must not reach the wizard's.
TEST_F(Discovery, TheDeviceInfoWindowsCopyWritesNothing) {
    tree.add(bridge("1-1", "0001", 0));
    StringList Memo2;
    // The wizard's link is given Memo1 and Memo2; the device info window's link is built with no
    // log.
    device::RemoteLink wizard{&Memo1, &Memo2};
    device::RemoteLink info;
    EXPECT_EQ(wizard.FindBridgePort(), 1);
    const std::vector<std::string> wizardLines = Memo1.lines();
    ASSERT_EQ(wizardLines.back(), "ComPort:1");
    // A marker line at the end of Memo1: if the info link wrote anything, the marker would no
    // longer be last and the count would grow.
    Memo1.Add("the wizard's own line");
    EXPECT_EQ(info.FindBridgePort(), 1);
    // Reading the first four bytes of the info link's buffer shows it read the serial number
    // without logging it.
    EXPECT_EQ(BridgeDiscovery::converttostring(info.discovery.buffer.data(), 4), "0001")
        << "it went through the same steps";
    EXPECT_EQ(Memo1.Count(), static_cast<int>(wizardLines.size()) + 1);
    EXPECT_EQ(Memo1.lines().back(), "the wizard's own line");
    EXPECT_EQ(Memo2.Count(), 0);
}

TEST_F(Discovery, TheMachineHiveAnswersOnlyPortNameOfAttachedDevices) {
    tree.add(bridge("1-1", "AB_12", 3));
    const std::string key =
        "SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_10c4&Pid_ea60&Mi_00\\AB_12_00"
        "\\Device Parameters";
    const auto read = [](const std::string& k, const std::string& v) {
        // Starting from "garbage" shows that each read overwrites `out`, with an empty string when
        // nothing answers.
        std::string out = "garbage";
        RegReadString(k, v, out, HKEY_LOCAL_MACHINE);
        return out;
    };
    EXPECT_EQ(read(key, "PortName"), "COM4");
    // Key and value names are matched without regard to case.
    EXPECT_EQ(read("system\\currentcontrolset\\enum\\usb\\VID_10C4&PID_EA60&MI_00\\ab_12_00"
                   "\\device parameters",
                   "portname"),
              "COM4");
    // Only "PortName" is answered; a different product id, a different interface number or an
    // unplugged bridge give an empty string.
    EXPECT_EQ(read(key, "FriendlyName"), "");
    EXPECT_EQ(read("SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_10c4&Pid_ea61&Mi_00\\AB_12_00"
                   "\\Device Parameters",
                   "PortName"),
              "");
    EXPECT_EQ(read("SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_10c4&Pid_ea60&Mi_01\\AB_12_00"
                   "\\Device Parameters",
                   "PortName"),
              "");
    tree.remove("1-1");
    EXPECT_EQ(read(key, "PortName"), "");
}

TEST_F(Discovery, LibraryHandlesLiveUntilClosed) {
    tree.add(bridge("1-1", "0001", 0));
    platform::CP210x_HANDLE h = 0;
    // With one bridge attached only index 0 opens; index 1 is not found.
    ASSERT_EQ(platform::CP210x_Open(0, &h), platform::CP210x_SUCCESS);
    EXPECT_EQ(platform::CP210x_Open(1, &h), platform::CP210x_DEVICE_NOT_FOUND);
    uint16_t vid = 0;
    EXPECT_EQ(platform::CP210x_GetDeviceVid(h, &vid), platform::CP210x_SUCCESS);
    EXPECT_EQ(vid, 0x10C4);
    // A handle is valid until closed: a second close, or a call after closing, returns
    // CP210x_INVALID_HANDLE.
    EXPECT_EQ(platform::CP210x_Close(h), platform::CP210x_SUCCESS);
    EXPECT_EQ(platform::CP210x_Close(h), platform::CP210x_INVALID_HANDLE);
    EXPECT_EQ(platform::CP210x_GetDeviceVid(h, &vid), platform::CP210x_INVALID_HANDLE);
}

} // namespace
