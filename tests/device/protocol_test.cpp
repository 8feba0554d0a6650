/*
 * Checks the device protocol at three levels: the frame builders and their XOR checksum against
 * fixed byte strings, the seconds-based time-out rule as a pure function, and whole send-and-wait
 * exchanges of RemoteLink against the simulated remote. The Link fixture connects a RemoteLink to
 * the bridge port the simulator publishes and runs it on a SimClock, so waits that take seconds
 * pass in fake time. Two tests switch to the system clock with SetClock(nullptr) and switch back
 * afterwards. Memo1 collects byte dumps and port notifications and Memo2 the labelled transcript;
 * tests read both after Senden and Empfangen have run.
 */
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <numeric>
#include <thread>

#include "device/eventpump.h"
#include "device/frames.h"
#include "device/remotelink.h"
#include "tests/support/platforms.h"
#include "tests/support/pumpuntil.h"
#include "tests/support/simclock.h"
#include "tests/support/simfixture.h"
#include "util/errors.h"

using namespace corvana;
using namespace corvana::device;
using std::chrono::milliseconds;

namespace {

// Builds a byte string from int values, each cut to a char, so a row can list a zero byte or one
// above 0x7F without string escapes.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (const int v : values)
        s += static_cast<char>(v);
    return s;
}

// ---- frames, checksum, transcript text ----

TEST(Frames, CommandFramesAndReplies) {
    struct Row {
        std::string frame;
        std::string expected;
    } rows[] = {
        {DeviceTypeFrame("03"), bytes({0x02, 0x24, 0x30, 0x33, 0x03})},
        {DeviceTypeFrame(""), bytes({0x02, 0x24, 0x03})},
        {PrepareFrame(), bytes({0x02, 0x23, 0x00, 0x03})},
        {ReadOutFrame(), bytes({0x02, 0x25, 0x30, 0x03})},
        {PositiveReply('$'), bytes({0x02, 0x24, 0x06, 0x00, 0x03})},
        {PositiveReply('#'), bytes({0x02, 0x23, 0x06, 0x00, 0x03})},
        {BlockReply(false), bytes({0x02, 0x21, 0x06, 0x08, 0x03})},
        {BlockReply(true), bytes({0x02, 0x21, 0x06, 0x04, 0x03})},
    };
    // Each built frame must equal its listed bytes exactly, including the trailing status byte of
    // the replies.
    for (const auto& r : rows)
        EXPECT_EQ(r.frame, r.expected);
}

TEST(Frames, BlockChecksumCases) {
    const std::vector<uint8_t> ff(64, 0xFF);
    // A block frame is always 138 bytes: a leading 0x02, the command character, four hex digits of
    // address, 64 data bytes as 128 hex digits, two checksum digits, a flag byte and a final 0x03.
    const std::string a = BlockFrame(0x1000, ff, false);
    ASSERT_EQ(a.size(), 138u);
    EXPECT_EQ(a.substr(0, 6), "\x02!1000");
    EXPECT_EQ(a.substr(6, 128), std::string(128, 'F'));
    // Checksum is 0x23 ^ 0x10 ^ 0x00 ^ sixty-four 0xFF bytes; the 0xFF bytes cancel in pairs,
    // leaving 0x33. Between a middle block and a last block, only the flag byte differs.
    EXPECT_EQ(a.substr(134), "33\x08\x03");
    EXPECT_EQ(BlockFrame(0x1000, ff, true).substr(134), "33\x04\x03");

    const std::vector<uint8_t> three{0x01, 0x02, 0x03};
    // Only three data bytes are given, so the other 61 cells of the block are filled as FF, which
    // the check from offset 12 covers.
    const std::string b = BlockFrame(0x1040, three, true);
    ASSERT_EQ(b.size(), 138u);
    EXPECT_EQ(b.substr(2, 10), "1040010203");
    EXPECT_EQ(b.substr(12, 122), std::string(122, 'F'));
    // 0x23 ^ 0x10 ^ 0x40 = 0x73, 01 ^ 02 ^ 03 = 0, and the odd count of 61 FF fillers leaves one
    // 0xFF: 0x73 ^ 0xFF = 0x8C.
    EXPECT_EQ(b.substr(134, 2), "8C");

    // A checksum below 0x10 keeps its leading zero.
    std::vector<uint8_t> low(64, 0x00);
    // 0x23 ^ 0x10 ^ 0x05 = 0x36; the zero bytes add nothing, so the checksum is 0x33 ^ 0x36 =
    // 0x05, still written as two digits.
    low[0] = 0x23 ^ 0x10 ^ 0x05;
    EXPECT_EQ(BlockFrame(0x1000, low, false).substr(134, 2), "05");
}

