// bench_allcables [--cables 1,2,4,8] [--unpaced]
//
// Runs the built `pellquin program FILE --type 00 --repeat --all-cables` as a process against N
// simulated remotes (in this process), each on a pseudo-terminal of its own published as cable
// COMk of one fake device tree, paced at 9600 baud, with a full image (448 blocks). For each N it
// prints the wall time from the start of pellquin until all N remotes are programmed, each
// remote's own time as its line gives it, and pellquin's CPU time (user + system) per remote as
// a share of one core; then how soon a cable plugged in while the bench runs is taken. The times
// of N cables are compared with the one remote alone of the same
// run of the benchmark (the goal for 4: within 3 %; CPU: under 1 % of a core per remote).

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tools/remotesim/remotesim.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

constexpr int kEnd = 0x7FFF; // 448 blocks from 1000

// A code file from 1000 to kEnd: 16-byte data records (type 20), the end record.
std::string codeFile() {
    std::string text;
    char line[64];
    for (int a = 0x1000; a < kEnd; a += 16) {
        unsigned sum = 16 + (a >> 8) + (a & 0xFF) + 0x20;
        std::snprintf(line, sizeof line, ":10%04X20", a);
        text += line;
        for (int i = 0; i < 16; ++i) {
            const int b = ((a + i) * 7) & 0xFF;
            sum += static_cast<unsigned>(b);
            std::snprintf(line, sizeof line, "%02X", b);
            text += line;
        }
        std::snprintf(line, sizeof line, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
        text += line;
    }
    return text + ":00000001FF\n";
}

struct Stage {
    int cables = 0;
    double wall = 0;                 // pellquin's start to the last remote's line
    std::vector<double> remoteTimes; // as the lines give them
    double cpu = 0;                  // pellquin's user + system seconds, whole run
    bool ok = false;
};

// N simulated cables in a fake tree of a scratch folder, and pellquin run against them.
class Rig {
public:
    explicit Rig(bool paced) : paced_(paced) {
        char tmpl[] = "/tmp/bench-allcables-XXXXXX";
        if (!::mkdtemp(tmpl))
            std::abort();
        dir_ = tmpl;
        std::ofstream(code()) << codeFile();
    }
    ~Rig() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        remotes_.clear();
        fs::remove_all(dir_);
    }

    std::string code() const { return dir_ + "/PQD_12345.hex"; }

    // Cable k: COMk, serial Bk.
    void plug(int k) {
        auto r = std::make_unique<corvana::sim::RemoteSimulator>();
        corvana::sim::Faults f;
        f.paced = paced_;
        r->setFaults(f);
        corvana::sim::FakeBridge b;
        b.busPath = "1-" + std::to_string(k);
        b.serial = "B" + std::to_string(k);
        b.ttyIndex = k - 1;
        r->publish(dir_ + "/tree", b);
        remotes_.push_back(std::move(r));
    }

    // Starts pellquin; its standard output and error come through one pipe.
    bool start() {
        const std::string tree = dir_ + "/tree";
        ::setenv("CORVANA_USB_DEVICES_ROOT", (tree + "/sys/bus/usb/devices").c_str(), 1);
        ::setenv("CORVANA_DEV_ROOT", (tree + "/dev").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir_ + "/state").c_str(), 1);
        int out[2];
        if (::pipe(out) != 0)
            return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_adddup2(&fa, out[1], 2);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        const std::string bin = CORVANA_BUILD_BIN "/pellquin";
        std::vector<std::string> args{bin,  "program",  code(),        "--type",
                                      "00", "--repeat", "--all-cables"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        began_ = Steady::now();
        const int rc = posix_spawn(&pid_, bin.c_str(), &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        fd_ = out[0];
        return rc == 0;
    }

    // Reads lines until `take` returns true for one (or the time is up); false then.
    template <class Take> bool until(Take take, std::chrono::seconds limit) {
        const auto end = Steady::now() + limit;
        for (;;) {
            size_t nl;
            while ((nl = text_.find('\n')) != std::string::npos) {
                const std::string line = text_.substr(0, nl);
                text_.erase(0, nl + 1);
                if (take(line))
                    return true;
            }
            if (Steady::now() >= end)
                return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0)
                continue;
            char buf[4096];
            const ssize_t got = ::read(fd_, buf, sizeof buf);
            if (got <= 0)
                return false;
            text_.append(buf, static_cast<size_t>(got));
        }
    }

    double since() const { return std::chrono::duration<double>(Steady::now() - began_).count(); }

    // Ctrl+C, and pellquin's CPU seconds (user + system) over its whole run.
    double interrupt() {
        ::kill(pid_, SIGINT);
        int status = 0;
        rusage ru{};
        ::wait4(pid_, &status, 0, &ru);
        pid_ = 0;
        ::close(fd_);
        return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
               static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
    }

private:
    bool paced_;
    std::string dir_;
    std::vector<std::unique_ptr<corvana::sim::RemoteSimulator>> remotes_;
    pid_t pid_ = 0;
    int fd_ = -1;
    std::string text_;
    Steady::time_point began_;
};

