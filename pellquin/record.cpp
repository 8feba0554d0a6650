// The run log of a command: what it printed goes into the log beside the exchange.
#include <streambuf>

#include "pellquin/commands.h"
#include "wizard/logic/recorded.h"

namespace corvana::cli {

// Passes everything on to `target` and tells the record each finished line. A carriage
// return starts the line afresh and terminal controls are left out, so a progress bar that
// redraws itself leaves only what it showed last.
class CommandRecord::Tee : public std::streambuf {
public:
    Tee(std::ostream& target, RunRecord& record) : target_(target), record_(record) {}
    ~Tee() override { finishLine(); }

    // Called at each '\n', by the destructor and by Ended, so a last line without a newline still
    // reaches the record; empty lines are never recorded.
    void finishLine() {
        if (!line_.empty())
            record_.Shown(line_);
        line_.clear();
    }

protected:
    // The path for single characters: each goes to the target and is scanned; eof is answered with
    // a non-eof value to report success.
    int overflow(int c) override {
        if (c == traits_type::eof())
            return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        target_.put(ch);
        take(ch);
        return c;
    }
    // The whole block goes to the target in one write, then every character is scanned as with
    // overflow.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        target_.write(s, n);
        for (std::streamsize i = 0; i < n; ++i)
            take(s[i]);
        return n;
    }
    // Flushing the command's stream flushes the target; it always reports success.
    int sync() override {
        target_.flush();
        return 0;
    }

private:
    // For "\x1b[K": ESC starts the control, '[' is skipped, and the letter 'K' ends it, so nothing
    // of it enters the line.
    void take(char ch) {
        if (inControl_) {
            // ESC [ parameters, ended by a letter
            if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))
                inControl_ = false;
            return;
        }
        if (ch == '\x1b')
            inControl_ = true;
        else if (ch == '\n')
            finishLine();
        else if (ch == '\r')
            line_.clear();
        else
            line_ += ch;
    }

    std::ostream& target_;
    RunRecord& record_;
    std::string line_;
    bool inControl_ = false;
};

// The command's Io keeps the caller's terminal, width, clock, interrupt and progress settings but
// writes through the two tees, so everything it prints lands in the record as well.
CommandRecord::CommandRecord(Io& io, const std::string& what, const std::string& order,
                             std::string okWord)
    : record_(what, order), outTee_(std::make_unique<Tee>(io.out, record_)),
      errTee_(std::make_unique<Tee>(io.err, record_)), out_(outTee_.get()),
      err_(errTee_.get()), io_{out_,     err_,           io.terminal,    io.columns,
                               io.clock, io.interrupted, io.stopsGently, io.progressTo},
      okWord_(std::move(okWord)) {}

CommandRecord::~CommandRecord() {
    out_.flush();
    err_.flush();
}

// Flushes and closes both pending lines before the result is written, so the record keeps what was
// shown ahead of its result; the exit code is returned unchanged.
int CommandRecord::Ended(int exit, const std::string& text, const RunResult* ran) {
    out_.flush();
    err_.flush();
    outTee_->finishLine();
    errTee_->finishLine();
    std::string word;
    switch (exit) {
    case kOk:
        word = okWord_;
        break;
    case kBadFile:
        word = "bad code file";
        break;
    case kNoHardware:
        word = "no hardware";
        break;
    case kWrongHardware:
        word = "wrong hardware";
        break;
    case kProtocol:
        word = "protocol failure";
        // A run that reached Programmed but has wrong blocks is recorded as a wrong block, one
        // with any other outcome by that outcome's word, and only without a result does "protocol
        // failure" stay.
        if (ran && ran->outcome == Outcome::Programmed && !ran->wrong.empty())
            word = OutcomeWord(Outcome::BlockWrong);
        else if (ran && ran->outcome != Outcome::Programmed)
            word = OutcomeWord(ran->outcome);
        break;
    case kNetwork:
        word = "network failure";
        break;
    case kVerifyFailed:
        word = "verify failed";
        break;
    case kInterrupted:
        word = "interrupted";
        break;
    // Codes not listed appear by number, such as "exit 7".
    default:
        word = "exit " + std::to_string(exit);
        break;
    }
    if (text.empty())
        record_.Result(word);
    else
        record_.Result(word, text);
    return exit;
}

} // namespace corvana::cli