TEST(Frames, TheBuilderSendsCellTextsAsStored) {
    // The builder takes the address and each cell as hex text and copies the text into the frame
    // unchanged, so the mixed-case "Fe" stays as typed while its value still enters the checksum.
    BlockFrameBuilder b("1040");
    EXPECT_TRUE(b.AddCell("0a"));
    EXPECT_TRUE(b.AddCell("Fe"));
    const std::string f = b.Finish(false);
    ASSERT_EQ(f.size(), 138u);
    EXPECT_EQ(f.substr(2, 8), "10400aFe");
    // 23 ^ 10 ^ 40 ^ 0A ^ FE; the 62 fillers cancel out in pairs
    EXPECT_EQ(f.substr(134), "87\x08\x03");

    BlockFrameBuilder full("1000");
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE(full.AddCell("00"));
    // A 65th cell is refused by returning false, not by an exception: 64 cells fill the block.
    EXPECT_FALSE(full.AddCell("00"));
    // Text that is not hex, in either the address or a cell, raises EConvertError when it is
    // given.
    EXPECT_THROW(BlockFrameBuilder("10G0"), EConvertError);
    EXPECT_THROW(BlockFrameBuilder("1000").AddCell("x1"), EConvertError);
}

TEST(Frames, TranscriptText) {
    // DumpText prints the requested count of bytes as two hex digits and a space each; the
    // three-byte frame asked for four shows 00 for the byte past its end.
    EXPECT_EQ(DumpText(DeviceTypeFrame(""), 4), "02 24 03 00 ");
    const std::string reply = PositiveReply('$');
    const std::string dump = DumpText(reply, 5);
    EXPECT_EQ(dump, "02 24 06 00 03 ");
    // PaddedLine pads the dump to 25 columns before ": " and the raw bytes: the 15-character dump
    // of five bytes gets 10 spaces.
    EXPECT_EQ(PaddedLine(dump, reply), dump + std::string(10, ' ') + ": " + reply);
    const std::string longDump = DumpText(std::string(10, 'A'), 10); // 30 characters
    // A 30-character dump is already past 25 columns and gets no padding at all.
    EXPECT_EQ(PaddedLine(longDump, "x"), longDump + ": x");
}

// ---- the time-out rule ----

TEST(TimeoutRule, TheSecondsComponentDecides) {
    // Only the seconds field of the elapsed time counts, modulo 60, and the wait has timed out
    // once it exceeds the value. With 5, 5 999 ms reads as 5 and goes on, while 6 000 ms reads as
    // 6 and ends. At 59 999 ms it reads 59 and ends, but 60 000 ms wraps to 0 and waits until 66
    // 000 ms. A value of 59 never ends; -1 ends at once.
    struct Row {
        int timeout;
        long long elapsedMs;
        bool timedOut;
        // The instant, relative to start, that nextTimeoutCheck must return, or -1 where it must
        // return no value.
        long long nextMs; // -1: never
    } rows[] = {
        {5, 0, false, 6000},       {5, 5999, false, 6000},   {5, 6000, true, 6000},
        {10, 10999, false, 11000}, {10, 11000, true, 11000}, {5, 59999, true, 59999},
        {5, 60000, false, 66000},  {5, 61000, false, 66000}, {5, 66500, true, 66500},
        {59, 59999, false, -1},    {-1, 0, true, 0},
    };
    // A start that is not on a whole second shows the rule counts from the start of the wait, not
    // from clock seconds.
    const milliseconds start(123456);
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.timeout << " after " << r.elapsedMs << " ms");
        const milliseconds now = start + milliseconds(r.elapsedMs);
        EXPECT_EQ(waitTimedOut(start, now, r.timeout), r.timedOut);
        // The next check is now itself when the rule already reports a time-out, otherwise the
        // first instant whose seconds field passes the value within the current minute; with 59
        // there is none.
        const auto next = nextTimeoutCheck(start, now, r.timeout);
        if (r.nextMs < 0)
            EXPECT_FALSE(next.has_value());
        else
            EXPECT_EQ(next, start + milliseconds(r.nextMs));
    }
}

