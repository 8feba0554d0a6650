// The main window with the real Qt WebEngine control against the portal stand-in.
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <algorithm>
#include <gtest/gtest.h>

#include "shell/application.h"
#include "shell/appstate.h"
#include "shell/corvanabrowser.h"
#include "tests/shell/modalwatch.h"
#include "tests/support/scratchdir.h"
#include "tests/support/waitfor.h"
#include "tools/portal/standin.h"
#include "util/errors.h"
#include "util/registry.h"
#include "util/settings.h"
#include "widgets/messages.h"
#include "wizard/CorvanaBrowserPellquin.h"

using namespace corvana;
using test::ModalWatch;

using corvana::test::waitFor;

namespace {

const char* const kSession = "ab3dxy0qz1rrt5vw2kk4mn0p";

class RealBrowser : public ::testing::Test {
protected:
    test::TempDir home;
    test::ScopedEnv config{"XDG_CONFIG_HOME", home.path()};
    tools::PortalStandIn portal{{"--session", kSession}};
    test::ScopedEnv hostInt{"CORVANA_PORTAL_HOST_INT", portal.host()};
    test::ScopedEnv hostDe{"CORVANA_PORTAL_HOST_DE", portal.host()};
    std::vector<ui::MessageRecord> boxes;
    struct Event {
        QString url;
        bool topLevel;
        QString location; // LocationURL as the handler would read it
    };
    std::vector<Event> events;

    void SetUp() override {
        ui::setMessageHook([this](const ui::MessageRecord& r) { boxes.push_back(r); });
        CreateWindowSet();
        // Record every completion on its way to the window's own handler.
        auto handler = Form4->WebBrowser1->OnNavigateComplete2;
        Form4->WebBrowser1->OnNavigateComplete2 = [this, handler](const QString& url, bool top) {
            events.push_back({url, top, Form4->WebBrowser1->LocationURL()});
            handler(url, top);
        };
    }
    void TearDown() override {
        DestroyWindowSet();
        ui::setMessageHook(nullptr);
    }

    QString base() const {
        return QStringLiteral("http://%1").arg(QString::fromStdString(portal.host()));
    }

    bool reached(const QString& url, bool topLevel) const {
        return std::any_of(events.begin(), events.end(),
                           [&](const Event& e) { return e.url == url && e.topLevel == topLevel; });
    }
};

TEST_F(RealBrowser, LoginThenOrderPageOpensTheWizardWithItsAddress) {
    TWebBrowser* browser = Form4->WebBrowser1;
    EXPECT_EQ(browser->LocationURL(), "");
    EXPECT_THROW(browser->GoBack(), EBrowserError);
    EXPECT_THROW(browser->ExecWB(OLECMDID_PRINT, OLECMDEXECOPT_PROMPTUSER), EBrowserError);
    EXPECT_THROW(browser->ExecWB(5, 0), EBrowserError);

    RegWriteString(settings::kCredentialsKey, settings::kUserIdValue, "kunde 7", HKEY_CURRENT_USER);
    RegWriteString(settings::kCredentialsKey, settings::kPasscodeValue, "geh&eim",
                   HKEY_CURRENT_USER);
    RegWriteString(settings::kCredentialsKey, settings::kLanguageValue, "DE", HKEY_CURRENT_USER);
    Form4->show();

    // the login request, then the portal's start page after its redirect
    const QString start = base() + "/(S(" + kSession + "))/Default.aspx?SPK=DE&user=kunde%207";
    ASSERT_TRUE(waitFor([&] { return reached(start, true); })) << "start page never completed";
    const auto requests = portal.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0], "GET /Login.aspx?SPK=DE&userid=kunde%207&passcode=geh&eim HTTP/1.1");
    EXPECT_EQ(browser->LocationURL(), start);
    EXPECT_THROW(browser->GoForward(), EBrowserError);

    const QString order =
        base() + "/Corvana/(S(" + kSession + "))/DownloadFB.aspx?a=QYX12345-PQ&FB=02";
    QString seen;
    ModalWatch wizard(Form1, [&] { seen = Form4->WebBrowser1->LocationURL(); });
    browser->Navigate(order);
    ASSERT_TRUE(waitFor([&] { return wizard.opened > 0; })) << "wizard never opened";
    EXPECT_EQ(wizard.openedModal, 1);
    EXPECT_EQ(seen, order);
    EXPECT_TRUE(reached(order, true));
    for (const Event& e : events) {
        if (e.topLevel) {
            EXPECT_EQ(e.location, e.url) << "LocationURL lagged behind its completion";
        }
    }

    // closing the wizard sends the browser back; forward reaches the order page again
    ASSERT_TRUE(waitFor([&] { return browser->LocationURL() == start; }));
    browser->GoForward();
    ASSERT_TRUE(waitFor([&] { return wizard.opened == 2; })) << "forward did not come back";
    EXPECT_EQ(seen, order);
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
}

