#include "shell/pagepolicy.h"

#include <QAuthenticator>
#include <QDesktopServices>
#include <QPointer>
#include <QSet>
#include <QWebEngineCertificateError>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>
#include <QWidget>

#include "shell/downloads.h"
#include "shell/printing.h"
#include "widgets/messages.h"
#include "widgets/prompts.h"

namespace corvana {
namespace {

QString hostOf(const QUrl& url) {
    return url.port() > 0 ? QStringLiteral("%1:%2").arg(url.host()).arg(url.port()) : url.host();
}

// Asks for the answer to one challenge. The answer goes to the engine for this challenge
// and is not kept here; a cancelled prompt lets the request fail with the server's reply.
// The same challenge coming back at once means the answer was not accepted: the prompt
// says so. `answered` holds the challenges answered since the page last finished loading.
void signIn(QString text, const QString& challenge, QSet<QString>& answered,
            QAuthenticator* authenticator, QWidget* parent) {
    if (answered.contains(challenge))
        text = QStringLiteral("Die Anmeldung wurde nicht angenommen, bitte erneut versuchen. / "
                              "The sign-in was not accepted, please try again.\n\n") +
               text;
    QString user, password;
    answered.remove(challenge);
    if (!ui::askSignIn(text, user, password, parent)) {
        *authenticator = QAuthenticator();
        return;
    }
    authenticator->setUser(user);
    authenticator->setPassword(password);
    password.fill(QLatin1Char('\0'));
    answered.insert(challenge);
}

QString escaped(const QString& s) {
    return s.toHtmlEscaped();
}

} // namespace

struct PortalPageAccess {
    static void setPrinter(PortalPage* page, PagePrinter* printer) { page->printer_ = printer; }
};

PortalPage::PortalPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {}

bool PortalPage::allowed(const QUrl& url, NavigationKind kind, bool userStarted) {
    switch (judgeNavigation({url.toString().toStdString(), kind, userStarted})) {
    case NavigationVerdict::Stay:
        return true;
    case NavigationVerdict::OpenInDefaultBrowser:
        QDesktopServices::openUrl(url);
        return false;
    case NavigationVerdict::Cancel:
        return false;
    }
    return false;
}

bool PortalPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // The portal window's rule, as on Windows: another host goes to the user's browser. What
    // the tool loads itself (the login address, a new window judged already) is not a page's
    // doing.
    if (type != NavigationTypeTyped &&
        !allowed(url, isMainFrame ? NavigationKind::TopLevel : NavigationKind::Frame, false))
        return false;
    // A form's body could not be sent again: it goes now, the printout is taken already.
    if (isMainFrame && printer_ && type != NavigationTypeFormSubmitted &&
        printer_->holds(url, type == NavigationTypeBackForward))
        return false;
    return true;
}

QString certificatePage(const QString& host) {
    // In the tool's colours, German first; no link onward, nothing of the site.
    return QStringLiteral(
               "<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\">"
               "<title>Zertifikat nicht vertrauenswuerdig / Certificate not trusted</title><style>"
               "body{font-family:Tahoma,Verdana,sans-serif;font-size:13px;margin:0;"
               "background:#f4f6f9;color:#222}"
               "header{background:linear-gradient(#b9d1ea,#99b4d1);padding:14px 24px}"
               "header h1{margin:0;font-size:18px}main{padding:18px 24px;max-width:640px}"
               "p{line-height:1.5}.host{font-family:monospace;font-weight:bold}</style></head>"
               "<body><header><h1>Zertifikat nicht vertrauenswuerdig / Certificate not "
               "trusted</h1></header><main>"
               "<p>Das Zertifikat des Portals <span class=\"host\">%1</span> ist nicht "
               "vertrauenswuerdig. Die Verbindung wurde nicht aufgebaut, von der Seite wurde "
               "nichts geladen. Bitte wenden Sie sich an Corvana Halvern.</p>"
               "<p>The certificate of the portal <span class=\"host\">%1</span> is not "
               "trusted. The connection was not made; nothing of the page was loaded. Please "
               "contact Corvana Halvern.</p></main></body></html>")
        .arg(escaped(host));
}

