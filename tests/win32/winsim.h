#pragma once
// The simulated remote control for the Windows tests: the Linux remotesim, started through
// simlaunch.sh as a Unix process of wine, its pseudo-terminal published as a COM port of the
// prefix, and driven through its command channel (the commands of remotesim --help).
//
//   test::WinSim sim({"--type", "01"});   // the port: sim.portName(), e.g. "COM10"
//   sim.publishBridge();                   // the stand-in library and "PortName" point at it
//   sim.command("silent");                 // "ok"

#include "corvana/standins.h"
#include "platform/windows_names.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/netsupport/unixlaunch.h"
#include "tests/support/scratchdir.h"

namespace corvana::test {

class WinSim {
public:
    explicit WinSim(const std::vector<std::string>& options = {}) {
        std::vector<std::string> args{standins::kRemoteSim, env("WINEPREFIX")};
        args.insert(args.end(), options.begin(), options.end());
        std::string error;
        channel_ =
            launchUnixScript(standins::kSimLaunch, args,
                             std::chrono::steady_clock::now() + std::chrono::seconds(20), error);
        if (channel_ == kNoSocket)
            throw std::runtime_error("simulator: " + error);
        for (std::string line = readLine(); line != "ready"; line = readLine()) {
            if (line.rfind("com ", 0) == 0)
                port_ = "COM" + line.substr(4);
            else if (line.rfind("dir ", 0) == 0)
                dir_ = line.substr(4);
            else if (line.rfind("error", 0) == 0 || line.empty())
                throw std::runtime_error("simulator: " + line);
        }
    }

    ~WinSim() {
        // The key goes while the port's link still holds the number: once the link is gone,
        // a simulator of a test running beside this one may take the number and its key.
        if (!keyPath_.empty())
            ::RegDeleteTreeA(corvana::platform::systemLocalMachineKey(), keyPath_.c_str());
        // The launcher ends the connection once the simulator has ended and the port's link is
        // gone again.
        send("quit\n");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        char buf[256];
        while (waitReadable(channel_, msLeft(deadline)) &&
               receiveSome(channel_, buf, sizeof buf) > 0) {
        }
        closeSocket(channel_);
    }

    WinSim(const WinSim&) = delete;
    WinSim& operator=(const WinSim&) = delete;

    const std::string& portName() const { return port_; }
    int portNumber() const { return std::stoi(port_.substr(3)); }

    // Sends one command; its reply line ("ok", "frames N" ...).
    std::string command(const std::string& line) {
        send(line + "\n");
        return readLine();
    }

    // The frames received so far, as lines of hex pairs.
    std::vector<std::string> frames() {
        const std::string head = command("frames");
        const int n = std::stoi(head.substr(7));
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i)
            out.push_back(readLine());
        return out;
    }

    // Makes the stand-in library report this simulator's bridge (as the first of `before`
    // and `after`) and writes its "PortName" under the USB device tree's key.
    void publishBridge(const std::string& serial = "", const std::string& before = "",
                       const std::string& after = "") {
        serial_ = serial.empty() ? "WS" + port_.substr(3) : serial;
        std::string list = before;
        if (!list.empty())
            list += ";";
        list += "10c4:ea60:" + serial_ + ":CP2102 USB to UART Bridge Controller";
        if (!after.empty())
            list += ";" + after;
        bridgeList_ = list;
        bridges_ = std::make_unique<ScopedEnv>("CORVANA_STANDIN_BRIDGES", list);
        std::string instance = serial_;
        for (char& c : instance)
            if (c == ' ')
                c = '_';
        keyPath_ =
            "SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_10c4&Pid_ea60&Mi_00\\" + instance + "_00";
        HKEY k;
        const std::string params = keyPath_ + "\\Device Parameters";
        if (::RegCreateKeyExA(corvana::platform::systemLocalMachineKey(), params.c_str(), 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS)
            throw std::runtime_error("cannot write the port's key");
        ::RegSetValueExA(k, "PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(port_.c_str()),
                         static_cast<DWORD>(port_.size() + 1));
        ::RegCloseKey(k);
    }

    // Takes the prefix's link for the port away (simlaunch.sh does, when asked through a file
    // in its folder): the port stays recorded under the bridge's key, no device behind it.
    void unlinkPort() {
        askLauncher("unlink");
        unlinked_ = true;
    }

private:
    // Leaves the file `what` for simlaunch.sh and waits until it has done what it says.
    void askLauncher(const char* what) {
        const std::string flag = windowsPath(dir_ + "/" + what);
        const HANDLE h = ::CreateFileA(flag.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            throw std::runtime_error(std::string("cannot ask the launcher to ") + what);
        ::CloseHandle(h);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (::GetFileAttributesA(flag.c_str()) != INVALID_FILE_ATTRIBUTES)
            if (std::chrono::steady_clock::now() > end)
                throw std::runtime_error(std::string("the launcher did not ") + what);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

public:
    // The stand-in library stops reporting the published bridge, and reports it again (with
    // the port's link back if it was taken away).
    void unplug() {
        bridges_.reset();
        bridges_ = std::make_unique<ScopedEnv>("CORVANA_STANDIN_BRIDGES", "");
    }
    void plug() {
        if (unlinked_) {
            askLauncher("relink");
            unlinked_ = false;
        }
        bridges_.reset();
        bridges_ = std::make_unique<ScopedEnv>("CORVANA_STANDIN_BRIDGES", bridgeList_);
    }

    // Waits until the simulator has received `n` frames.
    bool waitForFrames(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (frames().size() >= n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    static std::string env(const char* name) {
        const char* v = std::getenv(name);
        return v ? v : "";
    }

    // A Unix path as wine's drive Z: shows it.
    static std::string windowsPath(const std::string& unixPath) {
        std::string p = "Z:" + unixPath;
        for (char& c : p)
            if (c == '/')
                c = '\\';
        return p;
    }

    void send(const std::string& s) { sendAll(channel_, s); }

    std::string readLine() {
        std::string line;
        for (;;) {
            const auto nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            if (!waitReadable(channel_, 10000))
                return "";
            char buf[4096];
            const long n = receiveSome(channel_, buf, sizeof buf);
            if (n <= 0)
                return "";
            buffer_.append(buf, static_cast<size_t>(n));
        }
    }

    SocketFd channel_ = kNoSocket;
    std::string port_, dir_, serial_, keyPath_, buffer_, bridgeList_;
    bool unlinked_ = false;
    std::unique_ptr<ScopedEnv> bridges_;
};

} // namespace corvana::test
