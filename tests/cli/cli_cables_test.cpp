// pellquin in-process against cables of a fake USB device tree: the port lookup without a
// serial number, and the list of cables.
#include <gtest/gtest.h>
#include <string>

#include "pellquin/cli.h"
#include "tests/cli/clifixture.h"
#include "tests/cli/codefile.h"

using namespace corvana;
using namespace corvana::test;

namespace {

// A cable whose serial number cannot be read has no port for the lookup; a named port works.
TEST_F(CliTest, NamedPortStandsInForTheLookup) {
    // Resetting the serial number leaves this cable with no readable serial, so the port lookup
    // without --port finds no port for it. The cable's tty still leads to the simulated remote
    // through ttyTarget.
    sim::FakeBridge bridge;
    bridge.serial.reset();
    bridge.ttyTarget = sim.ptyPath();
    tree->add(bridge);
    const std::string code = file("p.hex", codeFile(0x103F));
    // Without --port, both info and program stop with kNoHardware before talking to the remote,
    // and the frame count of zero shows that nothing went out.
    EXPECT_EQ(run({"info"}).code, cli::kNoHardware);
    EXPECT_EQ(run({"program", code, "--type", "02"}).code, cli::kNoHardware);
    EXPECT_EQ(sim.frameCount(), 0u);
    // --port accepts both the form COM1 and the bare number 1, and both reach the simulated remote
    // through this cable.
    EXPECT_EQ(run({"info", "--port", "COM1"}).code, cli::kOk);
    EXPECT_EQ(run({"program", code, "--type", "02", "--port", "1"}).code, cli::kOk);
}

// A second cable beside the fixture's own. In the listing, the first cable is the one marked as
// the lookup's.
TEST_F(CliTest, PortsListsEveryCableWithKeyAndPort) {
    sim::FakeBridge other;
    other.busPath = "1-2";
    other.vendorId = 0x0403;
    other.productId = 0x6001;
    // The space in this serial shows in the key path as an underscore: "AB 12" becomes AB_12_00.
    other.serial = "AB 12";
    // The COM number is the tty index plus one, as the listing shows: ttyUSB3 is COM4 and ttyUSB0
    // is COM1. The key path writes vendor id 0403 without its leading zero, as Vid_403.
    other.ttyIndex = 3;
    tree->add(other);
    const Ran r = run({"ports"});
    EXPECT_EQ(r.code, cli::kOk) << r.err;
    const std::string dev = tree->devRoot();
    EXPECT_EQ(r.out,
              "lookup      looked in " + tree->usbDevicesRoot() +
                  "\n"
                  "cable 0  (the one the port lookup uses)\n"
                  "  product     CP2102 USB to UART Bridge Controller\n"
                  "  vendor id   10c4\n  product id  ea60\n  serial      0001\n"
                  "  key path    SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_10c4&Pid_ea60&Mi_00\\"
                  "0001_00\\Device Parameters\n"
                  "  port        COM1  (" +
                  dev +
                  "/ttyUSB0)\n"
                  "cable 1\n"
                  "  product     CP2102 USB to UART Bridge Controller\n"
                  "  vendor id   0403\n  product id  6001\n  serial      AB 12\n"
                  "  key path    SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_403&Pid_6001&"
                  "Mi_00\\AB_12_00\\Device Parameters\n"
                  "  port        COM4  (" +
                  dev + "/ttyUSB3)\n");
    // With the remote unplugged and the added cable removed, ports has no cable to list and
    // reports kNoHardware instead of an empty list.
    sim.unplug();
    tree->remove("1-2");
    EXPECT_EQ(run({"ports"}).code, cli::kNoHardware);
}

} // namespace
