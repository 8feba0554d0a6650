/*
 * Gives each run its own log file and keeps the folder trimmed. The constructor picks a run number
 * one above the largest among the existing logs, then creates the file exclusively under a name
 * built from that number, a millisecond stamp and the order, retrying when the name is taken, and
 * finally prunes older logs. Line writes one stamped, tag-padded line with secrets masked and
 * control bytes escaped; after a failed write the descriptor is closed and every later line is
 * dropped. ParseRunLogLine and RunLogStampMillis read such lines back, and RunLogFiles lists the
 * logs newest first.
 */
#include "runrecord/runlog.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>
#include <tuple>

#include "platform/localtime.h"
#include "platform/statedir.h"
#include "platform/sysio.h"
#include "util/wholefile.h"

namespace corvana {
namespace {

namespace fs = std::filesystem;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The stamp is 19 characters, YYYYMMDD-HHMMSS-mmm, as fileStampOf writes it: dashes at offsets 8
// and 15, digits everywhere else.
bool isFileStamp(const std::string& name, size_t at) {
    if (name.size() < at + 19)
        return false;
    for (size_t i = 0; i < 19; ++i) {
        const bool dash = i == 8 || i == 15;
        if (dash ? name[at + i] != '-' : !isDigit(name[at + i]))
            return false;
    }
    return true;
}

// The largest run number the names hold (18 digits).
constexpr unsigned long long kLastRunNumber = 999999999999999999ULL;

// Where a log stands among the others. The run number orders them: a clock set back or ahead
// changes the stamps, never the order in which the runs were made.
struct LogKey {
    unsigned long long run = 0; // 0: a log from before the run numbers, older than all others
    std::string stamp;
    std::string name;
};

// Compares in descending order by run, then stamp, then name, so two runs that took the same
// number are ordered by their stamps.
bool newerFirst(const LogKey& a, const LogKey& b) {
    return std::tie(a.run, a.stamp, a.name) > std::tie(b.run, b.stamp, b.name);
}

// Ours: "NNNNNNNN_YYYYMMDD-HHMMSS-mmm_....log", or without the run number as the earlier
// versions named them. Other files in the folder are never touched.
std::optional<LogKey> logKey(const std::string& name) {
    // 25 is the shortest name: a 19-character stamp, '_', at least one character of order, and
    // ".log".
    if (name.size() < 25 || name.compare(name.size() - 4, 4, ".log") != 0)
        return std::nullopt;
    size_t digits = 0;
    while (digits < name.size() && isDigit(name[digits]))
        ++digits;
    LogKey key;
    size_t at = 0;
    // At most 18 digits, so stoull cannot overflow. A name from before the run numbers begins with
    // the stamp's 8 date digits and a '-', so it keeps run 0 and is checked for a stamp at offset
    // 0.
    if (digits >= 1 && digits <= 18 && name[digits] == '_') {
        key.run = std::stoull(name.substr(0, digits));
        at = digits + 1;
    }
    if (name.size() < at + 25 || !isFileStamp(name, at) || name[at + 19] != '_')
        return std::nullopt;
    key.stamp = name.substr(at, 19);
    key.name = name;
    return key;
}

// Our logs in `folder`, newest first.
std::vector<LogKey> logsIn(const std::string& folder) {
    std::vector<LogKey> keys;
    std::error_code ec;
    // An unreadable or missing folder ends the listing quietly, and the result is then empty or
    // partial.
    for (fs::directory_iterator it(Utf8Path(folder), ec), end; !ec && it != end; it.increment(ec)) {
        auto key = logKey(it->path().filename().string());
        if (key && it->is_regular_file(ec))
            keys.push_back(std::move(*key));
    }
    std::sort(keys.begin(), keys.end(), newerFirst);
    return keys;
}

// Keeps only ASCII letters, digits and '-', then cuts to 32 characters. For example "A/B 12"
// becomes "AB12", and an order with none of these becomes "none".
std::string orderPart(std::string_view order) {
    std::string part;
    for (const char c : order)
        if (isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-')
            part += c;
    if (part.size() > 32)
        part.resize(32);
    return part.empty() ? "none" : part;
}

struct Now {
    std::tm tm{};
    int millis = 0;
};

Now now() {
    using namespace std::chrono;
    const auto t = system_clock::now();
    Now n;
    // The milliseconds are taken from the same time point as the calendar fields, so the stamp
    // cannot mix two different moments.
    n.millis = static_cast<int>(duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000);
    platform::localCalendarTime(system_clock::to_time_t(t), n.tm);
    return n;
}

std::string stampOf(const Now& n) {
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", n.tm.tm_year + 1900,
                  n.tm.tm_mon + 1, n.tm.tm_mday, n.tm.tm_hour, n.tm.tm_min, n.tm.tm_sec, n.millis);
    return text;
}

std::string fileStampOf(const Now& n) {
    char text[96];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%03d", n.tm.tm_year + 1900,
                  n.tm.tm_mon + 1, n.tm.tm_mday, n.tm.tm_hour, n.tm.tm_min, n.tm.tm_sec, n.millis);
    return text;
}

// Trailing NULs are dropped, and each byte below 0x20 or equal to 0x7F becomes \xNN, so a newline
// in the text is written as \x0A and every entry stays on one line. Bytes of 0x80 and above pass
// through unchanged.
std::string printable(std::string_view text) {
    while (!text.empty() && text.back() == '\0')
        text.remove_suffix(1);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", u);
            out += esc;
        } else {
            out += c;
        }
    }
    return out;
}

