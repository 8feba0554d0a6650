#include <windows.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QSaveFile>
#include <string>
#include <thread>

#include "shell/uidump_os.h"

namespace corvana::ui {

// A thread of ours waits for the driver's event; the read-out itself runs on the UI thread.
bool installDumpTrigger(void (*dump)()) {
    const std::wstring name = L"Local\\corvana-uidump-" + std::to_wstring(::GetCurrentProcessId());
    HANDLE event = ::CreateEventW(nullptr, FALSE, FALSE, name.c_str());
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
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size())
        file.commit();
}

} // namespace corvana::ui
