/*
 * Turns what a run reports into tagged lines of its RunLog: order, cable, loader result, shown
 * texts, result, device frames and waits, and FTP and HTTP traffic. Every line passes through
 * line(), which drops any exception so logging never stops a run. FTP passwords and the session
 * part of HTTP paths are masked here, on top of the RunLog's own secrets. The one-argument Result
 * reuses the text last passed to Shown.
 */
#include "runrecord/runrecord.h"

#include <cstdio>
#include <filesystem>

#include "device/frames.h"

namespace corvana {
namespace {

// Formats milliseconds as seconds with three decimals, so 1500 gives "1.500 s".
std::string seconds(device::Millis span) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(span.count()) / 1000.0);
    return text;
}

// The portal session travels in the path, between "(S(" and "))".
std::string withoutSession(std::string line) {
    const size_t open = line.find("(S(");
    if (open == std::string::npos)
        return line;
    const size_t from = open + 3;
    const size_t close = line.find("))", from);
    // Everything between "(S(" and the next "))" becomes "****", and without a closing "))" the
    // rest of the line goes: "/(S(abc))/x" gives "/(S(****))/x".
    line.replace(from, (close == std::string::npos ? line.size() : close) - from, "****");
    return line;
}

} // namespace

RunRecord::RunRecord(const std::string& what, const std::string& order, const std::string& folder)
    : log_(order, folder) {
    // The first line of every log names the run; the summary takes it as "what".
    line("run", what);
}

void RunRecord::line(const char* tag, const std::string& text) noexcept {
    // Any exception from writing is dropped, so a failing log line never ends the run.
    try {
        log_.Line(tag, text);
    } catch (...) {
        // Out of memory for a log line: the run goes on without it.
    }
}

void RunRecord::WatchFtp(net::FtpClient& client) {
    // The password becomes a secret before the observer is set, so every FTP line reported
    // afterwards has it masked.
    Secret(client.Password);
    client.SetObserver(this);
}

void RunRecord::Order(const OrderPieces& o) {
    // A piece the caller does not know (the command line has no designation) is left out.
    if (!o.number.empty())
        line("order", "number " + o.number);
    if (!o.designation.empty())
        line("order", "designation " + o.designation);
    // Written even when both pieces are empty; the summary reads whatever follows "device type ".
    line("order", "device type " + o.deviceTypeCode + " " + o.deviceTypeName);
    if (!o.codeFile.empty())
        line("order", "code file " + o.codeFile);
}

void RunRecord::Cable(int port, const std::string& serial) {
    line("cable", "COM" + std::to_string(port) + ", serial " + (serial.empty() ? "?" : serial));
}

void RunRecord::Loaded(const HexLoadResult& r, const MemoryImage& image) {
    std::string text = std::to_string(r.records) + " records, end address " + image.se_address2;
    text += ", image sum " + r.imageSum.value_or("none");
    if (r.errorLine > 0)
        text += "; stopped at line " + std::to_string(r.errorLine) + ": " + r.errorText;
    if (r.droppedBytes > 0)
        text += "; " + std::to_string(r.droppedBytes) + " data bytes above 7FFF";
    line("load", text);
}

void RunRecord::Shown(const std::string& text) {
    lastShown_ = text;
    line("shown", text);
}

void RunRecord::Result(const std::string& word) {
    Result(word, lastShown_);
}

void RunRecord::Result(const std::string& word, const std::string& text) {
    // Set by either form before the write, so HasResult is true even when the line itself was
    // dropped.
    result_ = true;
    // With no text the line is the word alone.
    line("result", text.empty() ? word : word + ": " + text);
}

void RunRecord::Report(const std::string& text) {
    line("report", text);
}

void RunRecord::HttpFailed(const std::string& error) {
    line("http<", "no response: " + error);
}

void RunRecord::ReadOutEnded(const info::ReadOutResult& r) {
    if (r.outcome == Outcome::Identified) {
        Result(OutcomeWord(r.outcome),
               (r.Designation.empty() ? std::string("(no designation)") : r.Designation) +
                   ", hardware version " + r.HardwareVersion);
    } else if (info::IsNoHardware(r.outcome)) {
        // The window swallows the port's error; support wants to know it.
        Result(OutcomeWord(r.outcome),
               OneLine(TextsOf(r.outcome).message) +
                   (r.outcome == Outcome::OpenFailed
                        ? " (COM" + std::to_string(r.port) + " cannot be opened: " + r.detail + ")"
                        : std::string()));
    } else if (r.outcome == Outcome::NoTypeAcknowledged) {
        Result(OutcomeWord(r.outcome),
               "every probe answered, none acknowledged; the fields stay empty");
    } else if (r.outcome == Outcome::ProbeUnanswered) {
        // probes - 1 names the last probe tried, so 3 probes give "probe 02".
        Result(OutcomeWord(r.outcome),
               "no answer to probe 0" + std::to_string(r.probes - 1) + "; the fields stay empty");
    }
}

void RunRecord::DiscoveryLine(const std::string& text) {
    line("find", text);
}

void RunRecord::FrameSent(const std::string& frame) {
    line("send", device::HexPairs(frame));
}

void RunRecord::WaitEnded(const device::WaitReport& w) {
    using End = device::WaitReport::End;
    const std::string awaited = std::to_string(w.length) + " bytes awaited, time-out " +
                                std::to_string(w.timeout) + ", " + seconds(w.elapsed);
    const std::string got = w.rx.empty() ? "nothing came" : "got " + device::HexPairs(w.rx);
    // Only a received reply goes under "reply"; time-outs and port errors go under "wait" with
    // whatever bytes did arrive.
    if (w.end == End::Received)
        line("reply", device::HexPairs(w.rx) + "  (" + awaited + ")");
    else if (w.end == End::TimedOut)
        line("wait", "no answer: " + awaited + "; " + got);
    else
        line("wait", "port error: " + awaited + "; " + got);
}

void RunRecord::FtpSent(const std::string& text) {
    // Whatever its argument, a PASS or pass command is written as "PASS ****".
    if (text.size() >= 4 && (text.compare(0, 4, "PASS") == 0 || text.compare(0, 4, "pass") == 0))
        line("ftp>", "PASS ****");
    else
        line("ftp>", text);
}

void RunRecord::FtpReceived(const std::string& text) {
    line("ftp<", text);
}

void RunRecord::HttpRequest(const std::string& host, const std::string& requestLine) {
    // The request line loses its session part before the host is appended.
    line("http>", withoutSession(requestLine) + "  (host " + host + ")");
}

void RunRecord::HttpStatus(const std::string& statusLine) {
    line("http<", statusLine);
}

std::string OrderNumberOfCodeFile(const std::string& path) {
    const std::string stem = std::filesystem::path(path).stem().string();
    const size_t cut = stem.find('_');
    // Only the first "_" counts: "PQD_12345" gives "12345", but "PQD_", "PQD_12a" and "A_B_12"
    // keep the whole stem.
    if (cut != std::string::npos && cut + 1 < stem.size() &&
        stem.find_first_not_of("0123456789", cut + 1) == std::string::npos)
        return stem.substr(cut + 1);
    return stem;
}

} // namespace corvana
