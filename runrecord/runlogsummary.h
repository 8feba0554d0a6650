#pragma once
// A run log read back, as the list of runs shows it: the lines RunRecord writes, taken apart.

#include <optional>
#include <string>

#include "runrecord/runlog.h"

namespace corvana {

// What the list of runs shows of one log.
struct RunLogSummary {
    std::string path;
    std::string started;    // stamp of the first line, without milliseconds
    std::string what;       // the "run" line: what ran, and from where
    std::string order;      // the order number, or "" (a read-out)
    std::string deviceType; // "02 DVD", or ""
    std::string cable;      // "COM2 0002": the port and the cable's serial, "COM2" without one
    std::string outcome;    // the first "result" line's word(s) before ":"; "unfinished" without
    bool reported = false;  // a completion report went out afterwards
    std::optional<double> seconds; // first line to the first result line
};

RunLogSummary SummarizeRunLog(const std::string& path);

} // namespace corvana