bool programmedLine(const std::string& line) {
    return line.size() > 11 && line.compare(line.size() - 11, 11, " programmed") == 0;
}

Stage runStage(int n, bool paced) {
    Stage st;
    st.cables = n;
    Rig rig(paced);
    for (int k = 1; k <= n; ++k)
        rig.plug(k);
    if (!rig.start())
        return st;
    int done = 0;
    st.ok = rig.until(
        [&](const std::string& line) {
            if (!programmedLine(line))
                return false;
            st.wall = rig.since();
            // "COMk Bk    1  hh:mm:ss  448/448 blocks    67.1 s  programmed"
            const size_t from = line.rfind("blocks");
            st.remoteTimes.push_back(std::atof(line.c_str() + from + 6));
            return ++done == n;
        },
        std::chrono::seconds(paced ? 300 : 60));
    st.cpu = rig.interrupt();
    return st;
}

// A fourth cable plugged in while three are on the bench: from its bridge appearing in the
// tree to its loop's first line, and to its remote's line.
std::pair<double, double> plugIn() {
    Rig rig(false);
    for (int k = 1; k <= 3; ++k)
        rig.plug(k);
    int done = 0;
    if (!rig.start() ||
        !rig.until([&](const std::string& l) { return programmedLine(l) && ++done == 3; },
                   std::chrono::seconds(30)))
        return {-1, -1};
    const auto plugged = Steady::now();
    rig.plug(4);
    double found = -1, programmed = -1;
    rig.until(
        [&](const std::string& l) {
            const double t = std::chrono::duration<double>(Steady::now() - plugged).count();
            if (l.find("COM4 B4: cable found") != std::string::npos)
                found = t;
            if (l.rfind("COM4 B4", 0) == 0 && programmedLine(l))
                programmed = t;
            return programmed >= 0;
        },
        std::chrono::seconds(30));
    rig.interrupt();
    return {found, programmed};
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> counts{1, 2, 4, 8};
    bool paced = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--unpaced")
            paced = false;
        else if (a == "--cables" && i + 1 < argc) {
            counts.clear();
            for (const char* p = argv[++i]; *p;) {
                counts.push_back(std::atoi(p));
                p = std::strchr(p, ',') ? std::strchr(p, ',') + 1 : p + std::strlen(p);
            }
        } else {
            std::fprintf(stderr, "usage: bench_allcables [--cables 1,2,4,8] [--unpaced]\n");
            return 1;
        }
    }
    std::printf("pellquin --all-cables, full image (448 blocks) per remote, %s\n",
                paced ? "paced at 9600 baud (line-time floor 66.733 s)" : "unpaced");
    std::printf("cables  all programmed  vs 1 alone  remote time min/max   CPU total  "
                "CPU per remote (%% of a core)\n");
    double alone = 0;
    bool allOk = true;
    for (const int n : counts) {
        const Stage st = runStage(n, paced);
        allOk = allOk && st.ok;
        if (!st.ok) {
            std::printf("%6d  failed: %zu of %d remotes programmed\n", n, st.remoteTimes.size(), n);
            continue;
        }
        if (alone == 0)
            alone = st.wall;
        const auto [lo, hi] = std::minmax_element(st.remoteTimes.begin(), st.remoteTimes.end());
        std::printf("%6d  %12.3f s  %+9.2f %%  %7.1f / %5.1f s  %7.3f s  %8.3f %%\n", n, st.wall,
                    (st.wall / alone - 1) * 100, *lo, *hi, st.cpu, st.cpu / n / st.wall * 100);
        std::fflush(stdout);
    }
    std::printf("a fourth cable plugged in while three run (unpaced, 5 times): taken after / "
                "its remote programmed after\n");
    for (int i = 0; i < 5; ++i) {
        const auto [found, programmed] = plugIn();
        allOk = allOk && found >= 0 && programmed >= 0;
        std::printf("  %.3f s / %.3f s\n", found, programmed);
        std::fflush(stdout);
    }
    return allOk ? 0 : 1;
}
