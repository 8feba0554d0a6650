#include "shell/termination.h"

#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>

#include "platform/sockets.h"

namespace corvana::ui {
namespace {

QObject* application = nullptr;
std::atomic<bool> terminationRequested{false};

// Any thread: the loop is reached through a queued call.
void requestTermination() {
    terminationRequested = true;
    corvana::platform::cancelAll();
    if (application)
        QMetaObject::invokeMethod(
            application, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

// Runs on a thread of the system's.
BOOL WINAPI onConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    requestTermination();
    return TRUE;
}

// A windowed program has no console: logoff, shutdown and End Task reach it as session messages
// to its windows. The process may end as soon as every window has answered WM_ENDSESSION, so
// the stop starts at the query already (a sliced network or port wait dispatches it and is
// cancelled at once); should another program veto the logoff, the tool has ended all the same.
// Qt gives the answer to the session manager itself.
class SessionEndFilter final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "windows_generic_MSG" || !message)
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_QUERYENDSESSION ||
            (msg->message == WM_ENDSESSION && msg->wParam != 0))
            requestTermination();
        return false;
    }
};

SessionEndFilter sessionEndFilter;

} // namespace

void InstallTerminationHandling(QObject* app) {
    application = app;
    ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
    if (auto* core = QCoreApplication::instance())
        core->installNativeEventFilter(&sessionEndFilter);
}

bool TerminationRequested() {
    return terminationRequested;
}

void ClearTerminationRequest() {
    terminationRequested = false;
}

} // namespace corvana::ui
