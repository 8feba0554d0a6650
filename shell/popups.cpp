/*
 * Builds the separate window that a portal page opens: a main window holding a web view with a
 * PortalPage of the same profile, a print and a close toolbar action, and a status bar.
 * equipPortalPage gives the page this window's own print hook and status-bar note, and passes on
 * the caller's openWindow, so windows opened from this page are handled the same way in turn. The
 * window deletes itself when closed.
 */
#include "shell/popups.h"

#include <QStatusBar>
#include <QToolBar>
#include <QWebEngineView>

#include "shell/pagepolicy.h"
#include "shell/printing.h"
#include "util/errors.h"
#include "widgets/messages.h"

namespace corvana {
namespace {

// An empty title, as before the page has loaded one, falls back to a generic bilingual name; the
// suffix is appended in every case.
QString titled(const QString& pageTitle) {
    return (pageTitle.isEmpty() ? QStringLiteral("Fenster / Window") : pageTitle) +
           QStringLiteral(" - Corvana Halvern GmbH");
}

} // namespace

BrowserWindow::BrowserWindow(QWebEngineProfile* profile, QWidget* owner,
                             std::function<void(QWebEngineNewWindowRequest&)> openWindow)
    : QMainWindow(owner, Qt::Window), view_(new QWebEngineView(this)),
      page_(new PortalPage(profile, view_)) {
    setObjectName(QStringLiteral("BrowserWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(titled({}));
    resize(720, 640);
    view_->setPage(page_);
    setCentralWidget(view_);

    auto* bar = addToolBar(QStringLiteral("Fenster / Window"));
    bar->setMovable(false);
    bar->setFloatable(false);
    QAction* print = bar->addAction(QStringLiteral("Drucken / Print"));
    print->setObjectName(QStringLiteral("print"));
    QAction* close = bar->addAction(QStringLiteral("Schliessen / Close"));
    close->setObjectName(QStringLiteral("close"));
    setStatusBar(new QStatusBar(this));

    // Prints with the dialog; when a print is still under way print() returns false and the thrown
    // error is shown by ui::guarded, for the toolbar and for the page's window.print() alike.
    auto printPage = [this] {
        if (!page_->printer()->print(true))
            throw EBrowserError("OLE-Fehler 80040101"); // a print still under way
    };
    connect(print, &QAction::triggered, this, [printPage] { ui::guarded(printPage); });
    connect(close, &QAction::triggered, this, &QWidget::close);
    connect(page_, &QWebEnginePage::titleChanged, this,
            [this](const QString& title) { setWindowTitle(titled(title)); });
    // window.close() of the page closes its window.
    connect(page_, &QWebEnginePage::windowCloseRequested, this, &QWidget::close);
    equipPortalPage(page_, view_,
                    {printPage,
                     [this](const QString& text) { statusBar()->showMessage(text, 20000); },
                     std::move(openWindow)});
}

BrowserWindow::~BrowserWindow() {
    // The page goes with its view, before the profile it was made with.
    delete view_;
}

} // namespace corvana
