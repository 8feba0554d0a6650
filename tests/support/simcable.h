#pragma once
// A simulated remote on its cable. On Linux: the simulator on a pty of its own, published as
// COM1 in a fake device tree of its own that the environment points at while this lives. On
// Windows: the Linux simulator as a process of its own on a COM port of wine's, its bridge
// reported by the stand-in library, driven through its command channel (see WinRemote). A
// second one made while another lives is the remote plugged in again after one vanished.

#include <memory>
#include <string>

#include "tests/support/scratchdir.h"
#ifdef _WIN32
#include "tests/win32/winremote.h"
#else
#include "tools/remotesim/remotesim.h"
#endif

namespace corvana::test {

#ifdef _WIN32

struct SimCable {
    explicit SimCable(const std::string& deviceType = "") : sim(deviceType) {}

    // The COM port number the cable's key records.
    int portNumber() const { return sim.portNumber(); }
    // The cable plugged in again with its port recorded and no device behind it.
    void replugWithoutDevice() { sim.unlinkPort(); }
    // Whether an exchange is under way on the line (SimClock).
    bool lineBusy() { return sim.lineBusy(); }

    WinRemote sim;
};

#else

struct SimCable {
    explicit SimCable(const std::string& deviceType = "") {
        if (!deviceType.empty())
            sim.setDeviceType(deviceType);
        tree = &sim.publish(simDir.path());
        usbRoot = std::make_unique<ScopedEnv>("CORVANA_USB_DEVICES_ROOT", tree->usbDevicesRoot());
        devRoot = std::make_unique<ScopedEnv>("CORVANA_DEV_ROOT", tree->devRoot());
    }

    int portNumber() const { return tree->bridges().at(0).ttyIndex + 1; }
    // Whether an exchange is under way on the line (SimClock).
    bool lineBusy() { return sim.lineBusy(); }
    void replugWithoutDevice() {
        sim::FakeBridge b = tree->bridges().at(0);
        b.ttyTarget.clear();
        tree->add(b);
    }

    TempDir simDir;
    sim::RemoteSimulator sim;
    sim::FakeUsbTree* tree = nullptr;
    std::unique_ptr<ScopedEnv> usbRoot, devRoot;
};

#endif

// The remote plugged in again.
using ReturningRemote = SimCable;

} // namespace corvana::test