TEST_F(RealBrowser, OrderPageInAFrameOpensTheWizard) {
    const QString page = base() + "/(S(" + kSession + "))/Frames.aspx?FB=03";
    const QString frame = base() + "/(S(" + kSession + "))/DownloadFB.aspx?a=QYX10003-PQ&FB=03";
    QString seen;
    ModalWatch wizard(Form1, [&] { seen = Form4->WebBrowser1->LocationURL(); });
    Form4->WebBrowser1->Navigate(page);
    ASSERT_TRUE(waitFor([&] { return wizard.opened > 0; })) << "wizard never opened";
    EXPECT_TRUE(reached(page, true));
    EXPECT_TRUE(reached(frame, false));
    // the frame's completion comes after its page's, and the address is the page's
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].url, page);
    EXPECT_EQ(seen, page);
    EXPECT_EQ(wizard.opened, 1);
}

std::vector<QString>* qtMessages = nullptr;

// The portal's console messages never reach standard error (they may quote an address with
// the session in it), and the browser's profile keeps nothing of the session on disk.
TEST_F(RealBrowser, PortalConsoleStaysQuietAndTheProfileIsOffTheRecord) {
    auto* view = qobject_cast<QWebEngineView*>(Form4->WebBrowser1->widget());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->page()->profile()->isOffTheRecord());
    EXPECT_TRUE(view->page()->profile()->storageName().isEmpty());

    std::vector<QString> messages;
    qtMessages = &messages;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (qtMessages)
                qtMessages->push_back(text);
        });
    // The page logs, then leaves: its next page's completion comes after the message.
    const QString next = base() + "/(S(" + kSession + "))/Default.aspx?SPK=DE";
    Form4->WebBrowser1->Navigate("data:text/html,<script>console.error('at /(S(" +
                                 QString(kSession) + "))/');console.warn('" + kSession +
                                 "');location.replace('" + next + "');</script>");
    const bool left = waitFor([&] { return reached(next, true); });
    qInstallMessageHandler(previous);
    qtMessages = nullptr;
    ASSERT_TRUE(left) << "the page never went on";
    for (const QString& m : messages)
        EXPECT_FALSE(m.contains(kSession)) << m.toStdString();
}

// Where the user's default browser would be asked to open an address.
class DefaultBrowser final : public QObject {
    Q_OBJECT
public:
    DefaultBrowser() {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
    }
    ~DefaultBrowser() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }
    std::vector<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

// The portal window's rule (util/navigationrule.h) on Linux: "localhost" names the same
// stand-in under another host name, so anything the rule let through would reach it.
TEST_F(RealBrowser, ThePortalWindowKeepsToThePortal) {
    DefaultBrowser user;
    const QString port = QString::fromStdString(portal.host()).section(QLatin1Char(':'), 1);
    const QString page = QStringLiteral("/(S(%1))/Default.aspx?SPK=DE&").arg(kSession);
    const QString foreign = "http://localhost:" + port + page + "away=1";
    const QString framed = "http://localhost:" + port + page + "frame=1";
    const QString popup = base() + page + "popup=1";
    const QString file = QStringLiteral("file:///etc/hostname");
    Form4->WebBrowser1->Navigate(
        "data:text/html,<iframe src='" + framed + "'></iframe><iframe src='" + file +
        "'></iframe><script>window.open('" + popup + "');setTimeout(function(){location.href='" +
        foreign + "'},300);</script>");
    ASSERT_TRUE(waitFor([&] { return !user.opened.empty(); })) << "the page never left";
    EXPECT_EQ(user.opened, std::vector<QUrl>{QUrl(foreign)});
    // A frame of another host loads where it is.
    EXPECT_TRUE(waitFor([&] { return reached(framed, false); }));
    EXPECT_FALSE(reached(file, false));
    for (const auto& r : portal.requests()) {
        EXPECT_EQ(r.find("away=1"), std::string::npos) << r;
        EXPECT_EQ(r.find("popup=1"), std::string::npos) << r;
    }
}

} // namespace

#include "webengine_test.moc"
