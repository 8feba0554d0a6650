/*
 * Turns SIGUSR1 into a call of the read-out on the UI thread, and writes the read-out file. The
 * handler only writes a byte to a non-blocking pipe; a socket notifier on the read end drains it
 * and then calls dump, so signals arriving together give one read-out. The file is written beside
 * the target, then renamed over it.
 */
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/uidump_os.h"

namespace corvana::ui {
namespace {

int requestPipe[2] = {-1, -1};

void onDumpSignal(int) {
    const char byte = 1;
    // write is async-signal-safe; if the pipe is full the byte is dropped, but a read-out is
    // already pending then.
    [[maybe_unused]] const auto n = ::write(requestPipe[1], &byte, 1);
}

} // namespace

bool installDumpTrigger(void (*dump)()) {
    if (::pipe2(requestPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto* notifier = new QSocketNotifier(requestPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [dump] {
        char buf[16];
        while (::read(requestPipe[0], buf, sizeof buf) > 0) {
        }
        dump();
    });
    struct sigaction sa {};
    sa.sa_handler = onDumpSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGUSR1, &sa, nullptr);
    return true;
}

void writeDumpFile(const QString& path, const QByteArray& text) {
    const QByteArray tmp = QFile::encodeName(path + QStringLiteral(".tmp"));
    // Its owner's only, whatever the umask or a file left over from an earlier run.
    const int fd =
        ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    QFile file;
    if (::fchmod(fd, 0600) != 0 ||
        !file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return;
    }
    file.write(text);
    file.close();
    ::rename(tmp.constData(), QFile::encodeName(path).constData());
}

} // namespace corvana::ui
