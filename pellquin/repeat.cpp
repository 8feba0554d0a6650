// `program --repeat`: the service bench that programs remote after remote of one order type.
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "device/bridgediscovery.h"
#include "device/frames.h"
#include "device/remotelink.h"
#include "pellquin/bench.h"
#include "pellquin/command.h"
#include "platform/localtime.h"
#include "util/errors.h"
#include "wizard/logic/order.h"

namespace corvana::cli {
namespace {

using device::Millis;

std::string timeOfDay() {
    std::tm tm{};
    platform::localCalendarTime(std::time(nullptr), tm);
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::string withoutName(const std::string& line) {
    return line.rfind("pellquin: ", 0) == 0 ? line.substr(10) : line;
}

} // namespace

std::string BenchDuration(std::chrono::steady_clock::duration d) {
    const auto s = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(d).count());
    char text[80];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

std::string CableSerialOf(int port) {
    for (const auto& cable : device::BridgeDiscovery::Cables())
        if (cable.port == port && port >= 1)
            return cable.serial;
    return "";
}

Bench::Bench(Io& io, const ProgramJob& job, const std::string& codeFile,
             const ProgramOnce& programme, BenchCable cable)
    : io_(io), job_(job), codeFile_(codeFile), programme_(programme), cable_(std::move(cable)),
      clock_(io.clock ? *io.clock : device::systemClock()),
      type_(job.FB + " (" + DeviceTypeName(job.FB) + ")") {}

int Bench::run() {
    say("bench mode for device type " + type_ + ": connect remote after remote; Ctrl+C ends it");
    const BenchTally t = loop();
    io_.out << "bench: " << t.programmed << " programmed, " << t.failed << " failed, total time "
            << BenchDuration(t.time) << '\n';
    for (const auto& remote : t.halfWritten)
        io_.out << "bench: " << remote << " left half-written: program it again\n";
    io_.out << std::flush;
    if (interrupted())
        return kInterrupted;
    return t.failed > 0 ? t.lastFailure : kOk;
}

BenchTally Bench::loop() {
    const auto start = std::chrono::steady_clock::now();
    while (!stopped()) {
        if (!awaitRemote())
            break;
        const int exit = programmeOne();
        if (exit == kInterrupted || stopped())
            break;
        awaitDisconnect();
    }
    tally_.time = std::chrono::steady_clock::now() - start;
    return tally_;
}

void Bench::say(const std::string& text) {
    io_.err << "pellquin: " << text << '\n' << std::flush;
}

void Bench::status(const std::string& text) {
    if (cable_.status)
        cable_.status(text);
}

// Until `due` on the link's clock, the loop's end or an interrupt.
void Bench::pauseUntil(Millis due) {
    while (!stopped()) {
        const Millis now = clock_.now();
        if (now >= due)
            return;
        const Millis real = clock_.realDelay(due - now);
        std::this_thread::sleep_for(real < Millis(20) ? real : Millis(20));
    }
}

// The programming run's device-type check, with a wait of about a second (the time-out value
// 0 ends an unanswered wait once its seconds component passes 0). Quiet: no transcript, no
// log. `port` and `answer` tell what it met.
Bench::Probe Bench::probe(int& port, std::string& answer) {
    device::RemoteLink link(nullptr, nullptr, io_.clock);
    answer.clear();
    bool opened = false;
    try {
        port = job_.port >= 1 ? job_.port : link.FindBridgePort();
        if (port < 1)
            return Probe::None;
        link.ComPort1.SetPort("COM" + std::to_string(port));
        link.ComPort1.SetConnected(true);
        opened = true;
        link.Senden(device::DeviceTypeFrame(job_.FB));
        const bool answered = link.EmpfangenTest(device::frame::kReplyLength, 0);
        answer = link.RxBuffer;
        link.ComPort1.Close();
        if (!answered)
            return Probe::None;
        return answer == device::PositiveReply(device::frame::kDeviceType) ? Probe::Right
                                                                           : Probe::Wrong;
    } catch (const Exception&) {
        // A cable pulled during the check, a port that cannot be opened: nobody answers.
        try {
            link.ComPort1.Close();
        } catch (const Exception&) {
        }
        return opened ? Probe::None : Probe::NoPort;
    }
}

// Probes once a second until a remote of the type answers; says once what it meets
// meanwhile. False when the loop ends.
bool Bench::awaitRemote() {
    std::optional<Probe> told;
    int closedInARow = 0;
    for (;;) {
        const Millis from = clock_.now();
        int port = 0;
        std::string answer;
        Probe p = probe(port, answer);
        if (stopped())
            return false;
        if (p == Probe::Right)
            return true;
        // A cable's port that will not open is mostly a cable on its way out: the list will say
        // so within a second. One that stays is told.
        if (p == Probe::NoPort && cable_.port >= 1 && ++closedInARow < 3) {
            pauseUntil(from + Millis(1000));
            continue;
        }
        if (p != Probe::NoPort)
            closedInARow = 0;
        if (p == Probe::NoPort && cable_.port < 1)
            p = Probe::None;
        if (told != p) {
            told = p;
            if (p == Probe::None) {
                status("waiting for a remote of device type " + type_);
                say("waiting for a remote of device type " + type_ + " to answer" +
                    (job_.port >= 1 ? " on COM" + std::to_string(job_.port) : ""));
            } else if (p == Probe::NoPort) {
                status("COM" + std::to_string(port) + " cannot be opened");
                say("COM" + std::to_string(port) + " cannot be opened; trying again each second");
            } else {
                status("a remote of another device type answers");
                say("the remote on COM" + std::to_string(port) + " is not of device type " + type_ +
                    ": it answered " + device::HexPairs(answer) + "; waiting for one that is");
            }
        }
        pauseUntil(from + Millis(1000));
    }
}

// The same remote must not be taken for the next one: wait until nothing answers.
void Bench::awaitDisconnect() {
    bool told = false;
    for (;;) {
        const Millis from = clock_.now();
        int port = 0;
        std::string answer;
        const Probe p = probe(port, answer);
        if (p == Probe::None || p == Probe::NoPort || stopped())
            return;
        if (!told) {
            told = true;
            status("remote " + std::to_string(tally_.count) + " done: disconnect it");
            say("remote " + std::to_string(tally_.count) + " done: disconnect it to take the next");
        }
        pauseUntil(from + Millis(1000));
    }
}

int Bench::programmeOne() {
    const int count = ++tally_.count;
    std::ostringstream quiet; // the single run's result line; the bench prints its own
    Io remoteIo{quiet, io_.err, io_.terminal, io_.columns, io_.clock, io_.interrupted, {}, {}};
    const std::string what = "programming run, pellquin program --repeat" +
                             std::string(cable_.port < 1 ? "" : " --all-cables") + ", remote " +
                             std::to_string(count);
    std::unique_ptr<CommandRecord> logged;
    {
        std::unique_lock<std::mutex> lock;
        if (cable_.logsLock)
            lock = std::unique_lock(*cable_.logsLock);
        logged = std::make_unique<CommandRecord>(remoteIo, what, OrderNumberOfCodeFile(codeFile_),
                                                 "programmed");
    }
    if (cable_.port >= 1)
        logged->record().Cable(cable_.port, cable_.serial);
    const std::string head = "remote " + std::to_string(count) + ": ";
    status(head + "device-type check");
    if (cable_.status)
        logged->io().progressTo = [&](const std::string& figures) { status(head + figures); };
    RunResult ran;
    const auto began = std::chrono::steady_clock::now();
    int exit = kProtocol;
    try {
        exit = programme_(logged->io(), job_, logged->record(), ran);
    } catch (const std::exception& e) {
        logged->io().err << "pellquin: " << e.what() << '\n' << std::flush;
    }
    logged->Ended(exit, "", &ran);
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

    std::string result;
    if (exit == kOk) {
        ++tally_.programmed;
        result = job_.verify ? "programmed, verified " + *job_.verify : "programmed";
    } else {
        ++tally_.failed;
        tally_.lastFailure = exit;
        result = "failed: " + withoutName(logged->record().LastShown());
        // Part of the code went in: the remote must not leave the bench as if untouched.
        if (ran.sent > 0 && ran.sent < ran.blocks) {
            const std::string part = std::to_string(ran.sent) + "/" + std::to_string(ran.blocks);
            result += "; left half-written (" + part + " blocks)";
            tally_.halfWritten.push_back("remote " + std::to_string(count) + " (" + part +
                                         " blocks)");
        }
    }
    char line[96];
    std::snprintf(line, sizeof line, "%3d  %s  %3d/%d blocks  %6.1f s  ", count,
                  timeOfDay().c_str(), ran.sent, ran.blocks, secs);
    io_.out << line << result << '\n' << std::flush;
    return exit;
}

int RunBench(Io& io, const ProgramJob& job, const std::string& codeFile,
             const ProgramOnce& programme) {
    // The whole bench stops by itself on the first interrupt, so that it can sum up.
    const GentleStop gentle(io);
    return Bench(io, job, codeFile, programme).run();
}

} // namespace corvana::cli
