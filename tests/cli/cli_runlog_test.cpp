// The run log of pellquin's runs, in-process against the simulated remote: what a log holds,
// that it is there up to the moment a run is cut, that a log that cannot be written changes
// nothing, and the `log` command that lists, shows and exports the logs.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "device/waitclock.h"
#include "pellquin/cli.h"
#include "tests/cli/codefile.h"
#include "tests/cli/inprocess.h"
#include "tests/support/platforms.h"
#include "tests/support/runlogs.h"
#include "tests/support/simclock.h"
#include "tests/support/simfixture.h"

using namespace corvana;
using namespace corvana::test;
namespace fs = std::filesystem;

namespace {

// Runs pellquin in-process on a simulated clock. The simulated remote answers as device type 02.
// Code files go in a scratch folder, and StateFolder gives the logs back for inspection, with
// logs() and newest().
class RunLogTest : public SimTest {
protected:
    RunLogTest() { sim.setDeviceType("02"); }

    Ran run(const std::vector<std::string>& args) { return runPellquin(args, &clock); }

    // The clock is given lineBusy, so it knows when the simulated line is in use.
    SimClock clock{[this] { return lineBusy(); }, 20}; // six seconds in 0.3 s when quiet
    TempDir files;
    StateFolder state;
    // The file name carries the number 12345. The log's order lines and the _12345 suffix of the
    // log file name both show it. 0x1000 to 0x10BF is 192 bytes, which makes three 64-byte blocks.
    const std::string code = files.write("PQD_12345.hex", codeFile(0x10BF)); // three blocks
};

// Masks with perms::mask, so only the permission bits are compared and the file-type bits are
// dropped. A file with rw for its owner only yields 0600.
int modeOf(const std::string& path) {
    return static_cast<int>(fs::status(path).permissions() & fs::perms::mask);
}

TEST_F(RunLogTest, GoodRunHoldsExactlyTheFramesTheRemoteRecorded) {
    const Ran r = run({"program", code, "--type", "02", "--verify", "QYX85123-PQ"});
    ASSERT_EQ(r.code, cli::kOk) << r.err;
    ASSERT_EQ(state.logs().size(), 1u);
    const LoggedRun log = state.newest();
    // Every frame the remote received is in the log in the same order, and there are no extra
    // sends.
    EXPECT_EQ(log.sent(), sim.frames()); // check, prepare, blocks, read-out and probes
    // One reply entry per frame sent. Each entry records what came back with the number of bytes
    // awaited and the time-out.
    EXPECT_EQ(log.texts("reply").size(), sim.frames().size());
    EXPECT_EQ(log.texts("reply")[0].rfind("02 24 06 00 03  (5 bytes awaited, time-out 5, ", 0), 0u);
    EXPECT_EQ(log.texts("order"), (std::vector<std::string>{"number 12345", "device type 02 DVD",
                                                            "code file PQD_12345.hex"}));
    // 192 bytes in 16-byte records is 12 data records, plus the end record, which gives 13.
    EXPECT_EQ(log.texts("load")[0].rfind("13 records, end address 10BF, image sum ", 0), 0u);
    const auto find = log.texts("find");
    // The lookup's diagnostics are logged under "find", including the port it chose.
    EXPECT_NE(std::find(find.begin(), find.end(), "ComPort:" + std::to_string(portNumber())),
              find.end());
    EXPECT_EQ(log.lines.front().tag, "run");
    EXPECT_EQ(log.lines.back().tag, "result");
    EXPECT_EQ(log.lines.back().text, "programmed: verified QYX85123-PQ (DVD1)");
    // POSIX modes are only checked on Linux: the log file is the owner's alone (0600) and so is
    // its folder (0700).
    if (kOnLinux) { // on Windows the folder's access list is the user's (see the win32 tests)
        EXPECT_EQ(modeOf(log.path), 0600);
        EXPECT_EQ(modeOf(RunLogFolder()), 0700);
    }

    // A second run, so the listing has a header and two rows. Rows are numbered newest first, so
    // row 1 is this info run and row 2 is the program run.
    ASSERT_EQ(run({"info"}).code, cli::kOk);
    const Ran list = run({"log"});
    EXPECT_EQ(list.code, cli::kOk);
    std::istringstream rows(list.out);
    std::vector<std::string> lines;
    for (std::string l; std::getline(rows, l);)
        lines.push_back(l);
    ASSERT_EQ(lines.size(), 3u) << list.out;
    EXPECT_EQ(lines[1].substr(0, 3), "  1");
    EXPECT_NE(lines[1].find("identified"), std::string::npos) << lines[1];
    for (const char* column : {"12345", "02 DVD", "programmed", "pellquin program"})
        EXPECT_NE(lines[2].find(column), std::string::npos) << column << ": " << lines[2];

    // log N prints the stored text of run N unchanged.
    EXPECT_EQ(run({"log", "2"}).out, log.text);
    const std::string mail = files.file("mail.txt");
    // The export puts a title line in front, and the log text follows it unchanged at the end.
    ASSERT_EQ(run({"log", "2", "--export", mail}).code, cli::kOk);
    const std::string exported = ReadRunLog(mail).text;
    EXPECT_EQ(exported.rfind("Corvana Pellquin run log ", 0), 0u);
    EXPECT_EQ(exported.substr(exported.size() - log.text.size()), log.text);

    // Only two runs exist, so run 3 is a file error (kBadFile) and not a usage error.
    const Ran none = run({"log", "3"});
    EXPECT_EQ(none.code, cli::kBadFile);
    EXPECT_NE(none.err.find("there is no run 3"), std::string::npos) << none.err;
}

// Each line is in the file once written: a run cut by a vanished remote leaves everything up
// to the last frame that went out, and then how it ended.
TEST_F(RunLogTest, RunCutByAVanishedRemoteEndsWithTheLastFrameSent) {
    // The frame listener must read the log file while the run is still going, which it cannot do
    // from another process.
    if (kOnWindows)
        GTEST_SKIP() << "a listener on every frame runs on the simulator's thread, which is in "
                        "another process here";
    sim::Faults f;
    // Frames count from 1: the check, the prepare, then block 1 and block 2. The remote is gone
    // when frame 4 arrives.
    f.vanishAt = 4; // the second block
    sim.setFaults(f);
    std::vector<std::string> loggedAtFrame3;
    // Taken while the run is still in progress, this snapshot shows the log already holds earlier
    // frames before the run ends.
    sim.setFrameListener([&](const sim::FrameRecord&) {
        if (sim.frameCount() == 3)
            loggedAtFrame3 = state.newest().sent();
    });
    const Ran r = run({"program", code, "--type", "02"});
    sim.setFrameListener(nullptr);
    EXPECT_NE(r.code, cli::kOk);
    ASSERT_EQ(sim.frames().size(), 4u);
    // At least the check and the prepare frame are in the file by then, and the second entry is
    // the prepare frame exactly as the remote got it.
    ASSERT_GE(loggedAtFrame3.size(), 2u);
    EXPECT_EQ(loggedAtFrame3[1], sim.frames()[1]);

    const LoggedRun log = state.newest();
    EXPECT_EQ(log.sent(), sim.frames());
    // Finds the last send line. Nothing after it may be a reply, because the vanished remote
    // answered nothing.
    size_t lastSend = 0;
    for (size_t i = 0; i < log.lines.size(); ++i)
        if (log.lines[i].tag == "send")
            lastSend = i;
    for (size_t i = lastSend + 1; i < log.lines.size(); ++i)
        EXPECT_NE(log.lines[i].tag, "reply") << log.lines[i].text;
    EXPECT_EQ(log.lines.back().tag, "result");
    // The run's error message closes the log as its result line.
    EXPECT_NE(log.lines.back().text.find("pellquin: "), std::string::npos) << log.text;
}

TEST_F(RunLogTest, LogThatCannotBeWrittenLeavesTheRunAsItWas) {
    // A normal run whose stdout serves as the baseline that every row must match.
    const Ran reference = run({"program", code, "--type", "02"});
    ASSERT_EQ(reference.code, cli::kOk) << reference.err;
    TempDir other;
    fs::create_directories(other.file("corvana"));
    // A file stands where the runs folder would be created, so the folder cannot be made there.
    other.write("corvana/runs", "a file where the folder should be");
    struct Row {
        const char* name;
        std::string stateHome, home;
    } rows[] = {
        {"state home is a file", files.write("state", "x"), "/nonexistent"},
        {"runs is a file", other.path(), "/nonexistent"},
        {"no state home, no home", "", ""},
        {"relative state home, no home", "corvana-relative-state", ""},
        {"no state home, relative home", "", "corvana-relative-home"},
    };
    // Rows that depend on HOME or on a relative state home are skipped on Windows, because there
    // the fallback folder exists.
    for (const auto& row : rows) {
        // Without an absolute XDG_STATE_HOME Windows keeps the logs in %LOCALAPPDATA%, which
        // is there: the rows about HOME are Linux's.
        if (kOnWindows && !fs::path(row.stateHome).is_absolute())
            continue;
        // The variables are set for this row only and restored when the scope ends.
        ScopedEnv stateHome("XDG_STATE_HOME", row.stateHome);
        ScopedEnv home("HOME", row.home);
        // Cleared so the frame count is this run's alone: check, prepare and three blocks make 5.
        sim.clearFrames();
        const Ran r = run({"program", code, "--type", "02"});
        EXPECT_EQ(r.code, cli::kOk) << row.name << ": " << r.err;
        EXPECT_EQ(r.out, reference.out) << row.name;
        EXPECT_EQ(sim.frameCount(), 5u) << row.name;
        // Whatever folder RunLogFolder() gives under these variables holds no log.
        EXPECT_TRUE(RunLogFiles(RunLogFolder()).empty()) << row.name;
        // Relative paths are not used as folders, so nothing gets created in the current
        // directory.
        EXPECT_FALSE(fs::exists("corvana-relative-state")) << row.name;
        EXPECT_FALSE(fs::exists("corvana-relative-home")) << row.name;
    }
}

TEST_F(RunLogTest, KeepsTheNewestHundredAndNothingElseIsTouched) {
    const std::string folder = RunLogFolder();
    fs::create_directories(folder);
    char name[64];
    // Names step one second apart: i/60 gives the minutes and i%60 the seconds, so i=0 is 000000,
    // i=60 is 000100 and i=104 is 000144.
    for (int i = 0; i < 105; ++i) {
        std::snprintf(name, sizeof name, "20200101-00%02d%02d-000_old.log", i / 60, i % 60);
        std::ofstream(folder + "/" + name) << "old\n";
    }
    // A file that is not a .log, which the pruning must leave alone.
    std::ofstream(folder + "/notes.txt") << "mine\n";
    ASSERT_EQ(run({"info"}).code, cli::kOk);
    const auto logs = state.logs();
    // 105 old logs plus the info run make 106. Keeping 100 drops the six oldest, i=0 to 5, so the
    // oldest left is 000006.
    ASSERT_EQ(logs.size(), 100u);
    EXPECT_NE(logs.front().find("_info.log"), std::string::npos) << logs.front();
    EXPECT_EQ(fs::path(logs.back()).filename(), "20200101-000006-000_old.log");
    EXPECT_TRUE(fs::exists(folder + "/notes.txt"));
}

// A clock set back behind every kept log: the new run's log is the newest all the same, and
// it is the one the pruning spares.
TEST_F(RunLogTest, LogsStampedInTheFutureNeverPushOutTheNewRun) {
    const std::string folder = RunLogFolder();
    fs::create_directories(folder);
    char name[64];
    // Exactly kKept logs stamped in 2099, which the simulated clock is behind.
    for (int i = 0; i < RunLog::kKept; ++i) {
        std::snprintf(name, sizeof name, "20991231-23%02d%02d-000_future.log", i / 60, i % 60);
        std::ofstream(folder + "/" + name) << "later\n";
    }
    ASSERT_EQ(run({"info"}).code, cli::kOk);
    ASSERT_EQ(run({"program", code, "--type", "02"}).code, cli::kOk);
    const auto logs = state.logs();
    // Two new runs on top of kKept future logs. Pruning drops 230000 and 230001 and spares both
    // new runs.
    ASSERT_EQ(logs.size(), static_cast<size_t>(RunLog::kKept));
    // Order is newest run first, whatever the timestamps: the program run, then info, then the
    // future logs.
    EXPECT_NE(logs[0].find("_12345.log"), std::string::npos) << logs[0];
    EXPECT_NE(logs[1].find("_info.log"), std::string::npos) << logs[1];
    EXPECT_EQ(fs::path(logs.back()).filename(), "20991231-230002-000_future.log");
    const Ran list = run({"log"});
    EXPECT_NE(list.out.find("\n  1  "), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("programmed"), std::string::npos) << list.out;
    // Run 1 in the listing and in log 1 is the real newest run, not a future-stamped file.
    EXPECT_EQ(run({"log", "1"}).out, state.newest().text);
    EXPECT_NE(state.newest().text.find("number 12345"), std::string::npos);
}

// What the command line writes on request goes into a new file of the user's only, which
// replaces whatever stands at the target: a link there is not followed.
TEST_F(RunLogTest, ExportAndTraceReplaceALinkAtTheTargetWithAFileOfTheirOwn) {
    // Wine creates no symbolic links.
    if (kOnWindows)
        GTEST_SKIP()
            << "wine makes no symbolic links (CreateSymbolicLink is not implemented there)";
    ASSERT_EQ(run({"info"}).code, cli::kOk);
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string firstLine;
    } rows[] = {
        {"export", {"log", "1", "--export"}, "Corvana Pellquin run log "},
        {"trace", {"program", code, "--type", "02", "--trace"}, "Memo"},
    };
    for (auto& row : rows) {
        // The link's target has mode 0644 and known content. Both must survive the run untouched.
        const std::string victim = files.write(std::string(row.name) + "-victim", "precious\n");
        fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::group_read | fs::perms::others_read);
        const std::string target = files.file(std::string(row.name) + ".txt");
        // The output path is a link to the victim, so writing through the link would change the
        // victim.
        fs::create_symlink(victim, target);
        row.args.push_back(target);
        const Ran r = run(row.args);
        EXPECT_EQ(r.code, cli::kOk) << row.name << ": " << r.err;
        EXPECT_EQ(ReadRunLog(victim).text, "precious\n") << row.name;
        EXPECT_EQ(modeOf(victim), 0644) << row.name;
        // The link is replaced by a regular file of mode 0600, and the file the link pointed to is
        // not written.
        EXPECT_FALSE(fs::is_symlink(target)) << row.name;
        EXPECT_EQ(modeOf(target), 0600) << row.name;
        EXPECT_EQ(ReadRunLog(target).text.rfind(row.firstLine, 0), 0u) << row.name;
    }
    // Code file, two victims and two targets make 5. A sixth entry would be a leftover temporary
    // file.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(files.path()))
        ++entries;
    EXPECT_EQ(entries, 5u) << "a part file was left behind"; // code, 2 victims, 2 targets
}

