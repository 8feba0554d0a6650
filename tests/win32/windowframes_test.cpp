// The login and device info windows on Qt's windows platform, read from outside with Win32:
// their outer frames (GetWindowRect) have the designs' sizes and places, their client areas what
// those frames leave, and the info window's texts are drawn in a bold face 13 pixels high.
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <gtest/gtest.h>

#include "info/CorvanaBrowserPellquinInfo.h"
#include "platform/windows_names.h"
#include "shell/CorvanaBrowserLogin.h"
#include "tests/support/scratchdir.h"
#include "widgets/picturethreads.h"

using namespace corvana;

namespace {

struct Frame {
    RECT outer{};
    RECT client{};
};

Frame frameOf(QWidget* w) {
    QApplication::processEvents();
    Frame f;
    const HWND hwnd = reinterpret_cast<HWND>(w->winId());
    ::GetWindowRect(hwnd, &f.outer);
    ::GetClientRect(hwnd, &f.client);
    return f;
}

// Qt sizes the client area from the frame the system announces for the window's style; under
// wine without a display the window then gets another frame than announced, and no program can
// meet an outer size there. On Windows the two agree.
bool frameAsAnnounced(QWidget* w, const Frame& f) {
    const QRect frame = w->frameGeometry();
    const QRect client = w->geometry();
    return frame.width() - client.width() == (f.outer.right - f.outer.left) - f.client.right &&
           frame.height() - client.height() == (f.outer.bottom - f.outer.top) - f.client.bottom;
}

void expectOuter(const Frame& f, int left, int top, int width, int height) {
    EXPECT_EQ(f.outer.left, left);
    EXPECT_EQ(f.outer.top, top);
    EXPECT_EQ(f.outer.right - f.outer.left, width);
    EXPECT_EQ(f.outer.bottom - f.outer.top, height);
    // A frame of the system's around a smaller client area.
    EXPECT_LT(f.client.right, width);
    EXPECT_LT(f.client.bottom, height);
}

TEST(WinWindowFrames, TheLoginWindow) {
    TForm3 login;
    login.show();
    const Frame f = frameOf(&login);
    if (!frameAsAnnounced(&login, f))
        GTEST_SKIP() << "the window got another frame than the system announced (wine)";
    expectOuter(f, 378, 225, 266, 251);
    EXPECT_EQ(login.width(), f.client.right);
    EXPECT_EQ(login.height(), f.client.bottom);
}

TEST(WinWindowFrames, TheDeviceInfoWindowAndItsTexts) {
    TForm2 info;
    info.show();
    const Frame f = frameOf(&info);
    if (frameAsAnnounced(&info, f)) {
        expectOuter(f, 406, 337, 515, 307);
        EXPECT_EQ(info.AdvPanel1->width(), f.client.right);
        EXPECT_EQ(info.AdvPanel1->height(), f.client.bottom);
    } // else wine: see frameAsAnnounced; the texts are checked all the same
    for (const widgets::TLabel* label : {info.Label3, info.Label5, info.Label7}) {
        const QFontInfo drawn(label->font());
        EXPECT_TRUE(drawn.bold()) << drawn.family().toStdString();
        EXPECT_EQ(drawn.pixelSize(), 13);
        // A fresh wine prefix has no Arial; Windows always has it.
        if (QFontDatabase::hasFamily(QStringLiteral("Arial"))) {
            EXPECT_EQ(drawn.family(), "Arial");
        }
    }
}

} // namespace

// Qt's own platform for Windows: the windows get frames of the system's.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const corvana::widgets::PictureThreads pictureThreads; // outlives the application object
    const test::TempDir state;
    const test::ScopedEnv stateHome("XDG_STATE_HOME", state.path());
    qputenv("QT_QPA_PLATFORM", "windows");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
