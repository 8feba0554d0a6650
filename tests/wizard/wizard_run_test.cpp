// The programming run against the simulated remote: port lookup, hardware check, prepare,
// block transfer, and the page or message of every outcome.
#include <QMetaObject>
#include <QProgressBar>
#include <algorithm>
#include <cstdio>

#include "device/waitclock.h"
#include "tests/support/blockframe.h"
#include "tests/support/platforms.h"
#include "tests/wizard/wizardfixture.h"
#include "tools/remotesim/faults.h"
#include "util/errors.h"

using namespace corvana;
using namespace corvana::test;

namespace {

// Maps each address to its grid cell: column a % 16 + 1 and row a / 16 + 1, so 0x1041 is column 2,
// row 0x105.
std::vector<std::string> cellsFrom(const TForm1* f, int from, int count) {
    std::vector<std::string> out;
    for (int a = from; a < from + count; ++a)
        out.emplace_back(f->Grid1.Cells(a % 16 + 1, a / 16 + 1));
    return out;
}

// Frame the simulator must receive first, for a remote of field FB "02".
const std::string kCheck02("\x02$02\x03");
// The length is given because the content holds a NUL byte, which would otherwise end the string.
const std::string kPrepare("\x02#\x00\x03", 4);

class RunTest : public WizardSimTest {
protected:
    // Shows the form and clicks through to the busy download page, which also runs the file-name
    // step that fills FB; boxes from those steps are cleared, so each test sees only its own
    // messages.
    void SetUp() override {
        WizardSimTest::SetUp();
        // the order of kOrderPage on the busy download page
        form->show();
        form->AdvPictureWeiter->Click();
        form->AdvPictureDownload->Click();
        boxes.clear();
    }

    // An image from 1000 to `end` whose byte at A is (A * 7) mod 256, lower-case digits.
    void image(const std::string& end) {
        // Reset first, so cells from an earlier image cannot reach into this one.
        form->Grid1.Reset();
        // The end is read as hexadecimal, so "103F" covers 0x1000 to 0x103F, 64 cells.
        const int last = std::stoi(end, nullptr, 16);
        for (int a = 0x1000; a <= last; ++a) {
            char cell[3];
            // Cell 0x1003 holds (0x1003 * 7) & 0xFF = 0x15, written "15"; "%02x" gives lower-case
            // digits such as "0e".
            std::snprintf(cell, sizeof cell, "%02x", (a * 7) & 0xFF);
            form->Grid1.SetCell(a % 16 + 1, a / 16 + 1, cell);
        }
        form->se_address2 = end;
    }

    // What the download operation does with the remote once the image is loaded.
    int programme() {
        // A result of 1 means check and prepare both succeeded; only then is the image sent.
        const int ok = form->OpenFernbedienung();
        if (ok == 1)
            form->SendenHEXFile();
        // CloseConn runs on every path, so no test leaves the port open for the next.
        form->CloseConn();
        return ok;
    }

    void expectFailureVariant(const std::string& german, const std::string& english) {
        EXPECT_EQ(page(), "AdvTabSheet6");
        EXPECT_EQ(form->LabelQYX5->Caption(), german);
        EXPECT_EQ(form->LabelFB5->Caption(), english);
        // Besides the texts, the failure variant shows pic6x.jpg and the help arrow, hides the
        // close cross, and restores the download arrow on the download page for a later attempt.
        EXPECT_EQ(form->Image5->PictureName(), "pic6x.jpg");
        EXPECT_TRUE(form->AdvPictureHilf->isVisible());
        EXPECT_FALSE(form->AdvPicture2->isVisible());
        EXPECT_EQ(form->Label12->Caption(), "zurueck");
        EXPECT_TRUE(form->AdvPictureDownload->isVisibleTo(form->AdvTabSheet3));
    }
};

const char* kNoHardwareDe = "Keine Hardware angeschlossen! - Bitte QYX PQ DVD anschliessen!";
const char* kNoHardwareEn = "No Hardware connected ! - Please connect QYX PQ DVD!";

} // namespace

