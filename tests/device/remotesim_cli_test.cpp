// The simulator as a separate program, the way the demo and the end-to-end tests run it.
#include <filesystem>
#include <gtest/gtest.h>

#include "device/frames.h"
#include "device/remotelink.h"
#include "tests/support/scratchdir.h"
#include "tests/support/simprocess.h"
#include "util/wholefile.h"

using namespace corvana;
using namespace corvana::device;
namespace fs = std::filesystem;

namespace {

TEST(RemoteSimProgram, PublishesItselfAnswersAndTakesCommands) {
    test::TempDir dir;
    const std::string envFile = dir.file("env");
    // The program starts with a device type, a read-out field and a file that records each frame
    // it receives, and writes shell exports naming its fake device trees into envFile.
    test::SimProcess sim(dir.path(), envFile,
                         {"--type", "02", "--readout", "0FFF", "--record",
                          QString::fromStdString(dir.file("frames.txt"))});
    ASSERT_TRUE(sim.started());
    const std::string env = ReadWholeFile(envFile);
    EXPECT_NE(env.find("export CORVANA_USB_DEVICES_ROOT='" + dir.path() + "/sys/bus/usb/devices'"),
              std::string::npos)
        << env;
    EXPECT_NE(env.find("export CORVANA_DEV_ROOT='" + dir.path() + "/dev'"), std::string::npos);

    // The same two variables are set in this process so FindBridgePort looks in the simulator's
    // trees and finds its bridge as port 1.
    test::ScopedEnv usb("CORVANA_USB_DEVICES_ROOT", dir.path() + "/sys/bus/usb/devices");
    test::ScopedEnv dev("CORVANA_DEV_ROOT", dir.path() + "/dev");
    ScaledClock fast(20);
    RemoteLink link(nullptr, nullptr, &fast);
    ASSERT_EQ(link.FindBridgePort(), 1);
    link.ComPort1.SetPort("COM1");
    link.ComPort1.SetConnected(true);
    link.Senden(DeviceTypeFrame("02"));
    ASSERT_TRUE(link.Empfangen(5, 5));
    EXPECT_EQ(link.RxBuffer, PositiveReply('$'));
    link.Senden(ReadOutFrame());
    ASSERT_TRUE(link.Empfangen(7, 5));
    EXPECT_EQ(link.RxBuffer, "\x02%0FFF\x03");

    std::string said;
    // The command makes the remote stop answering, so the next wait times out.
    EXPECT_TRUE(sim.command("silent", &said)) << said;
    link.Senden(PrepareFrame());
    EXPECT_FALSE(link.Empfangen(5, 10));
    link.ComPort1.Close();

    EXPECT_TRUE(sim.stop()); // ended by itself, exit code 0
    // Stopping removes the env file and the bridge, so no port is found afterwards.
    EXPECT_FALSE(fs::exists(envFile));
    EXPECT_EQ(link.FindBridgePort(), -1);
    // One dump line per frame received, in order, including the frame left unanswered.
    EXPECT_EQ(ReadWholeFile(dir.file("frames.txt")), "02 24 30 32 03\n02 25 30 03\n02 23 00 03\n");
}

} // namespace
