#include "shell/controlbrowser_win32.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QResizeEvent>
#include <memory>

#include "platform/webbrowser_win32.h"
#include "util/errors.h"
#include "widgets/messages.h"

namespace corvana {

// The native window the control fills, sized with the main window's central area. The
// control goes before this window does.
class ControlBrowser::Host final : public QWidget {
public:
    Host() {
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_NoSystemBackground); // the control paints all of it
    }
    ~Host() override { control.reset(); }

    std::unique_ptr<platform::WebBrowserHost> control;

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (!control)
            return;
        const qreal ratio = devicePixelRatioF();
        control->setBounds(
            {0, 0, static_cast<LONG>(width() * ratio), static_cast<LONG>(height() * ratio)});
    }
};

ControlBrowser::ControlBrowser() : host_(new Host) {
    // Qt's windows plugin has OLE running on this thread already; offscreen it has not.
    oleInitialized_ = SUCCEEDED(::OleInitialize(nullptr));
    // Only the windows platform gives the widget a window of the system's.
    if (QGuiApplication::platformName() != QLatin1String("windows"))
        return;
    created_ =
        platform::WebBrowserHost::create(reinterpret_cast<HWND>(host_->winId()), host_->control);
    if (!host_->control)
        return;
    auto& events = host_->control->events();
    // Raised from inside the control's own dispatch: the handler (which may run the wizard's
    // modal loop) runs from our event loop instead, in the order the control reported.
    events.OnNavigateComplete2 = [this](const std::wstring& url, bool topLevel) {
        const QString URL = QString::fromStdWString(url);
        QMetaObject::invokeMethod(
            host_,
            [this, URL, topLevel] { ui::guarded([&] { fireNavigateComplete2(URL, topLevel); }); },
            Qt::QueuedConnection);
    };
    // BeforeNavigate2 and new windows keep the host's own handlers: the portal window's rule.
}

ControlBrowser::~ControlBrowser() {
    // The host may already be gone with its window, the control with it; otherwise both go now.
    delete host_.data();
    if (oleInitialized_)
        ::OleUninitialize();
}

QWidget* ControlBrowser::widget() {
    return host_;
}

platform::WebBrowserHost* ControlBrowser::control() const {
    return host_ ? host_->control.get() : nullptr;
}

platform::WebBrowserHost& ControlBrowser::live() const {
    if (!control())
        throw EBrowserError(platform::oleErrorText(created_));
    return *control();
}

namespace {

void check(HRESULT hr) {
    if (FAILED(hr))
        throw EBrowserError(platform::oleErrorText(hr));
}

} // namespace

// The tool navigates to the login address only, passcode and all: it is kept out of the
// control's history and its disk cache (the request itself is the same).
void ControlBrowser::Navigate(const QString& URL) {
    check(live().Navigate(URL.toStdWString(), navNoHistory | navNoWriteToCache));
}

void ControlBrowser::GoBack() {
    check(live().GoBack());
}

void ControlBrowser::GoForward() {
    check(live().GoForward());
}

void ControlBrowser::Refresh() {
    check(live().Refresh());
}

void ControlBrowser::ExecWB(int cmdID, int cmdexecopt) {
    check(live().ExecWB(cmdID, cmdexecopt));
}

QString ControlBrowser::LocationURL() const {
    if (!control())
        return {};
    std::wstring url;
    if (FAILED(control()->LocationURL(url)))
        return {};
    return QString::fromStdWString(url);
}

std::unique_ptr<TWebBrowser> createPlatformBrowser() {
    return std::make_unique<ControlBrowser>();
}

} // namespace corvana
