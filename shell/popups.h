#pragma once
// A window that a portal page opens (a link or a form with target="_blank", window.open at
// the user's click): a browser window of the tool's own, in the same session, with the page's
// title, a print and a close button. The engine hands the new page its request whole, so a
// form arrives with its method and body. Windows opened without an address (to be written
// into by the opener) never get here: pagepolicy.h refuses them.
//
//   auto* w = new BrowserWindow(profile, mainWindow, hooks); // a window of mainWindow's
//   request.openIn(w->page());

#include <QMainWindow>
#include <functional>

class QWebEngineProfile;
class QWebEngineNewWindowRequest;
class QWebEngineView;

namespace corvana {

class PortalPage;

class BrowserWindow final : public QMainWindow {
    Q_OBJECT
public:
    // `openWindow`: what a window this one's page opens becomes.
    BrowserWindow(QWebEngineProfile* profile, QWidget* owner,
                  std::function<void(QWebEngineNewWindowRequest&)> openWindow);
    ~BrowserWindow() override;

    PortalPage* page() const { return page_; }

private:
    QWebEngineView* view_;
    PortalPage* page_;
};

} // namespace corvana
