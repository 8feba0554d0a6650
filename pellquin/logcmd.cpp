// `pellquin log`: the run logs the windows and the command line leave, listed, shown, exported.
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "pellquin/args.h"
#include "pellquin/commands.h"
#include "pellquin/outfile.h"
#include "platform/localtime.h"
#include "platform/versioninfo.h"
#include "runrecord/runlog.h"
#include "util/version.h"
#include "util/wholefile.h"

namespace corvana::cli {
namespace {

// Accepts one to six digits only, so std::stoi can neither overflow nor throw. "0", "000" and any
// text with a sign, space or letter give 0, and so the usage error.
int parseNumber(const std::string& text) {
    const bool digits = !text.empty() && text.size() <= 6 &&
                        text.find_first_not_of("0123456789") == std::string::npos;
    const int n = digits ? std::stoi(text) : 0;
    if (n < 1)
        throw UsageError("log wants a run number N from 1 (the last run), not '" + text + "'");
    return n;
}

// Pads `text` to exactly `width` columns. A longer text is cut to width - 1 characters and ends in
// "~": "abcdefgh" in width 6 gives "abcde~".
std::string cell(std::string text, size_t width) {
    if (text.size() > width)
        text = text.substr(0, width - 1) + "~";
    text.append(width - text.size(), ' ');
    return text;
}

// "programming run, wizard" gives "wizard".
std::string from(const std::string& what) {
    // Only the first ", " counts, so "a, b, c" gives "b, c"; a text without one is returned whole.
    const size_t comma = what.find(", ");
    return comma == std::string::npos ? what : what.substr(comma + 2);
}

// Numbers the runs from 1 in the order of `files`, the same order runLog indexes with N, so a
// number in the list is the N that `log N` shows. Each row is the summary of one file.
void list(Io& io, const std::vector<std::string>& files) {
    io.out << "  N  time                 order   device type  cable           outcome       "
              "            duration  from\n";
    int n = 0;
    for (const auto& path : files) {
        const RunLogSummary s = SummarizeRunLog(path);
        std::string outcome = s.outcome;
        if (s.reported)
            outcome += ", reported";
        // Stays empty when the summary has no duration, so that cell is blank.
        char secs[24] = "";
        if (s.seconds)
            std::snprintf(secs, sizeof secs, "%.1f s", *s.seconds);
        char number[16];
        std::snprintf(number, sizeof number, "%3d", ++n);
        io.out << number << "  " << cell(s.started.empty() ? "?" : s.started, 19) << "  "
               << cell(s.order.empty() ? "-" : s.order, 6) << "  "
               << cell(s.deviceType.empty() ? "-" : s.deviceType, 11) << "  "
               << cell(s.cable.empty() ? "-" : s.cable, 14) << "  " << cell(outcome, 24) << "  "
               << cell(secs, 8) << "  " << from(s.what) << '\n';
    }
    io.out << std::flush;
}

// Local time as "YYYY-MM-DD HH:MM:SS". std::tm counts years from 1900 and months from 0, hence the
// two corrections.
std::string now() {
    std::tm tm{};
    platform::localCalendarTime(std::time(nullptr), tm);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

} // namespace

int runLog(Io& io, const Args& a) {
    const std::vector<std::string>& positional = a.positional;
    const std::string* exportPath = a.get("--export");
    if (positional.size() > 1)
        throw UsageError("log takes one run number N at most");
    // With no N, run 1 (the last) is the one that --export takes.
    const int n = positional.empty() ? 1 : parseNumber(positional[0]);
    const std::string folder = RunLogFolder();
    const std::vector<std::string> files = RunLogFiles(folder);
    const auto error = [&](const std::string& text) {
        io.err << "pellquin: " << text << '\n' << std::flush;
        return kBadFile;
    };
    // An empty log is no error for the bare listing, but it is one when a run was asked for by
    // number or for export.
    if (files.empty()) {
        if (positional.empty() && !exportPath) {
            io.out << "no runs logged yet (" << (folder.empty() ? "no state folder" : folder)
                   << ")\n"
                   << std::flush;
            return kOk;
        }
        return error("no runs logged yet (" + (folder.empty() ? "no state folder" : folder) + ")");
    }
    if (positional.empty() && !exportPath) {
        list(io, files);
        return kOk;
    }
    // parseNumber makes n at least 1, so once this check passes, n - 1 below is a valid index.
    if (static_cast<size_t>(n) > files.size())
        return error("there is no run " + std::to_string(n) + ": the log holds " +
                     std::to_string(files.size()) + " (1 is the last)");
    const std::string& path = files[static_cast<size_t>(n) - 1];
    const std::string content = ReadWholeFile(path);
    if (!exportPath) {
        io.out << content << std::flush;
        return kOk;
    }

    // The export puts a header before the log's content, which is copied unchanged. The header
    // names the log file, the time of export and the program's version.
    std::ostringstream text;
    text << "Corvana Pellquin run log " << std::filesystem::path(path).filename().string()
         << "\nexported " << now() << " by pellquin "
         << GetFileVersionString(platform::runningExecutablePath())
         << "\nIt holds no passcode, no login address and no portal session.\n\n"
         << content;
    if (*exportPath == "-") {
        io.out << text.str() << std::flush;
        return kOk;
    }
    // The log is the user's own (0600); its copy stays so, and a link at the target is
    // replaced, not followed.
    ReplacingFile out;
    // The first step that fails stops the chain; out.error() then holds that step's error, and the
    // destructor removes the partial file.
    if (!out.open(*exportPath) || !out.write(text.str()) || !out.commit())
        return error(*exportPath + ": cannot be written: " + out.error().message());
    io.out << "run " << n << " (" << std::filesystem::path(path).filename().string() << ") into "
           << *exportPath << '\n'
           << std::flush;
    return kOk;
}

} // namespace corvana::cli