void equipPortalPage(PortalPage* page, QWidget* window, PageHooks hooks) {
    QPointer<QWidget> owner(window);
    auto parent = [owner]() -> QWidget* { return owner ? owner->window() : nullptr; };

    // Before the downloads: a shown PDF it fetches for printing is its own, not the user's.
    PortalPageAccess::setPrinter(page, new PagePrinter(page, window));

    // The engine's PDF viewer is a plugin: without plugins a PDF becomes a download.
    page->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    page->settings()->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);

    new DownloadController(page, window);

    auto answered = std::make_shared<QSet<QString>>();
    QObject::connect(page, &QWebEnginePage::authenticationRequired, page,
                     [parent, answered](const QUrl& url, QAuthenticator* authenticator) {
                         signIn(QStringLiteral("Der Server %1 verlangt eine Anmeldung (%2). / "
                                               "The server %1 asks you to sign in (%2).")
                                    .arg(hostOf(url), authenticator->realm()),
                                hostOf(url) + QLatin1Char('\n') + authenticator->realm(), *answered,
                                authenticator, parent());
                     });
    QObject::connect(
        page, &QWebEnginePage::proxyAuthenticationRequired, page,
        [parent, answered](const QUrl&, QAuthenticator* authenticator, const QString& proxy) {
            signIn(QStringLiteral("Der Proxy %1 verlangt eine Anmeldung (%2). / "
                                  "The proxy %1 asks you to sign in (%2).")
                       .arg(proxy, authenticator->realm()),
                   QStringLiteral("proxy\n") + proxy + QLatin1Char('\n') + authenticator->realm(),
                   *answered, authenticator, parent());
        });

    // Refused, never accepted: nothing of the site loads, and the page that failed is
    // replaced by ours, which names the host (the engine's own would call it unreachable).
    auto refused = std::make_shared<QString>();
    QObject::connect(page, &QWebEnginePage::certificateError, page,
                     [refused](const QWebEngineCertificateError& error) {
                         *refused = hostOf(error.url());
                         QWebEngineCertificateError rejected(error);
                         rejected.rejectCertificate();
                     });
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [page, refused, answered](bool ok) {
        answered->clear();
        const QString host = std::exchange(*refused, QString());
        if (!ok && !host.isEmpty() && hostOf(page->requestedUrl()) == host)
            page->setHtml(certificatePage(host));
    });

    // Windows the page opens: at the user's click a window of the tool's own, otherwise
    // blocked, as browsers do, and said once for the page. A window opened without an
    // address is one the page means to write into: the engine (6.4) crashes the whole tool
    // soon after such a window is shown, so it is refused like a pop-up.
    auto told = std::make_shared<bool>(false);
    QObject::connect(page, &QWebEnginePage::loadStarted, page, [told] { *told = false; });
    QObject::connect(page, &QWebEnginePage::newWindowRequested, page,
                     [told, hooks](QWebEngineNewWindowRequest& request) {
                         const QUrl target = request.requestedUrl();
                         const bool blank =
                             target.isEmpty() || target.scheme() == QLatin1String("about");
                         if (request.isUserInitiated() && !blank && hooks.openWindow) {
                             ui::guarded([&] { hooks.openWindow(request); });
                             return;
                         }
                         if (!*told && hooks.status)
                             hooks.status(QStringLiteral(
                                 "Ein Fenster der Seite wurde blockiert / A pop-up of the page "
                                 "was blocked"));
                         *told = true;
                     });

    // The portal has no use for any of these; the page gets a plain refusal.
    QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                     [page](const QUrl& origin, QWebEnginePage::Feature feature) {
                         page->setFeaturePermission(origin, feature,
                                                    QWebEnginePage::PermissionDeniedByUser);
                     });
    QObject::connect(page, &QWebEnginePage::fileSystemAccessRequested, page,
                     [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    QObject::connect(page, &QWebEnginePage::registerProtocolHandlerRequested, page,
                     [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });

    // window.print() arrives inside the engine's dispatch; the print dialog runs from ours.
    // The page is held where it is from this moment: a script that prints and moves on at
    // once gets the page it printed on paper.
    QObject::connect(page, &QWebEnginePage::printRequested, page, [page, print = hooks.print] {
        PagePrinter* printer = page->printer();
        const bool held = !printer->busy();
        if (held)
            printer->hold();
        QMetaObject::invokeMethod(
            page,
            [page, print, held] {
                ui::guarded(print);
                if (held && !page->printer()->busy())
                    page->printer()->release(); // nothing printed after all
            },
            Qt::QueuedConnection);
    });
}

} // namespace corvana
