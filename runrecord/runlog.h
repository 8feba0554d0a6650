#pragma once
// The run log: one text file per programming run and per read-out, kept for support in
// <state>/corvana/runs (see platform/statedir.h), the newest 100 of them.
//
//   RunLog log("12345");                       // <run>_<time>_12345.log, 0600, folder 0700
//   log.Secret(sessionId);                     // never written, "****" in its place
//   log.Line("send", "02 24 30 32 03");        // "2026-12-10 11:18:56.123 send   02 24 ..."
//
// Every line goes to the file at once, in one write, so a crash or a pulled cable leaves
// everything up to that moment. Writing the log never changes the run: a log that cannot be
// created or written (no state folder, full disk, read-only folder) is dropped silently, and
// every later call does nothing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvana {

// <state directory>/corvana/runs; "" when there is no state directory.
std::string RunLogFolder();

class RunLog {
public:
    static constexpr int kKept = 100;
    // Width the tag is padded to; the text starts after it and one blank.
    static constexpr size_t kTagWidth = 6;

    // Opens a new log in `folder`, named after the next run number, the time and `order`
    // (letters, digits and "-" kept, the rest dropped; "none" when nothing is left), and removes
    // the oldest logs there beyond kKept, never the new one. Logs are ordered by run number, so
    // a clock set back or ahead loses no run. An empty `folder` opens nothing.
    explicit RunLog(std::string_view order, const std::string& folder = RunLogFolder());
    ~RunLog();
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

    // A text that must never reach the file, such as a session identifier: replaced by "****"
    // wherever it appears. Texts shorter than four characters are not taken, since they
    // would blot out ordinary words.
    void Secret(const std::string& text);
    // One line: local time with milliseconds, `tag` padded to kTagWidth, `text` with control
    // characters written as \xNN (trailing NUL bytes dropped).
    void Line(std::string_view tag, std::string_view text);

private:
    int fd_ = -1;
    std::string path_;
    std::vector<std::string> secrets_;
};

// One line of a log taken apart.
struct RunLogLine {
    std::string stamp; // "2026-12-10 11:18:56.123"
    std::string tag;
    std::string text;
};
// False for a line that does not begin with a time stamp.
bool ParseRunLogLine(const std::string& line, RunLogLine& out);
// Milliseconds from 1970 by the calendar of the stamp (its local time taken as given); none
// for a stamp that is not one.
std::optional<long long> RunLogStampMillis(const std::string& stamp);

// The logs in `folder`, newest first (by run number; logs named without one, by earlier
// versions, count as older than all others and go by their time).
std::vector<std::string> RunLogFiles(const std::string& folder = RunLogFolder());

} // namespace corvana
