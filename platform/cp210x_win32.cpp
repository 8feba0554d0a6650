// The bridge vendor's manufacturing library, loaded at run time, and where it is missing
// Windows' own device list (SetupAPI), which knows every bridge's ids and serial number as
// well: a shop PC has the port driver, rarely the vendor's development kit. The library is
// asked first when it is there.
#include "platform/cp210x.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/bridgelist_win32.h"
#include "platform/win32util.h"

namespace corvana::platform {
namespace {

constexpr const char* kLibrary = "CP210xManufacturing.dll";

using GetNumDevicesFn = CP210x_STATUS(WINAPI*)(LPDWORD);
using GetProductStringFn = CP210x_STATUS(WINAPI*)(DWORD, LPVOID, DWORD);
using OpenFn = CP210x_STATUS(WINAPI*)(DWORD, HANDLE*);
using GetIdFn = CP210x_STATUS(WINAPI*)(HANDLE, LPWORD);
using GetSerialFn = CP210x_STATUS(WINAPI*)(HANDLE, LPVOID, LPBYTE, BOOL);
using CloseFn = CP210x_STATUS(WINAPI*)(HANDLE);

struct Library {
    HMODULE module = nullptr;
    GetNumDevicesFn getNumDevices = nullptr;
    GetProductStringFn getProductString = nullptr;
    OpenFn open = nullptr;
    GetIdFn getVid = nullptr;
    GetIdFn getPid = nullptr;
    GetSerialFn getSerial = nullptr;
    CloseFn close = nullptr;
    std::string why; // why it is not there
};

template <typename F> bool bind(HMODULE m, const char* name, F& fn) {
    fn = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(m, name)));
    return fn != nullptr;
}

// Loaded at the first discovery that finds it, and kept; while it is missing every discovery
// looks again, so a driver installed meanwhile is found without a restart. Searched in the
// program's folder and the system folders only, never in the current directory.
const Library& library() {
    static std::mutex m;
    static Library lib;
    std::lock_guard lock(m);
    if (lib.module)
        return lib;
    const HMODULE mod = ::LoadLibraryExA(kLibrary, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!mod) {
        lib.why = std::string(kLibrary) + " nicht geladen (Fehler " +
                  std::to_string(::GetLastError()) + ")";
        return lib;
    }
    Library found;
    found.module = mod;
    const char* missing = nullptr;
    if (!bind(mod, "CP210x_GetNumDevices", found.getNumDevices))
        missing = "CP210x_GetNumDevices";
    else if (!bind(mod, "CP210x_GetProductString", found.getProductString))
        missing = "CP210x_GetProductString";
    else if (!bind(mod, "CP210x_Open", found.open))
        missing = "CP210x_Open";
    else if (!bind(mod, "CP210x_GetDeviceVid", found.getVid))
        missing = "CP210x_GetDeviceVid";
    else if (!bind(mod, "CP210x_GetDevicePid", found.getPid))
        missing = "CP210x_GetDevicePid";
    else if (!bind(mod, "CP210x_GetDeviceSerialNumber", found.getSerial))
        missing = "CP210x_GetDeviceSerialNumber";
    else if (!bind(mod, "CP210x_Close", found.close))
        missing = "CP210x_Close";
    if (missing) {
        ::FreeLibrary(mod);
        lib.why = std::string(kLibrary) + " ohne " + missing;
        return lib;
    }
    lib = found;
    return lib;
}

HANDLE toHandle(CP210x_HANDLE h) {
    return reinterpret_cast<HANDLE>(h);
}

// The device list's bridges as CP210x_Open took them, by handle: what a handle reads stays what
// was there when it was opened, as with the library. Handles count up from 1 and are never
// given twice, so a closed one stays invalid.
struct ListedHandles {
    std::mutex m;
    std::map<CP210x_HANDLE, ListedBridge> open;
    CP210x_HANDLE next = 1;
};

ListedHandles& listedHandles() {
    static ListedHandles h;
    return h;
}

bool listedBridge(CP210x_HANDLE handle, ListedBridge& out) {
    ListedHandles& h = listedHandles();
    std::lock_guard lock(h.m);
    const auto it = h.open.find(handle);
    if (it == h.open.end())
        return false;
    out = it->second;
    return true;
}

std::vector<ListedBridge> listed(CP210x_STATUS& status) {
    std::vector<ListedBridge> bridges;
    unsigned long error = 0;
    status = listBridges(bridges, error) ? CP210x_SUCCESS : CP210x_DEVICE_NOT_FOUND;
    return bridges;
}

void putString(void* buffer, const std::string& text) {
    const size_t n = std::min(text.size(), CP210x_MAX_STRING - 1);
    std::memcpy(buffer, text.data(), n);
    static_cast<char*>(buffer)[n] = 0;
}

constexpr const char* kDeviceList = "Windows' device list (SetupAPI)";

} // namespace

