// `program --repeat --all-cables`: a bench loop on every attached cable at once, each on a thread
// of its own with its own port and device link; cables plugged in while it runs are taken,
// cables pulled end their loop.
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "device/bridgediscovery.h"
#include "pellquin/bench.h"
#include "pellquin/board.h"
#include "pellquin/command.h"
#include "platform/cp210x.h"
#include "wizard/logic/order.h"

namespace corvana::cli {
namespace {

using Clock = std::chrono::steady_clock;

// Cables are listed again this often; a new one gets its loop at once.
constexpr auto kPollEvery = std::chrono::seconds(1);
// How often the live lines are drawn again, and an interrupt is looked for.
constexpr auto kTick = std::chrono::milliseconds(100);

struct CableLoop {
    int port = 0;
    std::string serial;
    std::string label; // "COM2 0002"
    int row = 0;
    std::atomic<bool> gone{false};
    std::atomic<bool> done{false};
    std::unique_ptr<CableStreams> streams;
    std::unique_ptr<Io> io;
    BenchTally tally;
    std::thread thread;
    bool ended = false; // joined and told
};

class AllCables {
public:
    AllCables(Io& io, const ProgramJob& job, const std::string& codeFile,
              const ProgramOnce& programme)
        : io_(io), job_(job), codeFile_(codeFile), programme_(programme),
          board_(io.out, io.err, io.terminal, io.columns),
          type_(job.FB + " (" + DeviceTypeName(job.FB) + ")") {}

    ~AllCables() {
        // Only an exception of our own thread comes here with loops running: stop them all.
        for (auto& l : loops_) {
            l->gone = true;
            if (l->thread.joinable())
                l->thread.join();
        }
    }

    int run() {
        const auto start = Clock::now();
        say("bench mode for device type " + type_ +
            " on every attached CP210x cable: connect remote after remote; Ctrl+C ends it");
        while (!interrupted()) {
            const auto from = Clock::now();
            poll();
            reap();
            while (!interrupted() && Clock::now() - from < kPollEvery) {
                board_.refresh();
                std::this_thread::sleep_for(kTick);
            }
        }
        // Each loop stops after the block on its way, or when its probe ends.
        for (;;) {
            reap();
            bool running = false;
            for (const auto& l : loops_)
                running = running || !l->ended;
            if (!running)
                break;
            board_.refresh();
            std::this_thread::sleep_for(kTick / 2);
        }
        return summary(Clock::now() - start);
    }

private:
    bool interrupted() const { return io_.interrupted && io_.interrupted(); }

    void say(const std::string& text) { board_.print(false, "pellquin: " + text); }

    // Once per thing to tell, until it changes.
    void sayOnce(const std::string& key, const std::string& text) {
        if (told_.insert(key).second)
            say(text);
    }

    void poll() {
        std::set<std::pair<int, std::string>> listed;
        std::set<std::string> notes;
        for (const auto& cable : device::BridgeDiscovery::Cables()) {
            const std::string serial = cable.serial.empty() ? "(no serial)" : cable.serial;
            if (!cable.opened || !cable.idsRead) {
                notes.insert("unreadable " + cable.product);
                sayOnce("unreadable " + cable.product,
                        "a CP210x cable (" + cable.product + ") cannot be read: left out");
                continue;
            }
            if (cable.port < 1) {
                const std::string why =
                    cable.portError.empty() ? "no port recorded for it" : cable.portError;
                notes.insert("no port " + cable.keyPath);
                sayOnce("no port " + cable.keyPath,
                        "the cable " + serial + " has no port (" + why + "): left out");
                continue;
            }
            if (!listed.insert({cable.port, cable.serial}).second) {
                // Cables of the same serial share one key, so the lookup gives them one port.
                notes.insert("twin " + cable.keyPath);
                sayOnce("twin " + cable.keyPath,
                        "two cables have the serial " + serial + " and so one port, COM" +
                            std::to_string(cable.port) + ": only one of them is programmed");
                continue;
            }
            start(cable.port, cable.serial);
        }
        // What no longer holds may be told again.
        for (auto it = told_.begin(); it != told_.end();)
            it = notes.count(*it) || *it == "none" ? std::next(it) : told_.erase(it);
        for (auto& l : loops_)
            if (!l->ended && !listed.count({l->port, l->serial}))
                l->gone = true;
        bool any = false;
        for (const auto& l : loops_)
            any = any || !l->ended;
        if (any)
            told_.erase("none");
        else
            sayOnce("none", "waiting for a CP210x cable (" + platform::bridgeLookupNote() + ")");
    }

