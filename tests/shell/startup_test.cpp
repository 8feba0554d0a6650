/*
 * Tests the application's startup: creating and destroying the window set, how error texts are
 * punctuated for display, and that an error thrown while an event is handled becomes a message box
 * instead of ending the event loop. Captured installs a hook that records each box instead of
 * showing it. main declares the picture threads before the application object, so they are
 * destroyed after it, and runs every test on Qt's offscreen platform.
 */
#include <QApplication>
#include <QEvent>
#include <gtest/gtest.h>
#include <vector>

#include "info/CorvanaBrowserPellquinInfo.h"
#include "shell/CorvanaBrowserLogin.h"
#include "shell/application.h"
#include "shell/appstate.h"
#include "shell/corvanabrowser.h"
#include "util/errors.h"
#include "widgets/messages.h"
#include "widgets/picturethreads.h"
#include "wizard/CorvanaBrowserPellquin.h"

using namespace corvana;

namespace {

// Collects every message box raised while it lives; the destructor clears the hook so a later box
// is not pushed into this freed vector.
struct Captured {
    std::vector<ui::MessageRecord> boxes;
    Captured() {
        ui::setMessageHook([this](const ui::MessageRecord& r) { boxes.push_back(r); });
    }
    ~Captured() { ui::setMessageHook(nullptr); }
};

class Thrower : public QObject {
public:
    // Throws only for User events, so the error leaves from inside Qt's dispatch; all other events
    // go to QObject as usual.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User)
            throw EConvertError("'$xy' ist kein gültiger Integerwert");
        return QObject::event(e);
    }
};

} // namespace

TEST(Startup, WindowSetIsCreatedHiddenWithCaptions) {
    EXPECT_EQ(LoginEditMode, 0);
    CreateWindowSet();
    ASSERT_TRUE(Form4 && Form1 && Form2 && Form3);
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_FALSE(Form3->isVisible());
    EXPECT_EQ(Form4->windowTitle(), "Corvana Halvern GmbH");
    EXPECT_EQ(Form1->windowTitle(), "Corvana Pellquin");
    EXPECT_EQ(Form2->windowTitle(), "Corvana Pellquin Info");
    EXPECT_EQ(Form3->windowTitle(), "Corvana Halvern Login");
    DestroyWindowSet();
    EXPECT_EQ(Form4, nullptr);
}

// A dot is added only after a final letter or digit: "'$xy'" ends in a quote and stays as it is,
// and the empty text stays empty.
TEST(ErrorDisplay, DotAppendedAfterLettersAndDigitsOnly) {
    struct Row {
        const char* text;
        const char* shown;
    } rows[] = {
        {"Fehler", "Fehler."},
        {"E/A-Fehler 5", "E/A-Fehler 5."},
        {"'$xy'", "'$xy'"},
        {"No Hardware!", "No Hardware!"},
        {"Ende.", "Ende."},
        {"", ""},
        {"Integerwert", "Integerwert."},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ui::errorDisplayText(r.text), r.shown) << r.text;
}

TEST(ErrorDisplay, UncaughtErrorShowsStopBoxAndLoopSurvives) {
    Captured cap;
    Thrower t;
    // an error escaping an event into Qt's dispatch is caught by the application object
    QCoreApplication::postEvent(&t, new QEvent(QEvent::User));
    // Delivers the posted event now, so its box is recorded before the assertions run.
    QCoreApplication::processEvents();
    ASSERT_EQ(cap.boxes.size(), 1u);
    EXPECT_EQ(cap.boxes[0].text, "'$xy' ist kein gültiger Integerwert.");
    EXPECT_EQ(cap.boxes[0].icon, ui::MsgIcon::Stop);
    EXPECT_EQ(cap.boxes[0].title, "test_startup");
    // ui::guarded leads an escaping error to the same stop box, so "x" is shown as "x.".
    ui::guarded([] { throw EConvertError("x"); });
    ASSERT_EQ(cap.boxes.size(), 2u);
    EXPECT_EQ(cap.boxes[1].text, "x.");
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const corvana::widgets::PictureThreads pictureThreads; // outlives the application object
    // Must be set before TApplication is constructed, because Qt picks its platform then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
