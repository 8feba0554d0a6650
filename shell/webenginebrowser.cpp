#include "shell/webenginebrowser.h"

#include <QDesktopServices>
#include <QRandomGenerator>
#include <QWebEngineHistory>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include "shell/pagepolicy.h"
#include "shell/popups.h"
#include "shell/printing.h"
#include "util/errors.h"
#include "util/navigationrule.h"
#include "util/textpos.h"
#include "widgets/messages.h"

namespace corvana {
namespace {

// The errors the control reports, in the texts the error display shows for them.
constexpr const char* kFailed = "Unbekannter Fehler";        // E_FAIL
constexpr const char* kNotSupported = "OLE-Fehler 80040100"; // OLECMDERR_E_NOTSUPPORTED
constexpr const char* kDisabled = "OLE-Fehler 80040101";     // OLECMDERR_E_DISABLED

// Reports every document that a frame reaches, frames included, and pages restored from the
// back-forward cache (they get no new document). Runs in a world of its own, so the page's
// scripts can neither see the tag nor fake a report.
QString reportScript(const QString& tag) {
    return QStringLiteral(R"JS((function () {
  var report = function () {
    console.log("%1" + (window.top === window ? "T" : "F") + location.href);
  };
  report();
  window.addEventListener("pageshow", function (e) { if (e.persisted) report(); });
})();)JS")
        .arg(tag);
}

} // namespace

// The page: picks our reports out of the console. Where its pages may go is PortalPage's rule.
class WebEngineBrowser::Page final : public PortalPage {
public:
    Page(WebEngineBrowser* owner, QWebEngineProfile* profile, QObject* parent)
        : PortalPage(profile, parent), owner_(owner),
          tag_(QStringLiteral("\x1f") +
               QString::number(QRandomGenerator::system()->generate64(), 36) +
               QStringLiteral(" ")) {
        QWebEngineScript script;
        script.setName(QStringLiteral("corvana-navigate-complete"));
        script.setSourceCode(reportScript(tag_));
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        script.setRunsOnSubFrames(true);
        scripts().insert(script);
    }

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override {
        // The portal's own messages are dropped, not passed on to standard error: they may
        // quote an address with the session in it.
        Q_UNUSED(level);
        Q_UNUSED(lineNumber);
        Q_UNUSED(sourceID);
        if (!message.startsWith(tag_) || message.size() < tag_.size() + 1)
            return;
        const bool topLevel = message.at(tag_.size()) == QLatin1Char('T');
        owner_->documentReached(message.mid(tag_.size() + 1), topLevel);
    }

private:
    WebEngineBrowser* owner_;
    QString tag_;
};

WebEngineBrowser::WebEngineBrowser() : view_(new QWebEngineView()) {
    // Off the record (a profile without a storage name): cookies, cache and history of the
    // portal session stay in memory. It outlives the page, which goes with the view first.
    auto* profile = new QWebEngineProfile(this);
    page_ = new Page(this, profile, view_);
    view_->setPage(page_);
    // The page's own print button takes the toolbar's path.
    equipPortalPage(page_, view_,
                    {[this] { ExecWB(OLECMDID_PRINT, OLECMDEXECOPT_PROMPTUSER); },
                     [this](const QString& text) {
                         if (OnStatusText)
                             OnStatusText(text);
                     },
                     [this](QWebEngineNewWindowRequest& request) { openWindow(request); }});
}

WebEngineBrowser::~WebEngineBrowser() {
    // The windows the pages opened, and the view (unless gone with its window), go with
    // their pages before the profile does.
    for (const auto& window : windows_)
        delete window.data();
    delete view_.data();
}

void WebEngineBrowser::openWindow(QWebEngineNewWindowRequest& request) {
    // The user started it (the page's policy refuses the others); the portal's rule decides
    // whether it is a window of ours, the user's browser, or nothing.
    if (!PortalPage::allowed(request.requestedUrl(), NavigationKind::NewWindow, true))
        return;
    // An order page stays in the main window, where its completion opens the wizard.
    const QString url = request.requestedUrl().toString(QUrl::FullyEncoded);
    if (Pos("DownloadFB", narrowText(url)) > 1) {
        page_->load(request.requestedUrl());
        return;
    }
    windows_.removeAll(nullptr);
    auto* window = new BrowserWindow(page_->profile(), view_ ? view_->window() : nullptr,
                                     [this](QWebEngineNewWindowRequest& r) { openWindow(r); });
    windows_.append(window);
    window->show();
    request.openIn(window->page());
}

QWidget* WebEngineBrowser::widget() {
    return view_;
}

void WebEngineBrowser::documentReached(const QString& URL, bool topLevel) {
    // Reported from inside the engine's own dispatch: the handler (which may run the
    // wizard's modal loop) runs from our event loop instead, in the order of the reports.
    QMetaObject::invokeMethod(
        this, [this, URL, topLevel] { ui::guarded([&] { fireNavigateComplete2(URL, topLevel); }); },
        Qt::QueuedConnection);
}

void WebEngineBrowser::Navigate(const QString& URL) {
    page_->load(QUrl(URL));
}

void WebEngineBrowser::GoBack() {
    if (!page_->history()->canGoBack())
        throw EBrowserError(kFailed);
    page_->triggerAction(QWebEnginePage::Back);
}

void WebEngineBrowser::GoForward() {
    if (!page_->history()->canGoForward())
        throw EBrowserError(kFailed);
    page_->triggerAction(QWebEnginePage::Forward);
}

void WebEngineBrowser::Refresh() {
    page_->triggerAction(QWebEnginePage::Reload);
}

QString WebEngineBrowser::LocationURL() const {
    return page_->url().toString(QUrl::FullyEncoded);
}

void WebEngineBrowser::ExecWB(int cmdID, int cmdexecopt) {
    if (cmdID != OLECMDID_PRINT)
        throw EBrowserError(kNotSupported);
    if (cmdexecopt != OLECMDEXECOPT_DODEFAULT && cmdexecopt != OLECMDEXECOPT_PROMPTUSER &&
        cmdexecopt != OLECMDEXECOPT_DONTPROMPTUSER)
        throw EBrowserError(kNotSupported);
    if (page_->url().isEmpty() || page_->printer()->busy())
        throw EBrowserError(kDisabled); // nothing to print, or a job still running
    page_->printer()->print(cmdexecopt != OLECMDEXECOPT_DONTPROMPTUSER);
}

std::unique_ptr<TWebBrowser> createPlatformBrowser() {
    return std::make_unique<WebEngineBrowser>();
}

} // namespace corvana
