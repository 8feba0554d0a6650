/*
 * Finds the COM port number of CP210x USB bridge cables. The CP210x library gives each bridge's
 * vendor id, product id and serial; these build keys under the registry's USB enum tree, and the
 * PortName value read there is turned into a number. FindBridgePort does this for device 0 only
 * and sends each status to the log memo and the observer, while Cables does it for every device
 * the library counts and returns one record per cable saying how far it got. Both read the product
 * string and serial into the class's byte buffer, and blanks in the serial become underscores
 * before the lookup.
 */
#include "device/bridgediscovery.h"

#include <climits>
#include <cstring>

#include "device/linkobserver.h"
#include "platform/cp210x.h"
#include "util/errors.h"
#include "util/registry.h"
#include "util/textpos.h"

namespace corvana::device {
namespace {

using namespace platform;

// The run-time library's decimal conversion: optional blanks and sign, digits, 32 bits.
int StrToInt(const std::string& text) {
    // Typed to return int only so that `return bad()` compiles; it always throws EConvertError.
    // Empty text, a lone sign, inner or trailing blanks and any non-digit all end here.
    const auto bad = [&]() -> int {
        throw EConvertError("'" + text + "' ist kein gültiger Integerwert");
    };
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == text.size())
        return bad();
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return bad();
        v = v * 10 + (text[i] - '0');
        // The bound allows INT_MAX + 1 so that "-2147483648" can reach INT_MIN after negation. It
        // also stops v from overflowing on long digit strings; "2147483648" with no sign passes
        // this loop but fails the range check below.
        if (v > static_cast<long long>(INT_MAX) + 1)
            return bad();
    }
    if (negative)
        v = -v;
    if (v > INT_MAX || v < INT_MIN)
        return bad();
    return static_cast<int>(v);
}

std::string lowerHex(int value) {
    static constexpr char digits[] = "0123456789abcdef";
    // Taken as unsigned, so a negative value gives eight digits. The do-while makes 0 give "0",
    // and 0x1234 gives "1234", which is lower case as in the key names.
    auto v = static_cast<uint32_t>(value);
    std::string out;
    do {
        out.insert(out.begin(), digits[v & 0xF]);
        v >>= 4;
    } while (v);
    return out;
}

// Leading and trailing characters at or below the blank removed.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

} // namespace

void BridgeDiscovery::log(const std::string& line) {
    if (log_)
        log_->Add(line);
    if (observer)
        observer->DiscoveryLine(line);
}

// Capped at 256 bytes. Because the length is given, NUL bytes inside the range are kept.
std::string BridgeDiscovery::converttostring(const unsigned char* buffer, int length) {
    if (!buffer || length <= 0)
        return {};
    return std::string(reinterpret_cast<const char*>(buffer),
                       static_cast<size_t>(length > 256 ? 256 : length));
}

std::string BridgeDiscovery::DevicePart(int vendorId, int productId,
                                        const std::string& serialText) {
    // The trim runs before "_00" is appended, so only the serial's trailing blanks are cut. For
    // example, vendor 0x1234, product 0xAA60 and serial "A1 " give
    // "Vid_1234&Pid_aa60&Mi_00\A1_00".
    return Trim("Vid_" + lowerHex(vendorId) + "&Pid_" + lowerHex(productId) + "&Mi_00\\" +
                serialText) +
           "_00";
}

std::string BridgeDiscovery::KeyPath(const std::string& devicePart) {
    return "SYSTEM\\CurrentControlSet\\Enum\\USB\\" + devicePart + "\\Device Parameters";
}

int BridgeDiscovery::PortNumber(const std::string& portName) {
    // The text from position 4 on, as Copy counts it, goes through StrToInt. A tail that isn't
    // plain decimal throws EConvertError; Cables catches this, but GetPortNumXp2000 lets it out.
    return StrToInt(Copy(portName, 4, INT_MAX));
}

std::string BridgeDiscovery::SingleInterfacePart(int vendorId, int productId,
                                                 const std::string& serialText) {
    return Trim("Vid_" + lowerHex(vendorId) + "&Pid_" + lowerHex(productId) + "\\" + serialText);
}

bool BridgeDiscovery::SerialFitsKeyPath(const std::string& serialText) {
    // Trailing characters at or below the blank are not checked, because Trim cuts them from the
    // key anyway. An empty serial passes.
    size_t end = serialText.size();
    while (end > 0 && static_cast<unsigned char>(serialText[end - 1]) <= ' ')
        --end;
    for (size_t i = 0; i < end; ++i) {
        const auto c = static_cast<unsigned char>(serialText[i]);
        // A "\" would name another key; a control character no key of the device tree has.
        if (c == '\\' || c < ' ' || c == 0x7F)
            return false;
    }
    return true;
}

BridgeDiscovery::Lookup BridgeDiscovery::LookUp(int vendorId, int productId,
                                                const std::string& serialText) {
    Lookup found;
    if (!SerialFitsKeyPath(serialText)) {
        found.refused = true;
        return found;
    }
    // The composite-device key is tried first, then the single-interface one. The first key path
    // is kept so that a failed lookup still reports where it looked, and it is replaced by the key
    // that actually held a value.
    for (const std::string& part : {DevicePart(vendorId, productId, serialText),
                                    SingleInterfacePart(vendorId, productId, serialText)}) {
        const std::string key = KeyPath(part);
        if (found.keyPath.empty())
            found.keyPath = key;
        std::string value;
        // The read's result is not checked; an empty value counts the same as a missing key.
        RegReadString(key, "PortName", value, HKEY_LOCAL_MACHINE);
        if (!value.empty()) {
            found.keyPath = key;
            found.portName = value;
            break;
        }
    }
    return found;
}

