#pragma once
// The service bench of `program --repeat`: one loop that waits for a remote of the order's type,
// programs it, prints its line and waits for it to be disconnected. `--repeat` runs one such
// loop on the looked-up cable; `--all-cables` runs one on every attached cable, each on a thread
// of its own with its own port (allcables.cpp).
//
//   Bench bench(cableIo, job, codeFile, programme, {gone, &logsLock, status, 2, "0002"});
//   const BenchTally tally = bench.loop(); // until interrupted or the cable is gone

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "device/waitclock.h"
#include "pellquin/commands.h"

namespace corvana::cli {

// What one loop did.
struct BenchTally {
    int count = 0; // remotes taken
    int programmed = 0;
    int failed = 0;
    int lastFailure = kOk;
    // "remote 3 (57/448 blocks)": remotes a failure left with part of the code only.
    std::vector<std::string> halfWritten;
    std::chrono::steady_clock::duration time{};
};

struct BenchCable {
    // True once the cable has left the list: the loop ends at its next wait; a run on its way
    // ends by itself (a pulled cable fails its port).
    std::function<bool()> gone;
    // Taken while a remote's run log is made, so that loops beside each other number their
    // logs one after the other; nullptr for none.
    std::mutex* logsLock = nullptr;
    // Told what the loop is doing, for the cable's live line.
    std::function<void(const std::string&)> status;
    // The cable of one loop among several, for the run logs; 0: the single cable's loop.
    int port = 0;
    std::string serial;
};

class Bench {
public:
    Bench(Io& io, const ProgramJob& job, const std::string& codeFile, const ProgramOnce& programme,
          BenchCable cable = {});

    // `program --repeat`: header, loop, summary; the exit code.
    int run();
    // Remote after remote until interrupted or the cable is gone.
    BenchTally loop();

    bool interrupted() const { return io_.interrupted && io_.interrupted(); }
    bool gone() const { return cable_.gone && cable_.gone(); }

private:
    enum class Probe { None, NoPort, Wrong, Right };

    bool stopped() const { return interrupted() || gone(); }
    void say(const std::string& text);
    void status(const std::string& text);
    void pauseUntil(device::Millis due);
    Probe probe(int& port, std::string& answer);
    bool awaitRemote();
    void awaitDisconnect();
    int programmeOne();

    Io& io_;
    ProgramJob job_;
    const std::string& codeFile_;
    const ProgramOnce& programme_;
    BenchCable cable_;
    device::Clock& clock_;
    const std::string type_;
    BenchTally tally_;
};

// The serial of the attached cable whose port is `port`, or "" when none lists it.
std::string CableSerialOf(int port);

// "0:01:07" for a bench's times.
std::string BenchDuration(std::chrono::steady_clock::duration d);

// `program --repeat --all-cables`: a bench loop on every attached cable; the exit code.
int RunAllCables(Io& io, const ProgramJob& job, const std::string& codeFile,
                 const ProgramOnce& programme);

} // namespace corvana::cli