TEST_F(RunTest, OneBlockEndsOnFinishedPage) {
    // 64 cells: exactly one block, which is also the last.
    image("103F");
    // A line left over from before must not survive, which the check on Memo2[0] below confirms.
    form->Memo2.Add("left from an earlier run");
    EXPECT_EQ(programme(), 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(page(), "AdvTabSheet4");
    EXPECT_EQ(visibleTabs(), 1);
    EXPECT_FALSE(form->ComPort1.Connected());
    const auto frames = sim.frames();
    // Check, prepare, and one block, with nothing else.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], kCheck02);
    EXPECT_EQ(frames[1], kPrepare);
    EXPECT_EQ(frames[2], expectedBlock(0x1000, cellsFrom(form, 0x1000, 64), '\x04'));
    // the cells went out as stored, in lower case
    EXPECT_NE(frames[2].find("00070e15"), std::string::npos);
    // the remote holds what the image holds
    const auto remote = sim.image();
    for (int a = 0x1000; a <= 0x103F; ++a)
        ASSERT_EQ(remote[a], (a * 7) & 0xFF) << a;
    EXPECT_EQ(form->Memo2[0], ">>> to Send"); // emptied at the start of the run
    const auto& log = form->Memo1.lines();
    EXPECT_NE(std::find(log.begin(), log.end(), frames[2]), log.end()); // the frame, logged
    EXPECT_EQ(form->ProgressBlocks->value(), 1);
    EXPECT_EQ(form->ProgressBlocks->maximum(), 1);
}

// The cells after the end address inside the last block go out as filler, also where the
// image holds data there (a record that started at or below the end and reached past it).
TEST_F(RunTest, SecondBlockCarriesFillerAfterEnd) {
    // 0x1000 to 0x1042 is 67 cells: one full block and a second block that holds 3 cells.
    image("1042");
    form->Grid1.SetCell(1, 0x1040 / 16 + 1, "01");
    form->Grid1.SetCell(2, 0x1040 / 16 + 1, "02");
    form->Grid1.SetCell(3, 0x1040 / 16 + 1, "03");
    // Data after the end address; it must not appear in the frame.
    for (int a = 0x1043; a < 0x1060; ++a)
        form->Grid1.SetCell(a % 16 + 1, a / 16 + 1, "5a");
    EXPECT_EQ(programme(), 1);
    EXPECT_EQ(page(), "AdvTabSheet4");
    const auto frames = sim.frames();
    ASSERT_EQ(frames.size(), 4u);
    // The first of two blocks carries a different marker byte from the one that ends a run.
    EXPECT_EQ(frames[2], expectedBlock(0x1000, cellsFrom(form, 0x1000, 64), '\x08'));
    std::string last = std::string("\x02!1040") + "010203";
    // 3 real cells plus 61 fillers make the 64 cells of a block.
    for (int i = 0; i < 61; ++i)
        last += "FF";
    EXPECT_EQ(frames[3], last + "8C\x04\x03");
    EXPECT_EQ(form->ProgressBlocks->value(), 2);
}

TEST_F(RunTest, EndOneAfterFirstBlockSendsByteAnd63Fillers) {
    // 65 cells: the second block carries the one cell at 0x1040 and 63 fillers.
    image("1040");
    EXPECT_EQ(programme(), 1);
    const auto frames = sim.frames();
    ASSERT_EQ(frames.size(), 4u);
    std::vector<std::string> cells = cellsFrom(form, 0x1040, 1);
    cells.resize(64, "FF");
    EXPECT_EQ(frames[3], expectedBlock(0x1040, cells, '\x04'));
}

// With end equal to start the transfer refuses to send: only check and prepare went out, and the
// port stays open until CloseConn.
TEST_F(RunTest, EndEqualToStartSendsNothingAndLeavesPortOpen) {
    image("1000");
    ASSERT_EQ(form->OpenFernbedienung(), 1);
    form->SendenHEXFile();
    EXPECT_EQ(boxes, std::vector<std::string>{"Start & End Address Error!!!!"});
    EXPECT_EQ(sim.frameCount(), 2u);
    EXPECT_TRUE(form->ComPort1.Connected());
    EXPECT_EQ(page(), "AdvTabSheet3");
    form->CloseConn();
    EXPECT_FALSE(form->ComPort1.Connected());
}

TEST_F(RunTest, NoBridgeShowsNoHardwareWithoutOpeningPort) {
    // Without the bridge no port is opened, so the simulator sees no frame at all.
    sim.unplug();
    image("103F");
    EXPECT_EQ(programme(), 0);
    EXPECT_EQ(sim.frameCount(), 0u);
    expectFailureVariant(kNoHardwareDe, kNoHardwareEn);
}

TEST_F(RunTest, SilenceOrWrongAnswerToCheck) {
    struct Row {
        sim::Faults faults;
        std::string deviceType;
        std::string german, english;
    } rows[] = {
        {[] {
             sim::Faults f;
             f.silentFrom = 1;
             return f;
         }(),
         "02", kNoHardwareDe, kNoHardwareEn},
        {{},
         "01",
         "Falsche Hardware angeschlossen! - Bitte QYX PQ DVD anschliessen!",
         "Wrong Hardware ! - Please connect QYX PQ DVD!"},
    };
    image("103F");
    for (const auto& r : rows) {
        sim.clearFrames();
        sim.setFaults(r.faults);
        sim.setDeviceType(r.deviceType);
        EXPECT_EQ(programme(), 0);
        EXPECT_EQ(sim.frames(), std::vector<std::string>{kCheck02});
        expectFailureVariant(r.german, r.english);
        EXPECT_TRUE(boxes.empty());
        EXPECT_FALSE(form->ComPort1.Connected());
        // The restart returns to the start page; the two clicks bring the busy download page back
        // for the next row.
        form->AdvPictureHilf->Click(); // start over
        form->AdvPictureWeiter->Click();
        form->AdvPictureDownload->Click();
        boxes.clear();
    }
}

TEST_F(RunTest, PrepareSilentOrWrong) {
    struct Row {
        sim::Faults faults;
        const char* message;
    } rows[] = {
        {[] {
             sim::Faults f;
             // Frame 2 is prepare, so the check succeeds and prepare gets no answer (silentFrom)
             // or a wrong one (wrongFrom).
             f.silentFrom = 2;
             return f;
         }(),
         "Fehler(6)"},
        {[] {
             sim::Faults f;
             f.wrongFrom = 2;
             return f;
         }(),
         "Fehler(7)"},
    };
    image("103F");
    for (const auto& r : rows) {
        boxes.clear();
        sim.clearFrames();
        sim.setFaults(r.faults);
        // A failed prepare shows a numbered message box but no failure page, and leaves the port
        // connected.
        EXPECT_EQ(form->OpenFernbedienung(), 0);
        EXPECT_EQ(boxes, std::vector<std::string>{r.message});
        EXPECT_EQ(sim.frames(), (std::vector<std::string>{kCheck02, kPrepare}));
        EXPECT_EQ(page(), "AdvTabSheet3"); // the busy download page stays
        EXPECT_TRUE(form->ComPort1.Connected());
        // Closed here so the next row opens the port afresh.
        form->CloseConn();
    }
}

TEST_F(RunTest, WrongBlockReplyIsReportedAndTransferGoesOn) {
    // 0x1000 to 0x10BF is 192 cells, three blocks of 64.
    image("10BF"); // three blocks: frames 3, 4, 5
    sim::Faults f;
    f.replyFor[3] = std::string("\x02!\x06\x04\x03"); // the last-block answer, too early
    f.replyFor[5] = std::string("\x02!\x15\x04\x03"); // and a refusal of the last block
    sim.setFaults(f);
    EXPECT_EQ(programme(), 1);
    // One box for each wrong reply; the run still ends on the finished page with a result of 1.
    EXPECT_EQ(boxes, (std::vector<std::string>{"Fehler(3)", "Fehler(3)"}));
    EXPECT_EQ(sim.frameCount(), 5u); // nothing sent twice
    EXPECT_EQ(page(), "AdvTabSheet4");
    EXPECT_FALSE(form->ComPort1.Connected());
}

TEST_F(RunTest, SilenceMidTransferEndsItWithPortOpenUntilCloseConn) {
    image("10BF");
    sim::Faults f;
    // Frames 1 and 2 are check and prepare, 3 the first block, so 4 is the second block.
    f.silentFrom = 4; // the second block
    sim.setFaults(f);
    ASSERT_EQ(form->OpenFernbedienung(), 1);
    form->SendenHEXFile();
    // The transfer stops at the first unanswered block, leaving progress at one of three and the
    // busy page showing.
    EXPECT_EQ(boxes, std::vector<std::string>{"Fehler(2)"});
    EXPECT_EQ(sim.frameCount(), 4u);
    EXPECT_TRUE(form->ComPort1.Connected());
    EXPECT_EQ(page(), "AdvTabSheet3");
    EXPECT_TRUE(form->ProgressBlocks->isVisible());
    EXPECT_EQ(form->ProgressBlocks->value(), 1);
    EXPECT_EQ(form->ProgressBlocks->maximum(), 3);
    form->CloseConn();
    EXPECT_FALSE(form->ComPort1.Connected());
}

TEST_F(RunTest, CheckFrameCarriesFieldFB) {
    sim.setDeviceType("03");
    // The check frame's type comes from FB, not from a fixed value, so changing FB changes the
    // frame the remote sees.
    form->FB = "03";
    image("103F");
    EXPECT_EQ(programme(), 1);
    ASSERT_GE(sim.frameCount(), 1u);
    EXPECT_EQ(sim.frames()[0], std::string("\x02\x24\x30\x33\x03"));
}

// A user who closes the wizard during the transfer does not leave it writing on in the
// background: at most the block already on its way goes out after the close.
TEST_F(RunTest, ClosingDuringTransferStopsIt) {
    if (test::kOnWindows)
        GTEST_SKIP() << "a listener on every frame runs on the simulator's thread, which is in "
                        "another process here";
    // 0x1000 to 0x11FF is 512 cells, eight blocks.
    image("11FF"); // eight blocks: frames 3..10
    sim.setFrameListener([this](const sim::FrameRecord&) {
        // The listener runs on the simulator's thread, so the close is queued to the form's thread
        // instead of called directly; four frames are check, prepare and two blocks.
        if (sim.frameCount() == 4)
            QMetaObject::invokeMethod(
                form, [this] { form->close(); }, Qt::QueuedConnection);
    });
    EXPECT_EQ(programme(), 1);
    sim.setFrameListener(nullptr);
    EXPECT_FALSE(form->isVisible());
    EXPECT_GE(sim.frameCount(), 4u);
    // Four or five frames: the close may arrive while one more block is already on its way, never
    // later.
    EXPECT_LE(sim.frameCount(), 5u);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(form->ComPort1.Connected());
    // Closing during the run still sends the browser back exactly once.
    EXPECT_EQ(browser->backCalls, 1);
}

TEST_F(RunTest, MissingFailurePictureLeavesTextsAndRaisesFileError) {
    // The folder lacks pic6x.jpg, the failure picture.
    form->PictureFolder = folderWith({"pic2x.jpg", "pic5x.jpg", "Corvana.gif"});
    sim.unplug();
    EXPECT_THROW(form->OpenFernbedienung(), EInOutError);
    // The failure texts are set before the picture is loaded, so they stand even though loading
    // failed.
    EXPECT_EQ(form->LabelQYX5->Caption(), kNoHardwareDe);
    EXPECT_EQ(form->LabelFB5->Caption(), kNoHardwareEn);
    EXPECT_EQ(page(), "AdvTabSheet3");
}

TEST_F(RunTest, EndAddressNotHexadecimalIsConversionError) {
    image("103F");
    // The form's initial end-address value, which is not hexadecimal.
    form->se_address2 = "Edit1";
    ASSERT_EQ(form->OpenFernbedienung(), 1);
    form->SendenHEXFile();
    EXPECT_EQ(form->Run.result().outcome, Outcome::NotANumber);
    // The conversion puts '$' before the text, and that form appears in the message.
    EXPECT_EQ(form->Run.result().detail, "'$Edit1' ist kein gültiger Integerwert");
    form->CloseConn();
}
