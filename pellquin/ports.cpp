// `ports`: the attached CP210x cables and the ports the cable lookup finds for them.
#include <cstdio>
#include <ostream>
#include <vector>

#include "device/bridgediscovery.h"
#include "pellquin/args.h"
#include "pellquin/command.h"
#include "pellquin/commands.h"
#include "platform/cp210x.h"
#include "platform/serial.h"

namespace corvana::cli {
namespace {

// Four lower-case hex digits of the low 16 bits: 0x1a2b gives "1a2b" and 0x12345 gives "2345".
std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value & 0xFFFF);
    return text;
}

// Control characters as \xNN, so a cable's serial number cannot steer the terminal.
std::string shown(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Only the C0 controls and DEL are escaped (ESC becomes "\x1b"); bytes from 0x80 up pass
        // through unchanged.
        if (u < ' ' || u == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", u);
            out += esc;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

// Lists every cable in discovery order and marks cable 0 as the one the port lookup uses. The exit
// is kNoHardware only when no cable is attached at all.
int runPorts(Io& io, const Args& a) {
    if (!a.positional.empty())
        throw UsageError("ports takes no arguments");
    const std::vector<device::BridgeCable> cables = device::BridgeDiscovery::Cables();
    if (cables.empty()) {
        Command(io).error("no CP210x cable attached (" + platform::bridgeLookupNote() + ")");
        return kNoHardware;
    }
    io.out << "lookup      " << platform::bridgeLookupNote() << '\n';
    for (size_t i = 0; i < cables.size(); ++i) {
        const device::BridgeCable& cable = cables[i];
        io.out << "cable " << i << (i == 0 ? "  (the one the port lookup uses)" : "") << '\n';
        // The product name is shown whenever it was read, even for a cable that cannot be opened.
        if (cable.productRead)
            io.out << "  product     " << cable.product << '\n';
        // Each failure ends that cable's block at once and the loop goes on with the next cable,
        // so the later fields are not printed for it.
        if (!cable.opened) {
            io.out << "  cannot be opened\n";
            continue;
        }
        if (!cable.idsRead) {
            io.out << "  vendor or product id cannot be read\n";
            continue;
        }
        io.out << "  vendor id   " << hex4(cable.vendorId) << '\n';
        io.out << "  product id  " << hex4(cable.productId) << '\n';
        io.out << "  serial      " << (cable.serial.empty() ? "(none)" : shown(cable.serial))
               << '\n';
        if (cable.serialRefused) {
            io.out << "  port        none: the serial number holds a \\ or a control character\n";
            continue;
        }
        std::string portText;
        // A lookup error takes precedence over a port number. A port below 1 with no error means
        // that no port name was found.
        if (!cable.portError.empty())
            portText = "none: " + cable.portError;
        else if (cable.port >= 1)
            portText = comName(cable.port) + "  (" +
                       platform::comPortDevicePath(comName(cable.port)) + ")";
        else
            portText = "none: no PortName under either key form";
        // The key path is printed only for cables that got as far as the port lookup.
        io.out << "  key path    " << cable.keyPath << '\n';
        io.out << "  port        " << portText << '\n';
    }
    io.out << std::flush;
    return kOk;
}

} // namespace corvana::cli
