#pragma once
// A rack of simulated cables for the bench of several cables, and the built pellquin run against
// them as a process whose lines are read as they come. Each cable is the remotesim program on a
// pseudo-terminal of its own, recording the frames it receives. On Linux all of them publish
// their bridge in one fake device tree (cable k is COMk, serial 000k, bus path 1-k). On Windows
// (wine) each is the Linux simulator on a COM port of the prefix (WinSim), and the stand-in
// bridge library reports the cables plugged in from a list file that the rack rewrites as they
// come and go; pellquin.exe reads it anew at each lookup.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/scratchdir.h"
#include "util/wholefile.h"

#ifdef _WIN32
#include <mutex>
#include <thread>

#include "platform/win32util.h"
#include "tests/win32/winsim.h"
#else
#include <QProcess>
#include <QStringList>
#include <csignal>
#include <thread>

#include "tests/support/simprocess.h"
#endif

namespace corvana::test {

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        out.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

#ifdef _WIN32

class CableRack {
public:
    CableRack() : list_(dir_.file("bridges.txt")), env_("CORVANA_STANDIN_BRIDGES_FILE", list_) {
        writeList();
    }

    bool plug(int k, std::vector<std::string> options = {}) {
        cables_[k] = std::make_unique<WinSim>(options);
        cables_[k]->publishBridge(serial(k));
        plugged_[k] = true;
        writeList();
        return true;
    }
    // The stand-in library no longer reports it (a remote that vanished stays listed until then).
    void unplug(int k) {
        plugged_[k] = false;
        writeList();
    }
    bool command(int k, const std::string& line) { return cables_.at(k)->command(line) == "ok"; }

    static std::string serial(int k) { return "000" + std::to_string(k); }
    std::string port(int k) const { return cables_.at(k)->portName(); }
    std::string name(int k) const { return port(k) + " " + serial(k); }
    std::vector<std::string> frames(int k) const { return cables_.at(k)->frames(); }

    const TempDir& dir() const { return dir_; }

private:
    void writeList() {
        std::string list;
        for (const auto& [k, in] : plugged_)
            if (in)
                list += (list.empty() ? "" : ";") + std::string("10c4:ea60:") + serial(k) +
                        ":CP2102 USB to UART Bridge Controller";
        // Replaced whole, so a lookup never reads half a list.
        const std::string part = list_ + ".new";
        FILE* f = std::fopen(part.c_str(), "wb");
        std::fputs(list.c_str(), f);
        std::fclose(f);
        ::MoveFileExA(part.c_str(), list_.c_str(), MOVEFILE_REPLACE_EXISTING);
    }

    TempDir dir_;
    std::string list_;
    ScopedEnv env_;
    ScopedEnv state_{"XDG_STATE_HOME", dir_.file("state")};
    std::map<int, std::unique_ptr<WinSim>> cables_;
    std::map<int, bool> plugged_;
};

// pellquin.exe on a console of its own, so that a Ctrl+C on that console reaches it alone.
class Pellquin {
public:
    Pellquin(const CableRack&, const std::vector<std::string>& args) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE outRead, outWrite, errRead, errWrite;
        if (!::CreatePipe(&outRead, &outWrite, &inherit, 0) ||
            !::CreatePipe(&errRead, &errWrite, &inherit, 0))
            return;
        ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = nullptr;
        si.hStdOutput = outWrite;
        si.hStdError = errWrite;
        const std::string exe = CORVANA_BUILD_BIN "/pellquin.exe";
        std::string cmd = "\"" + exe + "\"";
        for (const auto& a : args)
            cmd += " \"" + a + "\"";
        std::wstring wide = platform::widePath(cmd);
        started_ = ::CreateProcessW(platform::widePath(exe).c_str(), wide.data(), nullptr, nullptr,
                                    TRUE, CREATE_NEW_CONSOLE, nullptr, nullptr, &si, &pi_);
        ::CloseHandle(outWrite);
        ::CloseHandle(errWrite);
        readers_.emplace_back([this, outRead] { drain(outRead, out_); });
        readers_.emplace_back([this, errRead] { drain(errRead, err_); });
    }
    ~Pellquin() {
        if (started_ && ::WaitForSingleObject(pi_.hProcess, 0) != WAIT_OBJECT_0)
            ::TerminateProcess(pi_.hProcess, 1);
        for (auto& t : readers_)
            t.join();
        if (started_) {
            ::CloseHandle(pi_.hProcess);
            ::CloseHandle(pi_.hThread);
        }
    }

    bool started() const { return started_; }
    std::string out() const {
        std::lock_guard lock(m_);
        return out_;
    }
    std::string err() const {
        std::lock_guard lock(m_);
        return err_;
    }

