/*
 * Reads a run log back line by line and fills a RunLogSummary from the tags RunRecord writes.
 * Lines that ParseRunLogLine rejects are skipped. The first parsed line gives the start stamp. The
 * run, cable and result fields keep only their first matching line, while order lines overwrite
 * the number and the device type each time.
 */
#include "runrecord/runlogsummary.h"

#include <fstream>

#include "util/wholefile.h"

namespace corvana {

RunLogSummary SummarizeRunLog(const std::string& path) {
    RunLogSummary s;
    s.path = path;
    s.outcome = "unfinished";
    // A file that cannot be opened reads as empty: the summary keeps its path and "unfinished".
    std::ifstream in(Utf8Path(path), std::ios::binary);
    std::optional<long long> first;
    bool haveResult = false;
    // Without a "cable" line the lookup's own lines name it: "SN : 0001", then "ComPort:1".
    std::string lookedUpSerial;
    bool cableLine = false;
    for (std::string raw; std::getline(in, raw);) {
        RunLogLine l;
        if (!ParseRunLogLine(raw, l))
            continue;
        if (!first) {
            first = RunLogStampMillis(l.stamp);
            s.started = l.stamp.substr(0, 19);
        }
        if (l.tag == "run" && s.what.empty()) {
            s.what = l.text;
        } else if (l.tag == "order") {
            if (l.text.rfind("number ", 0) == 0)
                s.order = l.text.substr(7);
            else if (l.text.rfind("device type ", 0) == 0)
                s.deviceType = l.text.substr(12);
        } else if (l.tag == "cable" && !cableLine) {
            cableLine = true;
            const size_t comma = l.text.find(", serial ");
            s.cable = l.text.substr(0, comma);
            // ", serial " is 9 characters long. "COM2, serial 0002" gives "COM2 0002", and "COM2,
            // serial ?" (no serial known) gives just "COM2".
            if (comma != std::string::npos && l.text.substr(comma + 9) != "?")
                s.cable += " " + l.text.substr(comma + 9);
        } else if (l.tag == "find" && !cableLine) {
            // Find lines count only until a cable line is seen. "ComPort:-" or a bare "ComPort:"
            // names no port. Each later usable ComPort line replaces the cable and takes the
            // serial seen so far.
            if (l.text.rfind("SN : ", 0) == 0)
                lookedUpSerial = l.text.substr(5);
            else if (l.text.rfind("ComPort:", 0) == 0 && l.text.compare(8, 1, "-") != 0 &&
                     l.text.size() > 8)
                s.cable =
                    "COM" + l.text.substr(8) + (lookedUpSerial.empty() ? "" : " " + lookedUpSerial);
        } else if (l.tag == "result" && !haveResult) {
            haveResult = true;
            s.outcome = l.text.substr(0, l.text.find(':'));
            const auto at = RunLogStampMillis(l.stamp);
            // Seconds stay empty when either stamp does not convert; for example, 11:18:56.123 to
            // 11:19:01.623 gives 5.5.
            if (first && at)
                s.seconds = static_cast<double>(*at - *first) / 1000.0;
        } else if (l.tag == "report" && l.text.rfind("sent", 0) == 0) {
            s.reported = true;
        }
    }
    return s;
}

} // namespace corvana
