// win_eventlink_measure: the device link's waits on the serial device's WaitCommEvent branch
// (the one real Windows takes), through the scripted port driver, run by hand under wine:
//   1. from the driver announcing a reply's last byte to Empfangen returning true (median of
//      500 exchanges);
//   2. the CPU time of the UI thread during a 5-second unanswered wait.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "device/frames.h"
#include "device/remotelink.h"
#include "tests/win32/fakecommdriver.h"

#ifdef CORVANA_QT_MAIN
#include <QCoreApplication>
#endif

using namespace corvana;
using namespace corvana::device;
using Steady = std::chrono::steady_clock;

namespace {

double threadCpuMs() {
    FILETIME created, ended, kernel, user;
    ::GetThreadTimes(::GetCurrentThread(), &created, &ended, &kernel, &user);
    const auto ticks = [](const FILETIME& f) {
        return (static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;
}

} // namespace

int main(int argc, char** argv) {
#ifdef CORVANA_QT_MAIN
    QCoreApplication app(argc, argv);
#else
    (void)argc;
    (void)argv;
#endif
    test::FakeCommDriver driver;
    RemoteLink link;
    link.ComPort1.SetPort("COM7");
    link.ComPort1.Open();

    const std::string frame = DeviceTypeFrame("00");
    const std::string reply = PositiveReply('$');
    std::vector<double> samples;
    for (int i = 0; i < 500; ++i) {
        Steady::time_point last;
        std::thread remote([&] {
            while (driver.seen().written.size() < frame.size() * static_cast<size_t>(i + 1))
                std::this_thread::yield();
            driver.arrive(reply.substr(0, 4));
            last = Steady::now();
            driver.arrive(reply.substr(4));
        });
        link.Senden(frame);
        const bool ok = link.Empfangen(5, 5);
        const auto back = Steady::now();
        remote.join();
        if (!ok || link.RxBuffer != reply) {
            std::fprintf(stderr, "exchange %d failed\n", i);
            return 1;
        }
        samples.push_back(std::chrono::duration<double, std::milli>(back - last).count());
    }
    std::sort(samples.begin(), samples.end());
    std::printf("1. reply latency, last byte announced -> Empfangen true: median %.3f ms (p90 "
                "%.3f, max %.3f; %zu exchanges)   goal < 1 ms\n",
                samples[samples.size() / 2], samples[samples.size() * 9 / 10], samples.back(),
                samples.size());

    link.Senden(frame);
    const double cpu0 = threadCpuMs();
    const auto t0 = Steady::now();
    const bool answered = link.Empfangen(5, 4); // time-out value 4: ends after 5 s
    const double wall = std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
    const double cpu = threadCpuMs() - cpu0;
    std::printf("2. UI thread CPU during a %.3f s unanswered wait: %.3f ms = %.3f %% of the wall "
                "time%s   goal < 2 %%\n",
                wall / 1000.0, cpu, 100.0 * cpu / wall, answered ? " (it was answered!)" : "");
    // What the thread clock can tell apart: wine reads it from the kernel's per-thread ticks.
    const double spin0 = threadCpuMs();
    const auto s0 = Steady::now();
    while (Steady::now() - s0 < std::chrono::milliseconds(200)) {
    }
    std::printf("   (the thread clock counted %.3f ms for 200 ms of spinning)\n",
                threadCpuMs() - spin0);
    link.ComPort1.Close();
    return 0;
}
