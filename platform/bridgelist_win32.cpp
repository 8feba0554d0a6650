/*
 * Reads Windows' list of present USB devices through SetupAPI and keeps those whose instance id,
 * after "USB\", parses as a CP210x vendor and product id followed by a serial. For each device
 * kept it also reads the product text, which comes from the bus-reported description or, failing
 * that, the registry description. The results are sorted by their full instance id before they are
 * returned. parseBridgeInstance checks the id's fixed layout position by position.
 */
#include "platform/bridgelist_win32.h"

#include <windows.h>

#include <cfgmgr32.h>
#include <setupapi.h>
// The property keys are defined here, not imported.
#include <initguid.h>
// initguid.h first
#include <devpkey.h>

#include <algorithm>
#include <cctype>

#include "platform/cp210x.h"
#include "platform/win32util.h"

namespace corvana::platform {
namespace {

// s is upper-cased and compared with `prefix`, so `prefix` must itself be upper case; false when s
// ends before the prefix does.
bool startsNoCase(const std::string& s, size_t at, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i)
        if (at + i >= s.size() || std::toupper(static_cast<unsigned char>(s[at + i])) != prefix[i])
            return false;
    return true;
}

// Four hexadecimal digits at `at`.
bool hex4(const std::string& s, size_t at, uint16_t& value) {
    // "10C4" gives 1*4096 + 0*256 + 12*16 + 4 = 4292; `value` is written only when all four digits
    // are hexadecimal.
    if (at + 4 > s.size())
        return false;
    unsigned v = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const int c = std::tolower(static_cast<unsigned char>(s[i]));
        if (!std::isxdigit(c))
            return false;
        v = v * 16 + static_cast<unsigned>(std::isdigit(c) ? c - '0' : c - 'a' + 10);
    }
    value = static_cast<uint16_t>(v);
    return true;
}

std::string productOf(HDEVINFO set, SP_DEVINFO_DATA& device) {
    wchar_t text[256];
    DEVPROPTYPE type = 0;
    // What the device itself reported as its product; older systems only have the description
    // of the driver's INF.
    if (::SetupDiGetDevicePropertyW(set, &device, &DEVPKEY_Device_BusReportedDeviceDesc, &type,
                                    reinterpret_cast<BYTE*>(text), sizeof text - sizeof(wchar_t),
                                    nullptr, 0) &&
        type == DEVPROP_TYPE_STRING) {
        text[255] = 0;
        return utf8Path(std::wstring(text));
    }
    DWORD regType = 0;
    if (::SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_DEVICEDESC, &regType,
                                            reinterpret_cast<BYTE*>(text),
                                            sizeof text - sizeof(wchar_t), nullptr) &&
        regType == REG_SZ) {
        text[255] = 0;
        return utf8Path(std::wstring(text));
    }
    // Empty when neither property can be read as a string.
    return {};
}

} // namespace

bool parseBridgeInstance(const std::string& id, ListedBridge& out) {
    // VID_10C4&PID_EA60\<instance>
    if (!startsNoCase(id, 0, "VID_") || !hex4(id, 4, out.vendorId) ||
        !startsNoCase(id, 8, "&PID_") || !hex4(id, 13, out.productId) || id.size() < 18 ||
        id[17] != '\\')
        return false;
    out.serial = id.substr(18);
    // The serial must be non-empty and a single segment of the id.
    return !out.serial.empty() && out.serial.find('\\') == std::string::npos &&
           isCp210xIds(out.vendorId, out.productId);
}

bool listBridges(std::vector<ListedBridge>& out, unsigned long& error) {
    out.clear();
    error = 0;
    const HDEVINFO set =
        ::SetupDiGetClassDevsW(nullptr, L"USB", nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) {
        error = ::GetLastError();
        return false;
    }
    std::vector<std::pair<std::string, ListedBridge>> found;
    // Enumeration runs until SetupDiEnumDeviceInfo fails at the list's end; a device whose
    // instance id cannot be read is skipped.
    for (DWORD i = 0;; ++i) {
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (!::SetupDiEnumDeviceInfo(set, i, &device))
            break;
        wchar_t wide[MAX_DEVICE_ID_LEN];
        if (!::SetupDiGetDeviceInstanceIdW(set, &device, wide, MAX_DEVICE_ID_LEN, nullptr))
            continue;
        const std::string id = utf8Path(std::wstring(wide));
        ListedBridge b;
        if (!startsNoCase(id, 0, "USB\\") || !parseBridgeInstance(id.substr(4), b))
            continue;
        b.product = productOf(set, device);
        found.emplace_back(id, std::move(b));
    }
    ::SetupDiDestroyDeviceInfoList(set);
    // The comparison is byte-wise and case-sensitive on the whole instance id, which makes the
    // order the same on every call for the same devices.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& f : found)
        out.push_back(std::move(f.second));
    return true;
}

} // namespace corvana::platform