int BridgeDiscovery::GetPortNumXp2000(int vendorId, int productId, unsigned char* serial,
                                      int length) {
    // Changes the caller's buffer in place, up to 256 bytes, the same cap converttostring uses.
    for (int i = 0; i < length && i < 256; ++i)
        if (serial[i] == ' ')
            serial[i] = '_';
    const Lookup found = LookUp(vendorId, productId, converttostring(serial, length));
    return found.portName.empty() ? -1 : PortNumber(found.portName);
}

int BridgeDiscovery::FindBridgePort() {
    uint32_t devices = 0;
    const CP210x_STATUS numStatus = CP210x_GetNumDevices(&devices);
    // These first statuses and the device count go to the log as bare numbers.
    log(std::to_string(numStatus));
    log(std::to_string(devices));
    // Diagnostic only: it asks for device number 1, whose outcome changes nothing.
    const CP210x_STATUS productStatus = CP210x_GetProductString(1, buffer.data(), 256);
    log(std::to_string(productStatus));
    // The product string is logged up to its first NUL, or 255 bytes at most.
    log(std::string(reinterpret_cast<const char*>(buffer.data()),
                    strnlen(reinterpret_cast<const char*>(buffer.data()), 255)));
    if (devices < 1)
        return -1;

    // Close runs on every path past the device count, whatever Open returned. Closing happens
    // before the registry lookup, so the lookup is done with the device already closed.
    CP210x_HANDLE handle = 0;
    const CP210x_STATUS openStatus = CP210x_Open(0, &handle);
    log("Open S:" + std::to_string(openStatus));
    log("cyH:" + std::to_string(handle));
    uint16_t vid = 0, pid = 0;
    uint8_t length = 0;
    bool identified = false;
    if (openStatus == CP210x_SUCCESS) {
        const CP210x_STATUS vidStatus = CP210x_GetDeviceVid(handle, &vid);
        log("VID Status: " + std::to_string(vidStatus));
        log("VID : " + std::to_string(vid));
        if (vidStatus == CP210x_SUCCESS) {
            const CP210x_STATUS pidStatus = CP210x_GetDevicePid(handle, &pid);
            log("PID Status: " + std::to_string(pidStatus));
            log("PID : " + std::to_string(pid));
            if (pidStatus == CP210x_SUCCESS) {
                // The status is not looked at: a failed read leaves the length at 0.
                const CP210x_STATUS snStatus =
                    CP210x_GetDeviceSerialNumber(handle, buffer.data(), &length, true);
                log("GDSN Status: " + std::to_string(snStatus));
                log("SN : " + converttostring(buffer.data(), length));
                identified = true;
            }
        }
    }
    const CP210x_STATUS closeStatus = CP210x_Close(handle);
    log("Close S:" + std::to_string(closeStatus));

    // Stays -1 unless the device opened and its vid, pid and serial reads were all reached.
    int result = -1;
    if (identified)
        result = GetPortNumXp2000(vid, pid, buffer.data(), length);
    log("ComPort:" + std::to_string(result));
    return result;
}

std::vector<BridgeCable> BridgeDiscovery::Cables() {
    std::vector<BridgeCable> cables;
    uint32_t count = 0;
    if (CP210x_GetNumDevices(&count) != CP210x_SUCCESS)
        return cables;
    // Every counted device gets an entry, even one that fails to open, so an entry's index matches
    // the device index. Each cable uses a fresh BridgeDiscovery buffer.
    for (uint32_t i = 0; i < count; ++i) {
        BridgeCable& cable = cables.emplace_back();
        BridgeDiscovery discovery;
        auto& buffer = discovery.buffer;
        if (CP210x_GetProductString(i, buffer.data(), 256) == CP210x_SUCCESS) {
            cable.productRead = true;
            cable.product = converttostring(
                buffer.data(),
                static_cast<int>(strnlen(reinterpret_cast<const char*>(buffer.data()), 255)));
        }
        CP210x_HANDLE handle = 0;
        if (CP210x_Open(i, &handle) != CP210x_SUCCESS)
            continue;
        cable.opened = true;
        uint16_t vid = 0, pid = 0;
        uint8_t length = 0;
        // Short-circuit evaluation means the pid is read only after the vid read succeeds.
        const bool haveVid = CP210x_GetDeviceVid(handle, &vid) == CP210x_SUCCESS;
        cable.idsRead = haveVid && CP210x_GetDevicePid(handle, &pid) == CP210x_SUCCESS;
        if (cable.idsRead)
            CP210x_GetDeviceSerialNumber(handle, buffer.data(), &length, true);
        CP210x_Close(handle);
        if (!cable.idsRead)
            continue;
        cable.vendorId = vid;
        cable.productId = pid;
        // The serial is stored exactly as read; only the copy used for the lookup has its blanks
        // turned into underscores.
        cable.serial = converttostring(buffer.data(), length);
        for (int k = 0; k < length; ++k)
            if (buffer[k] == ' ')
                buffer[k] = '_';
        const std::string serialText = converttostring(buffer.data(), length);
        const Lookup found = LookUp(vid, pid, serialText);
        cable.serialRefused = found.refused;
        cable.keyPath = found.keyPath;
        // Only a conversion error is caught. Without a port name, port keeps its default value.
        try {
            if (!found.portName.empty())
                cable.port = PortNumber(found.portName);
        } catch (const EConvertError& e) {
            cable.portError = e.what();
        }
    }
    return cables;
}

} // namespace corvana::device
