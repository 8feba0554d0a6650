#pragma once
// The CP210x bridges as Windows' own device list (SetupAPI) knows them, for a machine without
// the bridge vendor's library: every present USB device of Silicon Labs' vendor id with a
// CP210x product id, its ids and serial number read from its device instance id
// (USB\VID_10C4&PID_EA60\<serial>). The port driver keeps the device's "PortName" in that
// instance's own key, which the port lookup reads.

#ifdef _WIN32

#include <cstdint>
#include <string>
#include <vector>

namespace corvana::platform {

struct ListedBridge {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    // The instance id's last part: the serial number the device reported; for a device that
    // has none, the id Windows made up for it, which names its key all the same.
    std::string serial;
    std::string product; // the product string the device reported, else its description
};

// In the order of their instance ids, read anew on every call. False when the device list
// cannot be read (`error`: GetLastError's); true with an empty list when no bridge is present.
bool listBridges(std::vector<ListedBridge>& out, unsigned long& error);

// "VID_10C4&PID_EA60\0001" (after "USB\") split into its ids and serial number; false for an
// interface of a composite device ("&MI_nn"), another form or a vendor or product that is no
// CP210x bridge.
bool parseBridgeInstance(const std::string& instanceId, ListedBridge& out);

} // namespace corvana::platform

#endif
