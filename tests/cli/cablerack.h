#pragma once
// A rack of simulated cables for the bench of several cables: one remotesim program per cable,
// each on a pseudo-terminal of its own, all published in one fake device tree (cable k is
// COMk, serial 000k, bus path 1-k), each recording the frames it receives; and the built
// pellquin run against them as a process whose lines are read as they come.

#include <QProcess>
#include <QStringList>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/scratchdir.h"
#include "tests/support/simprocess.h"
#include "util/wholefile.h"

namespace corvana::test {

class CableRack {
public:
    // Plugs cable `k` in: its simulator publishes the bridge; `options` go to remotesim.
    bool plug(int k, QStringList options = {}) {
        options << "--com" << QString::number(k) << "--serial" << QString::fromStdString(serial(k))
                << "--bus-path" << QString("1-%1").arg(k) << "--record"
                << QString::fromStdString(framesFile(k));
        cables_[k] = std::make_unique<SimProcess>(dir_.file("tree"),
                                                  dir_.file("env" + std::to_string(k)), options);
        return cables_[k]->started();
    }
    // A command of the simulator's channel ("vanish", "unplug", "type 01").
    bool command(int k, const std::string& line) { return cables_.at(k)->command(line); }

    static std::string serial(int k) { return "000" + std::to_string(k); }
    static std::string name(int k) { return "COM" + std::to_string(k) + " " + serial(k); }

    // Every frame cable `k` received, a line of hex pairs each.
    std::vector<std::string> frames(int k) const {
        std::vector<std::string> out;
        const std::string text = ReadWholeFile(framesFile(k));
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find('\n', at);
            out.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return out;
    }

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

// pellquin as a process, its standard output and error read as they come.
class Pellquin {
public:
    Pellquin(const QProcessEnvironment& env, const QStringList& args) {
        p_.setProcessEnvironment(env);
        p_.start(CORVANA_BUILD_BIN "/pellquin", args);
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

    // Reads until `done` holds; false when the process ends or a minute passes first.
    bool await(const std::function<bool()>& done) {
        for (int i = 0; i < 1200 && !done(); ++i) {
            if (p_.state() == QProcess::NotRunning)
                break;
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

} // namespace corvana::test
