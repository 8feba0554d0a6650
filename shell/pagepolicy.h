#pragma once
// What the portal page does beyond showing pages, the way a desktop browser does it: files
// are saved (downloads.h), PDFs are shown by the engine's own viewer, printing takes the page
// as it is (printing.h), a server or proxy asking for a password gets a sign-in prompt, a
// bad certificate is refused with a page of ours, windows the page opens become windows of
// the tool's own (popups.h) and pop-ups without a click or without an address are blocked,
// and requests for camera, microphone, location, notifications and the like are denied
// without asking.
//
//   auto* page = new PortalPage(profile, view);
//   equipPortalPage(page, view, {print, status, openWindow});

#include <QWebEnginePage>
#include <functional>

#include "util/navigationrule.h"

class QWebEngineNewWindowRequest;
class QWidget;

namespace corvana {

class PagePrinter;

// A page of the portal browser, in the main window or a window it opened.
class PortalPage : public QWebEnginePage {
public:
    PortalPage(QWebEngineProfile* profile, QObject* parent);
    PagePrinter* printer() const { return printer_; }

    // Whether a page may go to `url` in the window (util/navigationrule.h); an address of
    // another host is handed to the user's browser instead.
    static bool allowed(const QUrl& url, NavigationKind kind, bool userStarted);

protected:
    // The portal window's rule; a page being taken for printing keeps its navigation until
    // that is done.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    friend struct PortalPageAccess;
    PagePrinter* printer_ = nullptr;
};

struct PageHooks {
    // Runs from our event loop (never inside the engine's dispatch) whenever the page asks to
    // be printed; its errors reach the error display.
    std::function<void()> print;
    // A short note for the window's status bar.
    std::function<void(const QString&)> status;
    // A window the page opens at the user's click.
    std::function<void(QWebEngineNewWindowRequest&)> openWindow;
};

// `window`: where the dialogs belong.
void equipPortalPage(PortalPage* page, QWidget* window, PageHooks hooks);

// The page shown instead of a site whose certificate is not trusted.
QString certificatePage(const QString& host);

} // namespace corvana
