#pragma once
// pellquin in-process against the simulated remote on its cable, as the tests of tests/cli
// run it.

#include <atomic>
#include <sstream>
#include <string>
#include <vector>

#include "device/waitclock.h"
#include "tests/cli/inprocess.h"
#include "tests/support/scratchdir.h"
#include "tests/support/simclock.h"
#include "tests/support/simfixture.h"

namespace corvana::test {

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

class CliTest : public SimTest {
protected:
    CliTest() { sim.setDeviceType("02"); }

    Ran run(const std::vector<std::string>& args) {
        return runPellquin(args, &clock, [this] { return interrupt.load(); });
    }

    // The cable's port, as pellquin names it.
    std::string com() const { return "COM" + std::to_string(portNumber()); }

    std::string file(const std::string& name, const std::string& content) {
        return files.write(name, content);
    }

    SimClock clock{[this] { return lineBusy(); }, 20}; // six seconds in 0.3 s when quiet
    std::atomic<bool> interrupt{false};
    TempDir files;
};

} // namespace corvana::test