TEST_F(RunLogTest, ExportThatCannotBeWrittenLeavesTheTargetAsItWas) {
    ASSERT_EQ(run({"info"}).code, cli::kOk);
    // The parent folders do not exist, so the export cannot be written and fails as kBadFile with
    // the path and reason.
    const std::string nowhere = files.file("no/such/dir/run.txt");
    const Ran r = run({"log", "1", "--export", nowhere});
    EXPECT_EQ(r.code, cli::kBadFile);
    EXPECT_NE(r.err.find(nowhere + ": cannot be written: "), std::string::npos) << r.err;
    const std::string dir = files.file("adir");
    fs::create_directories(dir);
    // A folder as the target fails the same way and stays empty.
    const Ran d = run({"log", "1", "--export", dir});
    EXPECT_EQ(d.code, cli::kBadFile);
    EXPECT_TRUE(fs::is_empty(dir));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(files.path()))
        left.push_back(e.path().filename().string());
    // Only the code file and the folder remain: a failed export leaves no partial file.
    EXPECT_EQ(left.size(), 2u) << "a part file was left behind"; // the code file and adir
}

TEST_F(RunLogTest, UsageOfLogAndOfTheBench) {
    struct Row {
        std::vector<std::string> args;
        std::string error;
    } rows[] = {
        {{"log", "x"}, "log wants a run number N from 1"},
        {{"log", "0"}, "log wants a run number N from 1"},
        {{"log", "1", "2"}, "log takes one run number N at most"},
        {{"log", "--export"}, "--export needs a value"},
        {{"program", code, "--type", "02", "--repeat", "--trace", files.file("t.txt")},
         "--trace does not go with --repeat"},
    };
    // Every usage error exits kUsage, and none of them starts a run, as the frame count of zero
    // confirms.
    for (const auto& row : rows) {
        const Ran r = run(row.args);
        EXPECT_EQ(r.code, cli::kUsage) << row.error;
        EXPECT_NE(r.err.find(row.error), std::string::npos) << row.error << ": " << r.err;
    }
    EXPECT_EQ(sim.frameCount(), 0u);
    EXPECT_NE(run({"log", "--help"}).out.find("--export FILE"), std::string::npos);
    EXPECT_NE(run({"program", "--help"}).out.find("--repeat"), std::string::npos);
    EXPECT_NE(run({"--help"}).out.find("log [N]"), std::string::npos);
    // The help and usage-error runs above left no log, so the listing is still empty.
    const Ran empty = run({"log"});
    EXPECT_EQ(empty.code, cli::kOk);
    EXPECT_EQ(empty.out.rfind("no runs logged yet", 0), 0u) << empty.out;
}

} // namespace
