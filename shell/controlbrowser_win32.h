#pragma once
// The browser control on Windows: the platform's WebBrowser control, hosted by our OLE
// container (platform/webbrowser_win32.h) in a native child window of the main window.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <windows.h>

#include "shell/browser.h"

namespace corvana {

namespace platform {
class WebBrowserHost;
}

class ControlBrowser final : public TWebBrowser {
public:
    ControlBrowser();
    ~ControlBrowser() override;

    QWidget* widget() override;
    void Navigate(const QString& URL) override;
    void GoBack() override;
    void GoForward() override;
    void Refresh() override;
    void ExecWB(int cmdID, int cmdexecopt) override;
    QString LocationURL() const override;

    // The hosted control, null where it could not be made (no native windows, as offscreen).
    platform::WebBrowserHost* control() const;

private:
    class Host;
    platform::WebBrowserHost& live() const;

    QPointer<Host> host_;
    bool oleInitialized_ = false;
    HRESULT created_ = E_FAIL;
};

} // namespace corvana