    // Until `done` holds (looked at every 50 ms); false when a minute passes first.
    bool await(const std::function<bool()>& done) {
        for (int i = 0; i < 1200 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return done();
    }
    // Ctrl+C on pellquin's console, as a technician types it; the exit code, -1 when it does
    // not end. This process joins that console for the moment and lets the event pass by.
    int interrupt() {
        // Ignoring it is inherited: it ends before the next pellquin is started.
        ::SetConsoleCtrlHandler(nullptr, TRUE);
        ::FreeConsole();
        if (::AttachConsole(pi_.dwProcessId)) {
            ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
            ::FreeConsole();
        }
        DWORD code = 0;
        const bool ended = ::WaitForSingleObject(pi_.hProcess, 20000) == WAIT_OBJECT_0 &&
                           ::GetExitCodeProcess(pi_.hProcess, &code);
        ::SetConsoleCtrlHandler(nullptr, FALSE);
        if (!ended)
            return -1;
        for (auto& t : readers_)
            t.join();
        readers_.clear();
        return static_cast<int>(code);
    }

private:
    void drain(HANDLE h, std::string& into) {
        char buf[4096];
        DWORD n = 0;
        while (::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) {
            std::lock_guard lock(m_);
            into.append(buf, n);
        }
        ::CloseHandle(h);
    }

    PROCESS_INFORMATION pi_{};
    bool started_ = false;
    mutable std::mutex m_;
    std::string out_, err_;
    std::vector<std::thread> readers_;
};

#else

class CableRack {
public:
    bool plug(int k, std::vector<std::string> options = {}) {
        QStringList args;
        for (const auto& o : options)
            args << QString::fromStdString(o);
        args << "--com" << QString::number(k) << "--serial" << QString::fromStdString(serial(k))
             << "--bus-path" << QString("1-%1").arg(k) << "--record"
             << QString::fromStdString(framesFile(k));
        cables_[k] = std::make_unique<SimProcess>(dir_.file("tree"),
                                                  dir_.file("env" + std::to_string(k)), args);
        return cables_[k]->started();
    }
    // Its bridge leaves the tree (a remote that vanished took it with it already).
    void unplug(int k) { cables_.at(k)->command("unplug"); }
    bool command(int k, const std::string& line) { return cables_.at(k)->command(line); }

    static std::string serial(int k) { return "000" + std::to_string(k); }
    std::string port(int k) const { return "COM" + std::to_string(k); }
    std::string name(int k) const { return port(k) + " " + serial(k); }
    std::vector<std::string> frames(int k) const { return linesOf(ReadWholeFile(framesFile(k))); }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString tree = QString::fromStdString(dir_.file("tree"));
        env.insert("CORVANA_USB_DEVICES_ROOT", tree + "/sys/bus/usb/devices");
        env.insert("CORVANA_DEV_ROOT", tree + "/dev");
        env.insert("XDG_STATE_HOME", QString::fromStdString(dir_.file("state")));
        return env;
    }

    const TempDir& dir() const { return dir_; }

private:
    std::string framesFile(int k) const { return dir_.file("frames" + std::to_string(k)); }

    TempDir dir_;
    std::map<int, std::unique_ptr<SimProcess>> cables_;
};

class Pellquin {
public:
    Pellquin(const CableRack& rack, const std::vector<std::string>& args) {
        QStringList list;
        for (const auto& a : args)
            list << QString::fromStdString(a);
        p_.setProcessEnvironment(rack.environment());
        p_.start(CORVANA_BUILD_BIN "/pellquin", list);
        started_ = p_.waitForStarted(5000);
    }
    ~Pellquin() {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished(5000);
        }
    }

    bool started() const { return started_; }
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

    // Reads until `done` holds (looked at every 50 ms at most); false when a minute passes first.
    bool await(const std::function<bool()>& done) {
        for (int i = 0; i < 1200 && !done(); ++i) {
            if (p_.state() == QProcess::NotRunning)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            else
                p_.waitForReadyRead(50);
            take();
        }
        take();
        return done();
    }
    // The interrupt a technician's Ctrl+C sends; the exit code, -1 when it does not end.
    int interrupt() {
        ::kill(static_cast<pid_t>(p_.processId()), SIGINT);
        if (!p_.waitForFinished(20000))
            return -1;
        take();
        return p_.exitStatus() == QProcess::NormalExit ? p_.exitCode() : -1;
    }

private:
    void take() {
        out_ += p_.readAllStandardOutput().toStdString();
        err_ += p_.readAllStandardError().toStdString();
    }

    QProcess p_;
    bool started_ = false;
    std::string out_, err_;
};

#endif

} // namespace corvana::test
