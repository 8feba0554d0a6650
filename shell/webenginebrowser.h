/*
 * Puts the portal in a QWebEngineView over an in-memory profile; its Page turns tagged console
 * reports into documentReached calls, which queue navigate-complete events, and new windows go
 * through openWindow.
 */
#pragma once
// The browser control on Qt WebEngine.

#include <QList>
#include <QObject>
#include <QPointer>

#include "shell/browser.h"

class QWebEngineNewWindowRequest;
class QWebEngineView;

namespace corvana {

class WebEngineBrowser final : public QObject, public TWebBrowser {
    Q_OBJECT
public:
    WebEngineBrowser();
    ~WebEngineBrowser() override;

    QWidget* widget() override;
    void Navigate(const QString& URL) override;
    void GoBack() override;
    void GoForward() override;
    void Refresh() override;
    void ExecWB(int cmdID, int cmdexecopt) override;
    QString LocationURL() const override;

private:
    class Page;
    void documentReached(const QString& URL, bool topLevel);
    void openWindow(QWebEngineNewWindowRequest& request);

    QPointer<QWebEngineView> view_;
    Page* page_ = nullptr;
    // Entries go null when a window is deleted; openWindow prunes them before appending.
    QList<QPointer<QWidget>> windows_; // the windows its pages opened
};

} // namespace corvana