    void start(int port, const std::string& serial) {
        for (const auto& l : loops_)
            if (!l->ended && l->port == port)
                return; // its loop runs, or the cable before it on this port is still ending
        auto l = std::make_unique<CableLoop>();
        CableLoop& c = *l;
        c.port = port;
        c.serial = serial;
        c.label = comName(port) + " " + (serial.empty() ? "(no serial)" : serial);
        c.row = board_.addRow(c.label);
        c.streams = std::make_unique<CableStreams>(board_, c.row);
        c.io = std::make_unique<Io>(Io{c.streams->out(),
                                       c.streams->err(),
                                       false,
                                       io_.columns,
                                       io_.clock,
                                       io_.interrupted,
                                       {},
                                       {}});
        say(c.label + ": cable found; its bench loop starts");
        loops_.push_back(std::move(l));
        c.thread = std::thread([this, &c] { loop(c); });
    }

    void loop(CableLoop& c) {
        ProgramJob job = job_;
        job.port = c.port;
        job.cableLogged = true;
        BenchCable cable{[&c] { return c.gone.load(); }, &logsLock_, {}, c.port, c.serial};
        // Off a terminal the runs print their progress lines at each tenth, naming the cable.
        if (io_.terminal)
            cable.status = [this, &c](const std::string& text) { board_.setStatus(c.row, text); };
        try {
            c.tally = Bench(*c.io, job, codeFile_, programme_, std::move(cable)).loop();
        } catch (const std::exception& e) {
            c.streams->err() << "pellquin: " << e.what() << '\n' << std::flush;
        }
        c.done = true;
    }

    // Joins the loops that have ended; a pulled cable's loop is told in one line.
    void reap() {
        for (auto& l : loops_) {
            if (l->ended || !l->done)
                continue;
            l->thread.join();
            l->ended = true;
            board_.removeRow(l->row);
            if (!interrupted())
                say(l->label + ": cable gone, its loop ends: " + tallyText(l->tally));
        }
    }

    static std::string tallyText(const BenchTally& t) {
        return std::to_string(t.programmed) + " programmed, " + std::to_string(t.failed) +
               " failed, " + BenchDuration(t.time);
    }

    int summary(Clock::duration total) {
        BenchTally all;
        std::vector<std::string> half;
        for (const auto& l : loops_) {
            board_.print(true, "bench: " + l->label + ": " + tallyText(l->tally) +
                                   (l->gone ? " (cable pulled)" : ""));
            all.programmed += l->tally.programmed;
            all.failed += l->tally.failed;
            if (l->tally.failed > 0)
                all.lastFailure = l->tally.lastFailure;
            for (const auto& r : l->tally.halfWritten)
                half.push_back(r + " on " + l->label);
        }
        board_.print(true, "bench: " + std::to_string(all.programmed) + " programmed, " +
                               std::to_string(all.failed) + " failed, total time " +
                               BenchDuration(total) + ", " + std::to_string(loops_.size()) +
                               (loops_.size() == 1 ? " cable" : " cables"));
        for (const auto& r : half)
            board_.print(true, "bench: " + r + " left half-written: program it again");
        if (interrupted())
            return kInterrupted;
        return all.failed > 0 ? all.lastFailure : kOk;
    }

    Io& io_;
    const ProgramJob& job_;
    const std::string& codeFile_;
    const ProgramOnce& programme_;
    Board board_;
    const std::string type_;
    std::mutex logsLock_;
    std::vector<std::unique_ptr<CableLoop>> loops_;
    std::set<std::string> told_;
};

} // namespace

int RunAllCables(Io& io, const ProgramJob& job, const std::string& codeFile,
                 const ProgramOnce& programme) {
    // The whole bench stops by itself on the first interrupt, so that it can sum up.
    const GentleStop gentle(io);
    return AllCables(io, job, codeFile, programme).run();
}

} // namespace corvana::cli