// ---- exchanges against the simulated remote ----

class Link : public test::SimTest {
protected:
    // Points the link at the fake clock before anything waits, finds the simulator's bridge and
    // opens it under that COM number; Memo1 is cleared so each test starts from an empty dump log.
    Link() {
        link.SetClock(&fast);
        const int n = link.FindBridgePort();
        EXPECT_EQ(n, portNumber()); // COM1 on Linux; on Windows the port wine gave the remote
        link.ComPort1.SetPort("COM" + std::to_string(n));
        link.ComPort1.SetConnected(true);
        Memo1.Clear();
    }

    // Fake milliseconds since the start of the last wait, read off the clock.
    long long sinceMs(milliseconds t0) { return (fast.now() - t0).count(); }

    StringList Memo1, Memo2;
    // Each look moves it by 0.2 s at most, however late it comes (see SimClock).
    test::SimClock fast{[this] { return lineBusy(); }, 20};
    // Memo1 is the dump and notification log and Memo2 the transcript; the link writes both during
    // Senden and Empfangen.
    RemoteLink link{&Memo1, &Memo2};
};

TEST_F(Link, AcknowledgedExchangeWritesTheTranscript) {
    const std::string frame = DeviceTypeFrame("00");
    const std::string reply = PositiveReply('$');
    // Empfangen(5, 5) waits for five reply bytes under time-out value 5 and reports whether they
    // all came.
    EXPECT_TRUE(link.Senden(frame));
    ASSERT_TRUE(link.Empfangen(5, 5));
    EXPECT_EQ(link.RxBuffer, reply);
    EXPECT_EQ(sim.frames(), std::vector<std::string>{frame});

    const std::string sendDump = "02 24 30 30 ";
    const std::string replyDump = "02 24 06 00 03 ";
    // Each direction is bracketed by a heading and a closing line, each block followed by a line
    // holding one space; the headings are compared exactly as the link writes them.
    EXPECT_EQ(Memo2.lines(),
              (std::vector<std::string>{">>> to Send", PaddedLine(sendDump, frame),
                                        ">>> send ready", " ", "<<< recieve",
                                        PaddedLine(replyDump, reply), "<<< receive ready", " "}));
    // Memo1: the send dump first, the receive dump last; between them the notifications.
    ASSERT_GE(Memo1.Count(), 4);
    EXPECT_EQ(Memo1[0], sendDump);
    EXPECT_EQ(Memo1[Memo1.Count() - 1], replyDump);
    std::vector<std::string> middle(Memo1.lines().begin() + 1, Memo1.lines().end() - 1);
    // The frame has left before anything can answer it. Wine reports EV_TXEMPTY only to an
    // event wait that began while the write was still under way (it compares the line's state
    // at the wait's start with the state after); a write done before the event thread waits
    // again gets no notice there. Windows' serial driver reports every emptied queue.
    const auto txEmpty = std::count(middle.begin(), middle.end(), "txtempty");
    // Counted rather than required on Windows: a missing notice passes there, but one that appears
    // must still come first and only once.
    if (!test::kOnWindows || txEmpty > 0) {
        EXPECT_EQ(middle[0], "txtempty");
        EXPECT_EQ(txEmpty, 1);
    }
    // The reply's status byte 00 is the event character.
    EXPECT_EQ(std::count(middle.begin(), middle.end(), "RxFlag"), 1);
    // Lines starting with "---" carry the bytes of each receive notification; joined in order they
    // must give back the whole reply.
    std::string announced;
    for (const auto& l : middle)
        if (l.rfind("---", 0) == 0)
            announced += l.substr(3);
    EXPECT_EQ(announced, reply);
}

