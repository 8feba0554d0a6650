// The main window on Windows with the platform's WebBrowser control behind its browser, on
// Qt's windows platform. Wine has no HTML engine here: the control sends its requests and
// reports their start, but never completes a navigation, so the completion is delivered to
// our event sink as the control would deliver it.
#include <windows.h>

#include <exdispid.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

#include "info/CorvanaBrowserPellquinInfo.h"
#include "platform/webbrowser_win32.h"
#include "shell/CorvanaBrowserLogin.h"
#include "shell/application.h"
#include "shell/appstate.h"
#include "shell/controlbrowser_win32.h"
#include "shell/corvanabrowser.h"
#include "tests/netsupport/httpstub.h"
#include "tests/shell/modalwatch.h"
#include "tests/support/scratchdir.h"
#include "tests/support/userregistry.h"
#include "tests/support/waitfor.h"
#include "tests/win32/browserevents.h"
#include "util/errors.h"
#include "util/registry.h"
#include "util/settings.h"
#include "widgets/messages.h"
#include "widgets/picturethreads.h"
#include "wizard/CorvanaBrowserPellquin.h"

using namespace corvana;
using test::ModalWatch;

using corvana::test::waitFor;

namespace {

class ControlWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ui::setMessageHook([this](const ui::MessageRecord& r) { boxes.push_back(r.text); });
        LoginEditMode = 0;
        Form4 = new TForm4(); // the platform's browser, not a fake
        Form1 = new TForm1(*Form4);
        Form2 = new TForm2();
        Form3 = new TForm3();
        browser = dynamic_cast<ControlBrowser*>(Form4->WebBrowser1);
        ASSERT_NE(browser, nullptr);
        ASSERT_NE(browser->control(), nullptr) << "the control was not created";
    }
    void TearDown() override {
        DestroyWindowSet();
        ui::setMessageHook(nullptr);
    }

    // The control reports a completed navigation of its top-level page to our sink.
    void complete(const wchar_t* url) {
        auto* control = browser->control();
        test::EventArgs()
            .window(control->browser())
            .address(url)
            .invokeOn(&control->events(), DISPID_NAVIGATECOMPLETE2);
        QApplication::processEvents();
    }

    test::ScratchUserRegistry registry; // nothing stored: a first start
    test::HttpStub portal;
    test::ScopedEnv portalDe{"CORVANA_PORTAL_HOST_DE", portal.hostPort()};
    test::ScopedEnv portalInt{"CORVANA_PORTAL_HOST_INT", portal.hostPort()};
    ControlBrowser* browser = nullptr;
    std::vector<std::string> boxes;
};

TEST_F(ControlWindow, TheControlFillsTheBrowserAreaAndFollowsTheWindow) {
    ModalWatch login(Form3); // first start: the login window comes first, closed unsaved
    Form4->show();
    const HWND control = browser->control()->controlWindow();
    ASSERT_TRUE(::IsWindow(control));
    EXPECT_TRUE(::IsWindowVisible(control));
    for (const QSize size : {QSize(738, 705), QSize(900, 600)}) {
        Form4->resize(size);
        QApplication::processEvents();
        RECT r{};
        ::GetWindowRect(control, &r);
        const QWidget* area = Form4->WebBrowser1->widget();
        const qreal ratio = area->devicePixelRatioF();
        EXPECT_EQ(r.right - r.left, static_cast<LONG>(area->width() * ratio));
        EXPECT_EQ(r.bottom - r.top, static_cast<LONG>(area->height() * ratio));
    }
}

// First start: the login window asks, the user saves, and the login address goes out through
// the control as it does through the Linux browser.
TEST_F(ControlWindow, FirstStartLoginReachesThePortalAsOnLinux) {
    ModalWatch login(Form3, [] {
        Form3->Edit1->setText(QStringLiteral("kunde 7"));
        Form3->Edit2->setText(QStringLiteral("geh&eim"));
        Form3->ComboBox1->setEditText(QStringLiteral("Deutsch"));
        Form3->Button1->click();
    });
    Form4->show();
    EXPECT_EQ(login.openedModal, 1);
    ASSERT_TRUE(waitFor([&] { return !portal.requests().empty(); })) << "no request arrived";
    const std::string raw = portal.requests()[0].raw;
    EXPECT_EQ(raw.substr(0, raw.find("\r\n")),
              "GET /Login.aspx?SPK=DE&userid=kunde%207&passcode=geh&eim HTTP/1.1");
    const QString address = QString::fromStdString("http://" + portal.hostPort() +
                                                   "/Login.aspx?SPK=DE&userid=kunde%207&"
                                                   "passcode=geh&eim");
    EXPECT_EQ(browser->LocationURL(), address);
    EXPECT_TRUE(boxes.empty());
}

// The control's own answer to Back with no page before: the error that the Back button swallows.
TEST_F(ControlWindow, BackWithNoHistoryRaisesTheErrorTheButtonSwallows) {
    try {
        browser->GoBack();
        ADD_FAILURE() << "no error";
    } catch (const EBrowserError& e) {
        EXPECT_STREQ(e.what(), "Unbekannter Fehler");
    }
    EXPECT_THROW(browser->GoForward(), EBrowserError);
    Form4->AdvToolBarButton5->click();
    Form4->AdvToolBarButton2->click();
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ControlWindow, ACompletedOrderPageOpensTheWizard) {
    struct Row {
        const wchar_t* url;
        bool opens;
    } rows[] = {
        {L"http://h/Corvana/(S(x))/DownloadFB.aspx?a=QYX12345-PQ&FB=02", true},
        {L"http://h/Corvana/(S(x))/Default.aspx?SPK=DE", false},
        {L"http://h/downloadfb.aspx?a=QYX12345-PQ", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(QString::fromWCharArray(r.url).toStdString());
        ModalWatch wizard(Form1);
        complete(r.url);
        EXPECT_EQ(wizard.openedModal, r.opens ? 1 : 0);
    }
}

} // namespace

// Qt's own platform for Windows, so that the browser area is a window of the system's.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const corvana::widgets::PictureThreads pictureThreads; // outlives the application object
    const test::TempDir state;
    const test::ScopedEnv stateHome("XDG_STATE_HOME", state.path());
    qputenv("QT_QPA_PLATFORM", "windows");
    TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