std::string bridgeLookupNote() {
    const Library& lib = library();
    if (!lib.module)
        return "asked " + std::string(kDeviceList) + "; " + lib.why;
    // As UTF-8, as the log and the console show text.
    wchar_t path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(lib.module, path, MAX_PATH);
    return "asked " + (n > 0 && n < MAX_PATH ? utf8Path(path, n) : std::string(kLibrary));
}

CP210x_STATUS CP210x_GetNumDevices(uint32_t* numDevices) {
    if (!numDevices)
        return CP210x_INVALID_PARAMETER;
    *numDevices = 0;
    const Library& lib = library();
    if (!lib.module) {
        CP210x_STATUS s = CP210x_SUCCESS;
        *numDevices = static_cast<uint32_t>(listed(s).size());
        return s;
    }
    DWORD n = 0;
    const CP210x_STATUS s = lib.getNumDevices(&n);
    *numDevices = n;
    return s;
}

CP210x_STATUS CP210x_GetProductString(uint32_t deviceNum, void* buffer, uint32_t options) {
    if (!buffer)
        return CP210x_INVALID_PARAMETER;
    const Library& lib = library();
    if (!lib.module) {
        CP210x_STATUS s = CP210x_SUCCESS;
        const auto bridges = listed(s);
        if (deviceNum < bridges.size()) {
            putString(buffer, bridges[deviceNum].product);
            return CP210x_SUCCESS;
        }
        // The wizard's log shows this call's buffer: there it says where the bridges came from.
        putString(buffer, bridgeLookupNote());
        return CP210x_DEVICE_NOT_FOUND;
    }
    return lib.getProductString(deviceNum, buffer, options);
}

CP210x_STATUS CP210x_Open(uint32_t deviceNum, CP210x_HANDLE* handle) {
    if (!handle)
        return CP210x_INVALID_PARAMETER;
    const Library& lib = library();
    if (!lib.module) {
        CP210x_STATUS s = CP210x_SUCCESS;
        auto bridges = listed(s);
        if (deviceNum >= bridges.size())
            return CP210x_DEVICE_NOT_FOUND;
        ListedHandles& h = listedHandles();
        std::lock_guard lock(h.m);
        *handle = h.next++;
        h.open.emplace(*handle, std::move(bridges[deviceNum]));
        return CP210x_SUCCESS;
    }
    HANDLE h = nullptr;
    const CP210x_STATUS s = lib.open(deviceNum, &h);
    *handle = reinterpret_cast<CP210x_HANDLE>(h);
    return s;
}

CP210x_STATUS CP210x_GetDeviceVid(CP210x_HANDLE handle, uint16_t* vid) {
    // A handle of the device list stays one, even if the library has come meanwhile.
    if (ListedBridge b; listedBridge(handle, b)) {
        if (vid)
            *vid = b.vendorId;
        return CP210x_SUCCESS;
    }
    const Library& lib = library();
    if (!lib.module)
        return CP210x_INVALID_HANDLE;
    WORD v = 0;
    const CP210x_STATUS s = lib.getVid(toHandle(handle), &v);
    if (vid && s == CP210x_SUCCESS)
        *vid = v;
    return s;
}

CP210x_STATUS CP210x_GetDevicePid(CP210x_HANDLE handle, uint16_t* pid) {
    // A handle of the device list stays one, even if the library has come meanwhile.
    if (ListedBridge b; listedBridge(handle, b)) {
        if (pid)
            *pid = b.productId;
        return CP210x_SUCCESS;
    }
    const Library& lib = library();
    if (!lib.module)
        return CP210x_INVALID_HANDLE;
    WORD v = 0;
    const CP210x_STATUS s = lib.getPid(toHandle(handle), &v);
    if (pid && s == CP210x_SUCCESS)
        *pid = v;
    return s;
}

CP210x_STATUS CP210x_GetDeviceSerialNumber(CP210x_HANDLE handle, void* buffer, uint8_t* length,
                                           bool convertToAscii) {
    const Library& lib = library();
    if (!buffer || !length)
        return CP210x_INVALID_PARAMETER;
    if (ListedBridge b; listedBridge(handle, b)) {
        // As long as the library gives them: a CP210x holds at most 63 characters.
        const size_t n = std::min<size_t>(b.serial.size(), 63);
        std::memcpy(buffer, b.serial.data(), n);
        *length = static_cast<uint8_t>(n);
        return CP210x_SUCCESS;
    }
    if (!lib.module)
        return CP210x_INVALID_HANDLE;
    BYTE n = 0;
    const CP210x_STATUS s = lib.getSerial(toHandle(handle), buffer, &n, convertToAscii);
    if (s == CP210x_SUCCESS)
        *length = n;
    return s;
}

CP210x_STATUS CP210x_Close(CP210x_HANDLE handle) {
    {
        ListedHandles& h = listedHandles();
        std::lock_guard lock(h.m);
        if (h.open.erase(handle))
            return CP210x_SUCCESS;
    }
    const Library& lib = library();
    if (!lib.module)
        return CP210x_INVALID_HANDLE;
    return lib.close(toHandle(handle));
}

} // namespace corvana::platform
