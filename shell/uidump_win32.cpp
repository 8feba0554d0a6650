#include <windows.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QSaveFile>
#include <string>
#include <thread>

#include "shell/uidump_os.h"

namespace corvana::ui {

namespace {

const std::wstring& eventName() {
    static const std::wstring name =
        L"Local\\corvana-uidump-" + std::to_wstring(::GetCurrentProcessId());
    return name;
}

} // namespace

// A thread of ours waits for the driver's event; the read-out itself runs on the UI thread.
bool installDumpTrigger(void (*dump)()) {
    HANDLE event = ::CreateEventW(nullptr, FALSE, FALSE, eventName().c_str());
    if (!event)
        return false;
    std::thread([event, dump] {
        while (::WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0)
            QMetaObject::invokeMethod(qApp, dump, Qt::QueuedConnection);
    }).detach();
    return true;
}

// The file lies in the driver's own folder; the user's profile keeps others out of it.
void writeDumpFile(const QString& path, const QByteArray& text) {
    // Manual reset: the driver clears it before it asks.
    static const HANDLE written =
        ::CreateEventW(nullptr, TRUE, FALSE, (eventName() + L"-written").c_str());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size())
        file.commit();
    if (written)
        ::SetEvent(written);
}

} // namespace corvana::ui
