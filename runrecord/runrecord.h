#pragma once
// The run log of one programming run or read-out. It knows no kind of run: each tells it its
// own lines (RecordLines) as it goes, the device link through its observer, the FTP and HTTP
// dialogues through net/recorders.h, the loader and the programming run through
// wizard/logic/recorded.h, the read-out through info/readoutrecord.h. The windows and the
// command line add what only they know: the order, the texts the user was shown and how the
// run ended.
//
//   RunRecord record("programming run, wizard", RemoteNumber(url));
//   record.Secret(PortalSessionId(url));        // never written
//   record.WatchLink(Link);                     // discovery lines, frames, waits
//   net::FtpRecorder ftp(record);
//   ftp.Watch(session.Client);                  // commands (PASS masked) and replies
//   ...
//   record.Shown(MessageText(Outcome::BlockSilent));
//   record.Result(OutcomeWord(outcome));        // "result Fehler(2): Fehler(2)"
//   record.UnwatchLink(Link);                   // before the record goes
//
// Lines (tag, text): run, order, cable, ftp> / ftp<, load, find, send, reply / wait, http> / http<,
// shown, result, report. Frames and replies are written as hexadecimal byte pairs.
// Nothing here raises: a record whose log could not be opened watches and writes nothing.

#include <string>

#include "device/linkobserver.h"
#include "device/remotelink.h"
#include "runrecord/recordlines.h"
#include "runrecord/runlog.h"
#include "runrecord/runlogsummary.h"

namespace corvana {

// The pieces of an order a log names: never the portal session.
struct OrderPieces {
    std::string number;
    std::string designation;
    std::string deviceTypeCode;
    std::string deviceTypeName;
    std::string codeFile;
};

class RunRecord : public device::LinkObserver, public RecordLines {
public:
    // `what` goes into the first line ("programming run, wizard"); `order` names the file.
    RunRecord(const std::string& what, const std::string& order,
              const std::string& folder = RunLogFolder());
    RunRecord(const RunRecord&) = delete;
    RunRecord& operator=(const RunRecord&) = delete;

    RunLog& Log() { return log_; }
    bool IsOpen() const { return log_.IsOpen(); }
    void Secret(const std::string& text) override { log_.Secret(text); }
    void Line(const char* tag, const std::string& text) noexcept override;

    void WatchLink(device::RemoteLink& link) { link.SetObserver(this); }
    void UnwatchLink(device::RemoteLink& link) {
        if (link.Observer() == this)
            link.SetObserver(nullptr);
    }

    void Order(const OrderPieces& order);
    // The cable a run was given (the bench of several cables): its port and serial.
    void Cable(int port, const std::string& serial);
    // A text the user was shown: a message box, a page's two lines, a command line's message.
    void Shown(const std::string& text);
    // How the run ended, in a word or two (the list of runs shows it), with the text the user
    // was shown last; or with `text`.
    void Result(const std::string& word);
    void Result(const std::string& word, const std::string& text);
    bool HasResult() const { return result_; }
    const std::string& LastShown() const { return lastShown_; }
    // How a completion report ended: "sent: ..." or "failed: ...".
    void Report(const std::string& text);

    void DiscoveryLine(const std::string& line) override;
    void FrameSent(const std::string& frame) override;
    void WaitEnded(const device::WaitReport& report) override;

private:
    RunLog log_;
    std::string lastShown_;
    bool result_ = false;
};

// The order number in a code file's name, the digits after its prefix ("PQD_12345.hex" gives
// "12345"); otherwise the name without folder and extension.
std::string OrderNumberOfCodeFile(const std::string& path);

} // namespace corvana