// Removes the oldest logs beyond kKept, never `made` (the log just opened).
void prune(const std::string& folder, const std::string& made) {
    size_t others = 0;
    std::error_code ec;
    for (const auto& key : logsIn(folder)) {
        // The new log and the kKept - 1 newest of the others stay.
        if (key.name == made || ++others < static_cast<size_t>(RunLog::kKept))
            continue;
        fs::remove(Utf8Path(folder) / key.name, ec);
    }
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // The year is counted from March, which puts the leap day at its end. 146097 is the number of
    // days in a 400-year era, and 719468 moves the origin to the epoch. Tracing the epoch day:
    // y=1969, era=4, yoe=369, doy=306, doe=135080, and 584388+135080-719468=0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

} // namespace

// Returns empty when there is no state directory; the constructor then opens no file.
std::string RunLogFolder() {
    const std::string state = platform::userStateDirectory();
    if (state.empty())
        return {};
    return (Utf8Path(state) / "corvana" / "runs").string();
}

RunLog::RunLog(std::string_view order, const std::string& folder) {
    if (folder.empty() || !platform::makePrivateDirectory(folder))
        return;
    // The next run number; two runs that take the same one at once are told apart by time.
    unsigned long long run = 1;
    for (const auto& key : logsIn(folder))
        if (key.run < kLastRunNumber) // a planted number at the end is passed over, not overflowed
            run = std::max(run, key.run + 1);
    char number[32];
    // The number is padded to at least 8 digits and grows to as many as 18, which logKey still
    // accepts.
    std::snprintf(number, sizeof number, "%08llu_", run);
    std::string name;
    // EEXIST means another run holds the same number and millisecond. Sleeping 1 ms moves the
    // stamp on for the next attempt. Any other error, or 20 collisions in a row, leaves the run
    // without a log.
    for (int attempt = 0; attempt < 20; ++attempt) {
        name = number + fileStampOf(now()) + "_" + orderPart(order) + ".log";
        const std::string path = (Utf8Path(folder) / name).string();
        fd_ =
            platform::open(path.c_str(),
                           platform::kOpenWrite | platform::kOpenCreate | platform::kOpenExclusive |
                               platform::kOpenNoFollow | platform::kOpenCloseOnExec,
                           0600);
        if (fd_ >= 0) {
            path_ = path;
            break;
        }
        if (errno != EEXIST)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Pruning runs only after the new file exists, so its name can be excluded.
    if (fd_ >= 0)
        prune(folder, name);
}

RunLog::~RunLog() {
    if (fd_ >= 0)
        platform::close(fd_);
}

void RunLog::Secret(const std::string& text) {
    // Texts shorter than 4 characters are never masked, and a duplicate is stored only once.
    if (text.size() >= 4 && std::find(secrets_.begin(), secrets_.end(), text) == secrets_.end())
        secrets_.push_back(text);
}

void RunLog::Line(std::string_view tag, std::string_view text) {
    if (fd_ < 0)
        return;
    std::string body(text);
    // The search resumes just past the inserted "****", so the mask itself is never rescanned.
    // Masking works on the raw text, before printable escapes it.
    for (const auto& secret : secrets_)
        for (size_t at = body.find(secret); at != std::string::npos; at = body.find(secret, at + 4))
            body.replace(at, secret.size(), "****");
    // Layout: the stamp, a space, the tag padded to kTagWidth, a space, then the text.
    // ParseRunLogLine relies on exactly this layout.
    std::string line = stampOf(now()) + " " + std::string(tag);
    line.append(tag.size() < kTagWidth ? kTagWidth - tag.size() : 0, ' ');
    line += " " + printable(body) + "\n";
    if (!platform::writeAll(fd_, line.data(), line.size())) {
        // A log with a hole in it would mislead; what was written up to here stays.
        platform::close(fd_);
        fd_ = -1;
    }
}

bool ParseRunLogLine(const std::string& line, RunLogLine& out) {
    // "YYYY-MM-DD HH:MM:SS.mmm " then the tag.
    static const char* kShape = "dddd-dd-dd dd:dd:dd.ddd ";
    if (line.size() < 25)
        return false;
    for (size_t i = 0; kShape[i]; ++i)
        if (kShape[i] == 'd' ? !isDigit(line[i]) : line[i] != kShape[i])
            return false;
    out.stamp = line.substr(0, 23);
    const size_t tagEnd = line.find(' ', 24);
    out.tag = line.substr(24, tagEnd == std::string::npos ? std::string::npos : tagEnd - 24);
    // A tag longer than kTagWidth pushes the text further right, so the text's offset is taken
    // from the larger of the two. The text returned is still in its escaped form.
    const size_t textAt = 24 + std::max(out.tag.size(), RunLog::kTagWidth) + 1;
    out.text = textAt < line.size() ? line.substr(textAt) : std::string();
    return true;
}

std::optional<long long> RunLogStampMillis(const std::string& stamp) {
    int y, mo, d, h, mi, s, ms;
    // Only the month and day ranges are checked: a 31st in a short month rolls over into the next
    // month, and hours and minutes are not checked. The result is milliseconds from the epoch on
    // the stamp's own local clock, with no time zone applied.
    if (stamp.size() != 23 ||
        std::sscanf(stamp.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d", &y, &mo, &d, &h, &mi, &s, &ms) !=
            7 ||
        mo < 1 || mo > 12 || d < 1 || d > 31)
        return std::nullopt;
    const long long days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    return ((days * 24 + h) * 60 + mi) * 60000LL + s * 1000LL + ms;
}

// Full paths, in logsIn's newest-first order; an empty folder yields an empty list.
std::vector<std::string> RunLogFiles(const std::string& folder) {
    std::vector<std::string> paths;
    if (folder.empty())
        return paths;
    for (const auto& key : logsIn(folder))
        paths.push_back((Utf8Path(folder) / key.name).string());
    return paths;
}

} // namespace corvana
