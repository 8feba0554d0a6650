// A program whose folder holds no CP210xManufacturing.dll: the discovery asks Windows' device
// list (SetupAPI) for the bridges, against device entries the test puts into the registry of
// wine's prefix the way the USB hub driver and the port driver leave them.
#include <windows.h>

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "device/bridgediscovery.h"
#include "platform/bridgelist_win32.h"
#include "platform/cp210x.h"
#include "tests/win32/deviceentry.h"

using namespace corvana;
using device::BridgeDiscovery;
using test::DeviceEntry;

namespace {

const std::string kNote =
    "asked Windows' device list (SetupAPI); CP210xManufacturing.dll nicht geladen (Fehler 126)";

TEST(WinNoLibrary, WithNoBridgeListedTheLogSaysWhereItLooked) {
    StringList log;
    BridgeDiscovery discovery(&log);
    EXPECT_EQ(discovery.FindBridgePort(), -1);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"0", "0", "255", kNote}));
    EXPECT_EQ(platform::bridgeLookupNote(), kNote);
}

TEST(WinNoLibrary, InstanceIdsOfBridges) {
    struct Row {
        const char* id;
        bool bridge;
        uint16_t pid;
        const char* serial;
    } rows[] = {
        {"VID_10C4&PID_EA60\\0001", true, 0xEA60, "0001"},
        {"vid_10c4&pid_ea70\\ABC", true, 0xEA70, "ABC"},
        {"VID_10C4&PID_EA60\\5&2A3B4C5D&0&1", true, 0xEA60, "5&2A3B4C5D&0&1"},
        {"VID_10C4&PID_EA60&MI_00\\6&1&0&0000", false, 0, ""},
        {"VID_10C4&PID_8A2A\\0001", false, 0, ""},
        {"VID_0403&PID_6001\\0001", false, 0, ""},
        {"VID_10C4&PID_EA60\\", false, 0, ""},
        {"VID_10C4&PID_EA6\\0001", false, 0, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        platform::ListedBridge b;
        EXPECT_EQ(platform::parseBridgeInstance(r.id, b), r.bridge);
        if (r.bridge) {
            EXPECT_EQ(b.vendorId, 0x10C4);
            EXPECT_EQ(b.productId, r.pid);
            EXPECT_EQ(b.serial, r.serial);
        }
    }
}

// Wine's device list shows an entry of the registry alone, as if a driver had reported the
// device present; Windows lists only the devices attached now.
TEST(WinNoLibrary, TheDeviceListsBridgeAndItsPortName) {
    DeviceEntry single("VID_10C4&PID_EA60\\0001", "COM9");
    DeviceEntry other("VID_0403&PID_6001\\0002", "COM3");
    StringList log;
    BridgeDiscovery discovery(&log);
    EXPECT_EQ(discovery.FindBridgePort(), 9);
    EXPECT_EQ(log.lines()[0], "0");
    EXPECT_EQ(log.lines()[1], "1");
    EXPECT_EQ(log.lines()[3], kNote) << "no second bridge: the note";
    EXPECT_EQ(log.lines().back(), "ComPort:9");
    const auto cables = BridgeDiscovery::Cables();
    ASSERT_EQ(cables.size(), 1u);
    EXPECT_EQ(cables[0].product, "CP2102 USB to UART Bridge Controller");
    EXPECT_EQ(cables[0].serial, "0001");
    EXPECT_EQ(cables[0].keyPath,
              "SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_10c4&Pid_ea60\\0001\\Device Parameters");
}

// Both key forms in the registry itself: the form with "&Mi_00" first, the single-interface
// form when the first has no "PortName"; a serial number the key path cannot take is refused
// before anything is read.
TEST(WinNoLibrary, KeyFormsAndRefusedSerialNumbers) {
    const auto port = [](const std::string& serial) {
        BridgeDiscovery d;
        std::string s = serial;
        return d.GetPortNumXp2000(0x10C4, 0xEA60, reinterpret_cast<unsigned char*>(s.data()),
                                  static_cast<int>(s.size()));
    };
    {
        DeviceEntry single("VID_10C4&PID_EA60\\AB_12", "COM4");
        EXPECT_EQ(port("AB 12"), 4);
        DeviceEntry both("Vid_10c4&Pid_ea60&Mi_00\\AB_12_00", "COM6");
        EXPECT_EQ(port("AB 12"), 6);
    }
    {
        DeviceEntry noPortName("Vid_10c4&Pid_ea60&Mi_00\\CD_00", "");
        DeviceEntry single("VID_10C4&PID_EA60\\CD", "COM11");
        EXPECT_EQ(port("CD"), 11);
    }
    // A "\" would take the lookup to a key further down that no driver wrote for this device;
    // a control character into a key no device has.
    const DeviceEntry device("VID_10C4&PID_EA60\\AB_12", ""); // its whole tree goes at the end
    const DeviceEntry deeper("VID_10C4&PID_EA60\\AB_12\\Device Parameters\\X", "COM13");
    EXPECT_EQ(port("AB_12\\Device Parameters\\X"), -1);
    for (const std::string& serial : {std::string("AB_12\\"), std::string("AB\x01_12")})
        EXPECT_EQ(port(serial), -1) << serial;
}

} // namespace
