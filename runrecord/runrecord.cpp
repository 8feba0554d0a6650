#include "runrecord/runrecord.h"

#include <cstdio>
#include <filesystem>

#include "device/frames.h"

namespace corvana {
namespace {

std::string seconds(device::Millis span) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(span.count()) / 1000.0);
    return text;
}

} // namespace

RunRecord::RunRecord(const std::string& what, const std::string& order, const std::string& folder)
    : log_(order, folder) {
    Line("run", what);
}

void RunRecord::Line(const char* tag, const std::string& text) noexcept {
    try {
        log_.Line(tag, text);
    } catch (...) {
        // Out of memory for a log line: the run goes on without it.
    }
}

void RunRecord::Order(const OrderPieces& o) {
    // A piece the caller does not know (the command line has no designation) is left out.
    if (!o.number.empty())
        Line("order", "number " + o.number);
    if (!o.designation.empty())
        Line("order", "designation " + o.designation);
    Line("order", "device type " + o.deviceTypeCode + " " + o.deviceTypeName);
    if (!o.codeFile.empty())
        Line("order", "code file " + o.codeFile);
}

void RunRecord::Cable(int port, const std::string& serial) {
    Line("cable", "COM" + std::to_string(port) + ", serial " + (serial.empty() ? "?" : serial));
}

void RunRecord::Shown(const std::string& text) {
    lastShown_ = text;
    Line("shown", text);
}

void RunRecord::Result(const std::string& word) {
    Result(word, lastShown_);
}

void RunRecord::Result(const std::string& word, const std::string& text) {
    result_ = true;
    Line("result", text.empty() ? word : word + ": " + text);
}

void RunRecord::Report(const std::string& text) {
    Line("report", text);
}

void RunRecord::DiscoveryLine(const std::string& text) {
    Line("find", text);
}

void RunRecord::FrameSent(const std::string& frame) {
    Line("send", device::HexPairs(frame));
}

void RunRecord::WaitEnded(const device::WaitReport& w) {
    using End = device::WaitReport::End;
    const std::string awaited = std::to_string(w.length) + " bytes awaited, time-out " +
                                std::to_string(w.timeout) + ", " + seconds(w.elapsed);
    const std::string got = w.rx.empty() ? "nothing came" : "got " + device::HexPairs(w.rx);
    if (w.end == End::Received)
        Line("reply", device::HexPairs(w.rx) + "  (" + awaited + ")");
    else if (w.end == End::TimedOut)
        Line("wait", "no answer: " + awaited + "; " + got);
    else
        Line("wait", "port error: " + awaited + "; " + got);
}

std::string OrderNumberOfCodeFile(const std::string& path) {
    const std::string stem = std::filesystem::path(path).stem().string();
    const size_t cut = stem.find('_');
    if (cut != std::string::npos && cut + 1 < stem.size() &&
        stem.find_first_not_of("0123456789", cut + 1) == std::string::npos)
        return stem.substr(cut + 1);
    return stem;
}

} // namespace corvana