TEST_F(Link, AnotherDeviceTypeCompletesButDoesNotCompare) {
    link.Senden(DeviceTypeFrame("01"));
    ASSERT_TRUE(link.Empfangen(5, 5));
    EXPECT_NE(link.RxBuffer, PositiveReply('$'));
    // The remote answers a type other than its own with 0x15 where the positive reply has 0x06:
    // still five bytes, so the wait completes and only the caller's comparison tells them apart.
    EXPECT_EQ(link.RxBuffer, bytes({0x02, 0x24, 0x15, 0x00, 0x03}));
}

TEST_F(Link, UnansweredWaitsEndAtTheSecondsRule) {
    sim::Faults f;
    f.silentFrom = 1;
    sim.setFaults(f);
    // With no reply the wait ends by the rule: value 5 at 6 s and value 10 at 11 s of fake time
    // after its start.
    for (const auto& [timeout, endsAt] : {std::pair{5, 6000LL}, std::pair{10, 11000LL}}) {
        SCOPED_TRACE(timeout);
        link.Senden(PrepareFrame());
        const auto before = Memo2.Count();
        const milliseconds t0 = fast.now();
        EXPECT_FALSE(link.Empfangen(5, timeout));
        const long long took = sinceMs(t0);
        EXPECT_GE(took, endsAt);
        EXPECT_LT(took, endsAt + 1000); // two looks in the wait's last round, one here
        // Nothing is logged after the wait's first line.
        EXPECT_EQ(Memo2.Count(), before + 1);
        EXPECT_EQ(Memo2[Memo2.Count() - 1], "<<< recieve");
    }
}

TEST_F(Link, ReplyPathsOfTheWait) {
    const std::string ack = PositiveReply('#');
    struct Row {
        const char* name;
        sim::Faults faults;
        bool completes;
        std::string rx;
    };
    sim::Faults shortReply, longReply, split, delayed;
    // The first frame is answered with only the first four bytes of the acknowledgement.
    shortReply.replyFor[1] = ack.substr(0, 4);
    longReply.extraBytes = "X";
    split.splitChunk = 1;
    delayed.replyDelay = milliseconds(50);
    const Row rows[] = {
        {"four bytes never complete a five-byte wait", shortReply, false, ack.substr(0, 4)},
        {"six bytes complete it and fail the comparison", longReply, true, ack + "X"},
        {"a reply split over five writes", split, true, ack},
        {"a late reply", delayed, true, ack},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        sim.clearFrames();
        sim.setFaults(r.faults);
        link.Senden(PrepareFrame());
        // Five bytes are expected under time-out value 10; each row states whether that count
        // arrives before the time-out.
        EXPECT_EQ(link.Empfangen(5, 10), r.completes);
        if (!r.completes) {
            // A failed wait may return before every byte is in; running events until the row's
            // count is reached lets RxBuffer be compared in full.
            EXPECT_TRUE(pumpUntil([&] { return link.RxBuffer.size() >= r.rx.size(); }));
        }
        // The wait checks only the count, not the content: six bytes complete a five-byte wait and
        // all six stay in the buffer.
        EXPECT_EQ(link.RxBuffer, r.rx);
    }
    // The six-byte reply: the dump shows five bytes, the padded line all six.
    const auto& m1 = Memo1.lines();
    // The dump shows only the expected five bytes while the padded line carries the whole six-byte
    // buffer.
    const std::string dump5 = "02 23 06 00 03 ";
    EXPECT_NE(std::find(m1.begin(), m1.end(), dump5), m1.end());
    const auto& m2 = Memo2.lines();
    EXPECT_NE(std::find(m2.begin(), m2.end(), PaddedLine(dump5, ack + "X")), m2.end());
}

