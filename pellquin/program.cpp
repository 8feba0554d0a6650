// `program`: the wizard's programming run from the command line, with the run log.
#include <filesystem>
#include <fstream>
#include <ostream>

#include "device/frames.h"
#include "device/remotelink.h"
#include "pellquin/args.h"
#include "pellquin/bench.h"
#include "pellquin/command.h"
#include "pellquin/commands.h"
#include "pellquin/outfile.h"
#include "pellquin/progress.h"
#include "runrecord/runrecord.h"
#include "wizard/logic/order.h"
#include "wizard/logic/programmingrun.h"
#include "wizard/logic/recorded.h"

namespace corvana::cli {
namespace {

// The run's effects on a terminal: the wizard's texts on stderr, the progress display.
class TerminalRunDisplay : public RunDisplay {
public:
    // Keeps references to io, progress and link, so it must not outlive them; programWithMemos
    // declares all three as locals before it.
    TerminalRunDisplay(Io& io, Progress& progress, const device::RemoteLink& link,
                       std::string deviceTypeName)
        : io_(io), progress_(progress), link_(link), name_(std::move(deviceTypeName)) {}

    // Both texts go to the progress display, the German one first.
    void HardwareFailure(bool wrongHardware) override {
        const FailureTexts t = HardwareFailureTexts(wrongHardware, name_);
        progress_.message(t.german);
        progress_.message(t.english);
    }
    // The block texts use block_, total_ and address_, which TransferStarted and BlockSending set
    // earlier in the run; a block message before them would show block 0 of 0. A wrong reply is
    // shown as the hex pairs of what the link last received.
    void Message(Outcome message) override {
        std::string why;
        if (message == Outcome::PrepareSilent)
            why = ": no answer to the prepare command";
        else if (message == Outcome::PrepareWrong)
            why = ": wrong answer to the prepare command: " + device::HexPairs(link_.RxBuffer);
        else if (message == Outcome::BlockSilent)
            why = ": no answer to block " + std::to_string(block_) + " of " +
                  std::to_string(total_) + " (" + address_ + "); the transfer ends";
        else if (message == Outcome::BlockWrong)
            why = ": wrong answer to block " + std::to_string(block_) + " of " +
                  std::to_string(total_) + " (" + address_ +
                  "): " + device::HexPairs(link_.RxBuffer) + "; the transfer goes on";
        progress_.message("pellquin: " + MessageText(message) + why);
    }
    // A missing `interrupted` callback counts as never interrupted.
    bool Abandoned() override { return io_.interrupted && io_.interrupted(); }
    void TransferStarted(int total) override {
        total_ = total;
        progress_.start(total);
    }
    void BlockSending(int index, int, const std::string& frame) override {
        block_ = index;
        // Keeps the four characters after the frame's first two as the block's address for the
        // block texts in Message.
        address_ = frame.substr(2, 4);
    }
    void BlockDone(int done, int) override { progress_.update(done); }
    void Finished() override { progress_.finish(); }

private:
    Io& io_;
    Progress& progress_;
    const device::RemoteLink& link_;
    std::string name_;
    int block_ = 0;
    int total_ = 0;
    std::string address_;
};

// Writes the transcript memos' lines to a file as they are added: into a new file beside
// the target, which takes the target's place when the run is over, however it ended.
class Trace {
public:
    // The trace's new file is created at once, before any line arrives, so a path that cannot be
    // written is found before the run starts.
    bool open(const std::string& path) { return out_.open(path); }
    // When the file is not open, the memo's onAdd is left as it was. The callback holds `this`, so
    // the Trace must outlive every addition to the memo.
    void attach(StringList& memo, const std::string& name) {
        if (!out_.isOpen())
            return;
        memo.onAdd = [this, name](const std::string& line) {
            // A failed write is not told here; ReplacingFile keeps the error, and the commit in
            // finish then fails.
            out_.write(name + ": " + line + '\n');
        };
    }
    // False (the error told) when the trace could not be completed.
    bool finish(Command& cmd, const std::string& path) {
        // With no trace open there is nothing to finish, and the result is true.
        if (!out_.isOpen() || out_.commit())
            return true;
        cmd.error(path + ": cannot be written: " + out_.error().message());
        return false;
    }
    const std::error_code& error() const { return out_.error(); }

private:
    ReplacingFile out_;
};

// Programs the loaded file into the remote; the exit code. `record` is told the run (may be
// nullptr), `ran` gets what the run found.
int programWithMemos(Io& io, const ProgramJob& job, const LoadedFile& file, RunRecord* record,
                     RunResult* ran, StringList& memo1, StringList& memo2) {
    const std::string& FB = job.FB;
    const int port = job.port;
    // Null when no --verify was given.
    const std::string* verify = job.verify ? &*job.verify : nullptr;
    Command cmd(io);

    device::RemoteLink link(&memo1, &memo2, io.clock);
    if (record)
        record->WatchLink(link);
    ProgrammingRun run(link, file.image, &memo1, &memo2);
    run.givenPort = port;
    // A given port skips the lookup and its lines: the log names the cable itself.
    if (record && port >= 1 && !job.cableLogged)
        record->Cable(port, CableSerialOf(port));
    Progress progress(io.err, io.terminal, io.columns);
    if (io.progressTo)
        progress.showTo(io.progressTo);
    TerminalRunDisplay display(io, progress, link, DeviceTypeName(FB));
    RunResult result;
    {
        // GentleStop covers only Programme. During the run, the first interrupt asks the run to
        // stop; outside this block, an interrupt ends the process at once.
        const GentleStop gentle(io);
        result = run.Programme(FB, display);
    }
    // Called here as well, so the display is finished whichever outcome the run ended with.
    progress.finish();
    // `ran` gets the result before the outcome is judged, so the caller sees it on every exit path
    // below.
    if (ran)
        *ran = result;

    // result.port is the port the run actually used, whether given or looked up.
    const std::string where = " on " + comName(result.port);
    // Only Programmed carries on below; every other outcome returns here with its own exit code.
    if (result.outcome == Outcome::Programmed) {
        // on to the wrong replies
    } else if (result.outcome == Outcome::OpenFailed || result.outcome == Outcome::PortFailed) {
        cmd.error(result.detail);
        return kNoHardware;
    } else if (result.outcome == Outcome::NotANumber) {
        // Only the port lookup converts here: the file's addresses were checked.
        cmd.error("the port lookup failed: " + result.detail);
        return kNoHardware;
    } else if (result.outcome == Outcome::NoBridge) {
        cmd.error("no CP210x cable found, or no port recorded for it");
        return kNoHardware;
    } else if (result.outcome == Outcome::NoAnswer) {
        cmd.error("no answer to the device-type check" + where);
        return kNoHardware;
    } else if (result.outcome == Outcome::WrongHardware) {
        cmd.error("the remote" + where + " is not of device type " + FB + ": it answered " +
                  device::HexPairs(link.RxBuffer));
        return kWrongHardware;
    } else if (result.outcome == Outcome::AddressError) {
        // AddressError returns kBadFile without printing an error line here.
        return kBadFile;
    } else if (result.outcome == Outcome::Abandoned) {
        cmd.error("interrupted after " + std::to_string(result.sent) + " of " +
                  std::to_string(result.blocks) + " blocks");
        return kInterrupted;
    } else {
        // Fehler(6), Fehler(7), Fehler(2): told by the display as they came
        return kProtocol;
    }
    // Even a complete transfer fails with kProtocol when any block was answered wrongly: wrong
    // blocks {3, 7} of 40 give "2 of 40 blocks answered wrongly (3, 7)".
    if (!result.wrong.empty()) {
        std::string list;
        for (const int b : result.wrong)
            list += (list.empty() ? "" : ", ") + std::to_string(b);
        cmd.error(std::to_string(result.wrong.size()) + " of " + std::to_string(result.blocks) +
                  " blocks answered wrongly (" + list + "): the remote may not hold the code");
        return kProtocol;
    }
    io.out << "programmed " << result.blocks << " blocks, " << file.image.se_Address1 << " to "
           << file.image.se_address2 << ", device type " << FB << " (" << DeviceTypeName(FB) << ")"
           << where << '\n';
    io.out << std::flush;

    // With no --verify the run ends here with kOk.
    if (!verify)
        return kOk;
    // The check reads out the port the run used, so it checks the same remote, and its exchange
    // goes into the same record.
    const ReadOutReport check = readOut(io, result.port, "--verify", record);
    if (check.exit != kOk)
        return check.exit;
    // The designation must equal the --verify text exactly.
    if (check.result.Designation != *verify) {
        cmd.error("--verify: the remote reports " + designationText(check.result) + " (" +
                  check.result.HardwareVersion + "), not " + *verify);
        return kVerifyFailed;
    }
    io.out << "verified " << check.result.Designation << " (" << check.result.HardwareVersion
           << ")\n"
           << std::flush;
    return kOk;
}

// Opens the trace before programming, so an unwritable trace path fails with kBadFile before the
// remote is touched.
int programLoaded(Io& io, const ProgramJob& job, const LoadedFile& file, RunRecord* record,
                  RunResult* ran) {
    Command cmd(io);
    // Declared before the memos so it is destroyed after them, since their onAdd callbacks point
    // at it.
    Trace trace;
    StringList memo1, memo2;
    if (job.trace) {
        if (!trace.open(*job.trace)) {
            cmd.error(*job.trace + ": cannot be written: " + trace.error().message());
            return kBadFile;
        }
        trace.attach(memo1, "Memo1");
        trace.attach(memo2, "Memo2");
    }
    const int exit = programWithMemos(io, job, file, record, ran, memo1, memo2);
    // A trace that cannot be completed turns only a success into kBadFile; a failed run keeps its
    // own exit code.
    if (job.trace && !trace.finish(cmd, *job.trace) && exit == kOk)
        return kBadFile;
    return exit;
}

// The order number comes from the code file's path, while codeFile gets only the file's name,
// without its directory.
OrderPieces orderOfFile(const std::string& path, const std::string& FB) {
    OrderPieces o;
    o.number = OrderNumberOfCodeFile(path);
    o.deviceTypeCode = FB;
    o.deviceTypeName = DeviceTypeName(FB);
    o.codeFile = std::filesystem::path(path).filename().string();
    return o;
}

} // namespace

// Every usage error is thrown before any file is loaded or any cable is touched.
int runProgram(Io& io, const Args& a) {
    if (a.positional.size() != 1)
        throw UsageError("program wants one FILE");
    const std::string* typeText = a.get("--type");
    if (!typeText)
        throw UsageError("program needs --type CODE");
    ProgramJob job;
    job.FB = parseType(*typeText);
    job.port = a.has("--port") ? parsePort(*a.get("--port")) : 0;
    if (const auto* v = a.get("--verify"))
        job.verify = *v;
    if (const auto* t = a.get("--trace"))
        job.trace = *t;
    const std::string& path = a.positional[0];

    // --all-cables is checked first, so its misuse gets its own message even when --repeat is
    // missing.
    if (a.has("--all-cables")) {
        if (!a.has("--repeat"))
            throw UsageError("--all-cables goes with --repeat: a bench loop on every cable");
        if (a.has("--port"))
            throw UsageError("--all-cables takes every attached cable; --port names one");
    }
    if (a.has("--repeat")) {
        if (job.trace)
            throw UsageError("--trace does not go with --repeat: each remote's run log holds "
                             "its exchange");
        Command cmd(io);
        LoadedFile file;
        // In bench mode the file is loaded and checked once, before any loop, and each run
        // programs that same loaded file.
        if (!cmd.load(path, file) || !cmd.programmable(path, file))
            return kBadFile;
        // Captures path and file by reference; both stay alive because RunAllCables and RunBench
        // return before this function does. Each call records the order with its loop's own type
        // code, records the load result, then programs.
        const ProgramOnce programme = [&](Io& remoteIo, const ProgramJob& cableJob,
                                          RunRecord& record, RunResult& ran) {
            record.Order(orderOfFile(path, cableJob.FB));
            RecordLoaded(record, file.result, file.image);
            return programLoaded(remoteIo, cableJob, file, &record, &ran);
        };
        if (a.has("--all-cables"))
            return RunAllCables(io, job, path, programme);
        return RunBench(io, job, path, programme);
    }

    // The run log opens before loading, so a file that fails to load is logged too. RecordLoaded
    // is told the load result whether the load succeeded or not.
    CommandRecord logged(io, "programming run, pellquin program", OrderNumberOfCodeFile(path),
                         "programmed");
    logged.record().Order(orderOfFile(path, job.FB));
    Command cmd(logged.io());
    LoadedFile file;
    const bool loaded = cmd.load(path, file);
    RecordLoaded(logged.record(), file.result, file.image);
    if (!loaded || !cmd.programmable(path, file))
        return logged.Ended(kBadFile);
    RunResult ran;
    const int exit = programLoaded(logged.io(), job, file, &logged.record(), &ran);
    // Ended gets the run's result, so the log's result line can name a protocol failure more
    // closely.
    return logged.Ended(exit, "", &ran);
}

} // namespace corvana::cli
