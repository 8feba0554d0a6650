#include "shell/pagepolicy.h"

#include <QAuthenticator>
#include <QPointer>
#include <QWebEngineCertificateError>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEnginePage>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>
#include <QWidget>

#include "shell/downloads.h"
#include "widgets/messages.h"
#include "widgets/prompts.h"

namespace corvana {
namespace {

QString hostOf(const QUrl& url) {
    return url.port() > 0 ? QStringLiteral("%1:%2").arg(url.host()).arg(url.port()) : url.host();
}

// Asks for the answer to one challenge. The answer goes to the engine for this challenge
// and is not kept here; a cancelled prompt lets the request fail with the server's reply.
void signIn(const QString& text, QAuthenticator* authenticator, QWidget* parent) {
    QString user, password;
    if (!ui::askSignIn(text, user, password, parent)) {
        *authenticator = QAuthenticator();
        return;
    }
    authenticator->setUser(user);
    authenticator->setPassword(password);
    password.fill(QLatin1Char('\0'));
}

} // namespace

void equipPortalPage(QWebEnginePage* page, QWidget* window, std::function<void()> print) {
    QPointer<QWidget> owner(window);
    auto parent = [owner]() -> QWidget* { return owner ? owner->window() : nullptr; };

    // The engine's PDF viewer is a plugin: without plugins a PDF becomes a download.
    page->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    page->settings()->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);

    new DownloadController(page, window);

    QObject::connect(page, &QWebEnginePage::authenticationRequired, page,
                     [parent](const QUrl& url, QAuthenticator* authenticator) {
                         signIn(QStringLiteral("Der Server %1 verlangt eine Anmeldung (%2). / "
                                               "The server %1 asks you to sign in (%2).")
                                    .arg(hostOf(url), authenticator->realm()),
                                authenticator, parent());
                     });
    QObject::connect(page, &QWebEnginePage::proxyAuthenticationRequired, page,
                     [parent](const QUrl&, QAuthenticator* authenticator, const QString& proxy) {
                         signIn(QStringLiteral("Der Proxy %1 verlangt eine Anmeldung (%2). / "
                                               "The proxy %1 asks you to sign in (%2).")
                                    .arg(proxy, authenticator->realm()),
                                authenticator, parent());
                     });

    // Refused, never accepted: the engine shows its error page and loads nothing of the site.
    QObject::connect(page, &QWebEnginePage::certificateError, page,
                     [](const QWebEngineCertificateError& error) {
                         QWebEngineCertificateError refused(error);
                         refused.rejectCertificate();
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
    QObject::connect(page, &QWebEnginePage::printRequested, page, [page, print = std::move(print)] {
        QMetaObject::invokeMethod(
            page, [print] { ui::guarded(print); }, Qt::QueuedConnection);
    });
}

} // namespace corvana