TEST_F(Link, AWaitEnteredWithEnoughBytesSucceedsAtOnce) {
    // Every reading of this clock has a seconds field of 30, past the time-out value 5, so any
    // check of it would end the wait at once.
    struct Stuck final : Clock {
        int reads = 0;
        milliseconds now() override {
            ++reads;
            return milliseconds(reads * 60'000 + 30'000); // every check would be a time-out
        }
    } clock;
    link.SetClock(&clock);
    link.RxBuffer = "123456";
    // Six bytes already in the buffer satisfy a five-byte wait before the clock is read more than
    // once.
    EXPECT_TRUE(link.EmpfangenTest(5, 5));
    EXPECT_LE(clock.reads, 1);
    // The fixture clock is put back because this local clock is destroyed when the test ends.
    link.SetClock(&fast);
}

TEST_F(Link, BytesAfterACompletedWaitStayUntilTheNextSend) {
    link.Senden(DeviceTypeFrame("00"));
    ASSERT_TRUE(link.Empfangen(5, 5));
    sim.send("late");
    // The four late bytes join the five-byte reply in RxBuffer: 5 + 4 = 9.
    ASSERT_TRUE(pumpUntil([&] { return link.RxBuffer.size() == 9; }));
    EXPECT_EQ(link.RxBuffer, PositiveReply('$') + "late");
    // The next Senden empties the buffer, so the following wait sees only its own reply.
    link.Senden(PrepareFrame());
    ASSERT_TRUE(link.Empfangen(5, 10));
    EXPECT_EQ(link.RxBuffer, PositiveReply('#'));
}

// The remote answers only once the input that came during the wait was handled, so the wait
// must have run it; the system clock gives the wait its full six seconds for that.
TEST_F(Link, TheWaitLetsOtherEventsRun) {
    sim::Faults f;
    f.silentFrom = 1;
    sim.setFaults(f);
    std::atomic<bool> inputHandled{false};
    Mailbox input; // what the window's input would post to this thread
    // The helper stands for the user: once the frame is out it posts a task to this thread and
    // waits until that task ran, and only then lets the remote answer. If Empfangen did not run
    // posted tasks, the answer would never come and the wait would time out.
    std::thread user([&] {
        sim.waitForFrames(1, std::chrono::seconds(5));
        input.post([&] { inputHandled = true; });
        test::waitUntil([&] { return inputHandled.load(); }, std::chrono::seconds(5));
        sim.send(PositiveReply('$'));
    });
    // The system clock makes the six seconds real, long enough for the helper's own waits of up to
    // five seconds.
    link.SetClock(nullptr);
    link.Senden(DeviceTypeFrame("00"));
    const bool answered = link.Empfangen(5, 5);
    // Joined before the asserts so the thread never outlives the locals it captures.
    user.join();
    link.SetClock(&fast);
    ASSERT_TRUE(answered);
    EXPECT_TRUE(inputHandled);
}

TEST_F(Link, EmpfangenTestWritesNoTranscript) {
    link.Senden(DeviceTypeFrame("00"));
    // Both memos are cleared after Senden so only what EmpfangenTest writes remains.
    Memo1.Clear();
    Memo2.Clear();
    ASSERT_TRUE(link.EmpfangenTest(5, 5));
    EXPECT_EQ(Memo2.Count(), 0);
    // Memo1 may hold only notification lines: no dump and no transcript lines.
    for (const auto& l : Memo1.lines())
        EXPECT_TRUE(l == "txtempty" || l == "RxFlag" || l.rfind("---", 0) == 0) << l;
}

