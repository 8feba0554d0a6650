/*
 * Answers reads of a USB device key's "PortName" value from the Linux USB device list.
 * machineHiveRead accepts only that value name. portNameFor splits
 * SYSTEM\CurrentControlSet\Enum\USB\<ids>\<instance>\Device Parameters into vendor id, product id,
 * an optional interface number and the instance, then finds the device with those ids and serial
 * in listUsbDevices. That interface's ttyUSB<k> is answered as "COM<k+1>" in zero-terminated
 * REG_SZ data. Names are compared without regard to case.
 */
#include "platform/machinehive.h"

#include <cctype>
#include <string_view>
#include <strings.h>

#include "platform/usbtree.h"

namespace corvana::platform {
namespace {

constexpr std::string_view kUsbEnum = "SYSTEM\\CurrentControlSet\\Enum\\USB\\";
constexpr std::string_view kParams = "\\Device Parameters";
constexpr std::string_view kInstanceSuffix = "_00";

bool startsNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && ::strncasecmp(s.data(), prefix.data(), prefix.size()) == 0;
}

bool endsNoCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() &&
           ::strncasecmp(s.data() + s.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// "Vid_10c4" and the like: the tag, then hexadecimal digits.
std::optional<unsigned> tagged(std::string_view part, std::string_view tag) {
    // Rejects a bare tag and more than four digits, so the value fits 16 bits: "Vid_10c4" gives
    // 0x10C4, while "Vid_" and "Vid_10c45" give nullopt.
    if (!startsNoCase(part, tag) || part.size() == tag.size() || part.size() > tag.size() + 4)
        return std::nullopt;
    unsigned v = 0;
    for (const char c : part.substr(tag.size())) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        v = v * 16 +
            static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                      ? c - '0'
                                      : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    }
    return v;
}

// The instance part the port driver's key carries for a serial number: blanks as "_", trailing
// control characters dropped, as the key path is built from it.
std::string instanceText(const std::string& serial) {
    std::string t = serial;
    for (char& c : t)
        if (c == ' ')
            c = '_';
    // Blanks have become '_' already, so only control characters go here: "AB 12\n" becomes
    // "AB_12".
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ')
        t.pop_back();
    return t;
}

std::optional<std::string> portNameFor(std::string_view keyPath) {
    if (!startsNoCase(keyPath, kUsbEnum) || !endsNoCase(keyPath, kParams))
        return std::nullopt;
    std::string_view middle = keyPath.substr(kUsbEnum.size());
    middle.remove_suffix(kParams.size());
    const auto slash = middle.find('\\');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::string_view hardwareId = middle.substr(0, slash);
    std::string_view instance = middle.substr(slash + 1);
    // A further backslash means a deeper key, which has no port name.
    if (instance.find('\\') != std::string_view::npos)
        return std::nullopt;

    // "Vid_10c4&Pid_ea60&Mi_00\<serial>_00" names an interface of a bridge; a bridge with a
    // single interface is listed as "Vid_10c4&Pid_ea60\<serial>".
    const auto amp1 = hardwareId.find('&');
    if (amp1 == std::string_view::npos)
        return std::nullopt;
    // With no second '&', amp2 is npos, and the length below then reaches past the end, so substr
    // takes the rest of the id as the product part.
    const auto amp2 = hardwareId.find('&', amp1 + 1);
    const auto vid = tagged(hardwareId.substr(0, amp1), "Vid_");
    const auto pid = tagged(hardwareId.substr(amp1 + 1, amp2 - amp1 - 1), "Pid_");
    std::optional<unsigned> mi;
    if (amp2 != std::string_view::npos) {
        mi = tagged(hardwareId.substr(amp2 + 1), "Mi_");
        // An interface key's instance must end in "_00", which is dropped before the comparison:
        // "ABC_00" is compared as "ABC".
        if (!mi || !endsNoCase(instance, kInstanceSuffix))
            return std::nullopt;
        instance.remove_suffix(kInstanceSuffix.size());
    }
    if (!vid || !pid)
        return std::nullopt;
    if (instance.empty())
        return std::nullopt; // a device without a serial number has no such key

    for (const auto& d : listUsbDevices()) {
        if (d.vendorId != *vid || d.productId != *pid || !d.serial ||
            !equalNoCase(instanceText(*d.serial), instance))
            continue;
        // A key without Mi_ names a bridge with one interface; a device with more interfaces under
        // that serial answers nothing.
        if (!mi && d.interfaces.size() != 1)
            return std::nullopt;
        for (const auto& itf : d.interfaces) {
            // tty is read as "ttyUSB<k>": substr(6) skips "ttyUSB", so ttyUSB0 becomes COM1.
            if ((mi && itf.number != static_cast<int>(*mi)) || itf.tty.empty())
                continue;
            // ttyUSB<k> is COM<k+1>, the name the port object opens it by.
            return "COM" + std::to_string(std::stoul(itf.tty.substr(6)) + 1);
        }
        // Only the first device whose ids and serial match decides; later devices are not looked
        // at.
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<RegistryData> machineHiveRead(const std::string& keyPath,
                                            const std::string& valueName) {
    if (!equalNoCase(valueName, "PortName"))
        return std::nullopt;
    const auto name = portNameFor(keyPath);
    if (!name)
        return std::nullopt;
    // The name's bytes plus a terminating zero, as REG_SZ data carries them: "COM3" becomes 5
    // bytes.
    RegistryData v{kRegSz, {name->begin(), name->end()}};
    v.bytes.push_back(0);
    return v;
}

} // namespace corvana::platform
