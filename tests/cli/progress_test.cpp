// The progress display: the figures, the bar that redraws itself on a terminal, and the plain
// lines elsewhere; the live lines of a bench with several cables.
#include <gtest/gtest.h>
#include <sstream>

#include "pellquin/board.h"
#include "pellquin/progress.h"

using namespace corvana::cli;
using Clock = std::chrono::steady_clock;

namespace {

struct FakeTime {
    Clock::time_point t{};
    Progress::Now now() {
        return [this] { return t; };
    }
};

TEST(Progress, FiguresGiveRateAndTimeLeft) {
    std::ostringstream err;
    FakeTime time;
    Progress p(err, true, 60, time.now());
    p.start(448);
    EXPECT_EQ(p.figures(), "0/448 blocks  0.0 blocks/s  --:-- left");
    time.t += std::chrono::seconds(10);
    p.update(67);
    EXPECT_EQ(p.figures(), "67/448 blocks  6.7 blocks/s  0:57 left");
    // The whole line stays within the terminal's width, the bar filled in proportion.
    const std::string line = p.barLine();
    EXPECT_LE(line.size(), 59u);
    const size_t width = line.find(']') - 1;
    EXPECT_EQ(static_cast<size_t>(std::count(line.begin(), line.end(), '#')), width * 67 / 448);
    EXPECT_EQ(clockText(65), "1:05");
    EXPECT_EQ(clockText(3725), "1:02:05");
}

TEST(Progress, TerminalBarRedrawsInPlaceAroundMessages) {
    std::ostringstream err;
    FakeTime time;
    {
        Progress p(err, true, 80, time.now());
        p.start(3);
        time.t += std::chrono::seconds(1);
        p.update(1);
        p.message("pellquin: Fehler(3)");
        p.update(3);
    }
    const std::string out = err.str();
    EXPECT_EQ(out.find('\n'),
              out.find("pellquin: Fehler(3)") + 19); // the message on a line of its own
    EXPECT_NE(out.find("\r\x1b[Kpellquin: Fehler(3)\n\r["), std::string::npos);
    EXPECT_EQ(out.back(), '\n'); // the bar's line ended when the display went
    EXPECT_NE(out.rfind("3/3 blocks"), std::string::npos);
}

TEST(Progress, PlainLinesAtEachTenthWhenNotATerminal) {
    std::ostringstream err;
    FakeTime time;
    Progress p(err, false, 80, time.now());
    p.start(448);
    for (int done = 1; done <= 448; ++done) {
        time.t += std::chrono::milliseconds(150);
        p.update(done);
    }
    p.finish();
    const std::string out = err.str();
    EXPECT_EQ(out.find('\r'), std::string::npos);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 11);
    EXPECT_NE(out.find("programming: 448/448 blocks  6.7 blocks/s  0:00 left\n"),
              std::string::npos);
}

// A bench of several cables on a terminal: a live line per cable below the finished lines;
// a finished line takes their place and they are drawn again under it. Cut to the width.
TEST(Board, LiveLinesPerCableStayBelowTheFinishedLines) {
    std::ostringstream out, err;
    Board board(out, err, true, 30);
    const int one = board.addRow("COM1 0001");
    const int two = board.addRow("COM2 0002");
    board.setStatus(one, "remote 1: 12/448 blocks  6.8 blocks/s  1:04 left");
    board.setStatus(two, "waiting");
    board.refresh();
    EXPECT_EQ(err.str(), "COM1 0001  remote 1: 12/448 b\nCOM2 0002  waiting");
    err.str("");
    {
        CableStreams cable(board, two);
        cable.out() << "  1  12:00:00  448/448 blocks  67.1 s  programmed\n";
        cable.err() << "pellquin: remote 1 done\n";
    }
    EXPECT_EQ(out.str(), "COM2 0002    1  12:00:00  448/448 blocks  67.1 s  programmed\n");
    const std::string redraw = "COM1 0001  remote 1: 12/448 b\nCOM2 0002  waiting";
    EXPECT_EQ(err.str(), "\r\x1b[1A\x1b[J" + redraw +
                             "\r\x1b[1A\x1b[Jpellquin: COM2 0002: remote 1 done\n" + redraw);
    err.str("");
    board.refresh(); // nothing changed: nothing drawn
    board.removeRow(one);
    board.refresh();
    EXPECT_EQ(err.str(), "\r\x1b[1A\x1b[JCOM2 0002  waiting");
}

// Off a terminal only the finished lines go out, each naming its cable.
TEST(Board, OffATerminalEveryLineNamesItsCable) {
    std::ostringstream out, err;
    Board board(out, err, false, 80);
    const int row = board.addRow("COM3 0003");
    board.setStatus(row, "remote 1: 12/448 blocks");
    board.refresh();
    CableStreams cable(board, row);
    cable.err() << "programming: 45/448 blocks  6.7 blocks/s  1:00 left\n";
    cable.out() << "  1  12:00:00  ...\n";
    EXPECT_EQ(err.str(), "COM3 0003: programming: 45/448 blocks  6.7 blocks/s  1:00 left\n");
    EXPECT_EQ(out.str(), "COM3 0003    1  12:00:00  ...\n");
}

} // namespace