TEST_F(Link, AWindowWithoutTranscriptExchangesTheSame) {
    // The fixture's port is closed first because a second port object on the same device is
    // refused.
    link.ComPort1.Close();
    RemoteLink info; // the device info window: no memos
    info.SetClock(&fast);
    const int n = info.FindBridgePort();
    ASSERT_EQ(n, portNumber());
    info.ComPort1.SetPort("COM" + std::to_string(n));
    info.ComPort1.SetConnected(true);
    // The remote answers the read-out with this field, giving a seven-byte reply, hence
    // Empfangen(7, 5).
    sim.setReadOutField("007B");
    info.Senden(ReadOutFrame());
    ASSERT_TRUE(info.Empfangen(7, 5));
    EXPECT_EQ(info.RxBuffer, "\x02%007B\x03");
}

TEST_F(Link, AFewBlocksReachTheRemotesMemory) {
    // 192 bytes counting up from 0x40 and ending at 0xFF fill three blocks at 0x1000, 0x1040 and
    // 0x1080; only the third is marked as the last.
    std::vector<uint8_t> data(3 * 64);
    std::iota(data.begin(), data.end(), uint8_t{0x40});
    link.Senden(PrepareFrame());
    ASSERT_TRUE(link.Empfangen(5, 10));
    for (int b = 0; b < 3; ++b) {
        const bool last = b == 2;
        link.Senden(BlockFrame(static_cast<uint16_t>(0x1000 + 64 * b),
                               std::span(data).subspan(static_cast<size_t>(64 * b), 64), last));
        ASSERT_TRUE(link.Empfangen(5, 5));
        EXPECT_EQ(link.RxBuffer, BlockReply(last));
    }
    const auto image = sim.image();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), image.begin() + 0x1000));
    // The byte just past the 192 written bytes must still be 0xFF, so no block wrote beyond its 64
    // bytes.
    EXPECT_EQ(image[0x1000 + data.size()], 0xFF);
}

TEST_F(Link, TheRemoteVanishingDuringAWaitRaisesThePortError) {
    if (test::kOnWindows)
        GTEST_SKIP() << "wine reports a vanished pty with an error of its own choosing and the "
                        "stand-in library still lists the bridge; tests/win32/device_test.cpp "
                        "checks the Windows form";
    sim::Faults f;
    // The remote disappears while the first reply is awaited; the failed read surfaces from
    // Empfangen as error code 3, the port ends closed and no bridge can be found any more.
    f.vanishAt = 1;
    sim.setFaults(f);
    link.Senden(DeviceTypeFrame("00"));
    try {
        link.Empfangen(5, 5);
        FAIL() << "the wait ended without the port's error";
    } catch (const EComPortError& e) {
        EXPECT_EQ(e.errorCode, 3);
        EXPECT_STREQ(e.what(), "ReadFile function failed (win error code: 5)");
    }
    EXPECT_FALSE(link.ComPort1.Connected());
    EXPECT_EQ(link.FindBridgePort(), -1);
}

TEST_F(Link, AnErrorRaisedByTheReceiveHandlerLeavesTheWait) {
    link.ComPort1.OnRxChar = [](ComPort&, int) {
        throw EConvertError("'$zz' ist kein gültiger Integerwert");
    };
    link.Senden(DeviceTypeFrame("00"));
    // An exception thrown by the receive handler leaves Empfangen unchanged, and the port stays
    // open.
    EXPECT_THROW(link.Empfangen(5, 5), EConvertError);
    EXPECT_TRUE(link.ComPort1.Connected());
}

// One wait on the real clock: the time-out value 5 ends an unanswered wait after about 6 s.
TEST_F(Link, AnUnansweredWaitOnTheSystemClockTakesSixSeconds) {
    sim::Faults f;
    f.silentFrom = 1;
    sim.setFaults(f);
    // On the system clock value 5 ends at the sixth second, so the elapsed time must lie between 6
    // and 7 s.
    link.SetClock(nullptr);
    link.Senden(DeviceTypeFrame("00"));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(link.Empfangen(5, 5));
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(took, milliseconds(6000));
    EXPECT_LT(took, milliseconds(7000));
}

} // namespace
