#pragma once
// A USB device's entry in the registry of wine's prefix, as the hub driver and the port driver
// leave it under HKLM\SYSTEM\CurrentControlSet\Enum\USB: its class, description and hardware
// id, and the "PortName" under "Device Parameters". Removed again at the end of its scope.
//
//   DeviceEntry cable("VID_10C4&PID_EA60\\0001", "COM9");

#include "platform/windows_names.h"

#include <gtest/gtest.h>
#include <string>

namespace corvana::test {

class DeviceEntry {
public:
    // `instance`: "VID_10C4&PID_EA60\0001"; `portName` empty: no "PortName".
    DeviceEntry(std::string instance, const std::string& portName,
                const std::string& product = "CP2102 USB to UART Bridge Controller")
        : instance_(std::move(instance)) {
        HKEY key = nullptr;
        EXPECT_EQ(::RegCreateKeyExA(platform::systemLocalMachineKey(), path().c_str(), 0, nullptr,
                                    0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        set(key, "ClassGUID", REG_SZ, "{4d36e978-e325-11ce-bfc1-08002be10318}"); // Ports
        set(key, "Class", REG_SZ, "Ports");
        set(key, "DeviceDesc", REG_SZ, product);
        const std::string hardwareId = "USB\\" + instance_.substr(0, instance_.find('\\'));
        set(key, "HardwareID", REG_MULTI_SZ, hardwareId + std::string(2, '\0'));
        ::RegCloseKey(key);
        if (portName.empty())
            return;
        EXPECT_EQ(::RegCreateKeyExA(platform::systemLocalMachineKey(),
                                    (path() + "\\Device Parameters").c_str(), 0, nullptr, 0,
                                    KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        set(key, "PortName", REG_SZ, portName);
        ::RegCloseKey(key);
    }
    ~DeviceEntry() { ::RegDeleteTreeA(platform::systemLocalMachineKey(), path().c_str()); }
    DeviceEntry(const DeviceEntry&) = delete;
    DeviceEntry& operator=(const DeviceEntry&) = delete;

private:
    std::string path() const { return "SYSTEM\\CurrentControlSet\\Enum\\USB\\" + instance_; }
    static void set(HKEY key, const char* name, DWORD type, const std::string& value) {
        // A string's terminating zero belongs to the value.
        const std::string data = type == REG_SZ ? value + '\0' : value;
        EXPECT_EQ(::RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                   static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
    }
    std::string instance_;
};

} // namespace corvana::test
