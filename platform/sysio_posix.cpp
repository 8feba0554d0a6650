/*
 * Each wrapped call first asks the fault hook through injected() and returns -1 without making the
 * call when a fault is chosen (close still closes). Otherwise the call runs, and most calls are
 * repeated through retryEintr. Our OpenFlags become O_ bits before open(). poll() splits long
 * waits into slices of the active WaitTick's interval and runs the tick between them.
 */
#include "platform/sysio.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace corvana::platform {
namespace {

// Read-write wins over write, and neither gives O_RDONLY; every other flag maps one to one through
// the table.
int systemFlags(OpenFlags f) {
    int flags = has(f, kOpenReadWrite) ? O_RDWR : has(f, kOpenWrite) ? O_WRONLY : O_RDONLY;
    static constexpr struct {
        OpenFlags ours;
        int system;
    } kTable[] = {
        {kOpenCreate, O_CREAT},         {kOpenExclusive, O_EXCL},    {kOpenTruncate, O_TRUNC},
        {kOpenAppend, O_APPEND},        {kOpenNoFollow, O_NOFOLLOW}, {kOpenCloseOnExec, O_CLOEXEC},
        {kOpenNonBlocking, O_NONBLOCK}, {kOpenNoCtty, O_NOCTTY},     {kOpenDirectory, O_DIRECTORY}};
    for (const auto& t : kTable)
        if (has(f, t.ours))
            flags |= t.system;
    return flags;
}

} // namespace

int open(const char* path, OpenFlags flags, mode_t mode) {
    if (injected("open"))
        return -1;
    const int systemOpen = systemFlags(flags);
    return retryEintr([&] { return ::open(path, systemOpen, mode); });
}

int close(int fd) {
    // close() is not retried on EINTR: on Linux the descriptor is gone either way.
    if (injected("close")) {
        ::close(fd);
        // The descriptor is closed even when a fault is injected, so a test of a failing close
        // still releases it.
        return -1;
    }
    return ::close(fd);
}

ssize_t read(int fd, void* buf, size_t len) {
    if (injected("read"))
        return -1;
    return retryEintr([&] { return ::read(fd, buf, len); });
}

ssize_t write(int fd, const void* buf, size_t len) {
    if (injected("write"))
        return -1;
    return retryEintr([&] { return ::write(fd, buf, len); });
}

int poll(struct pollfd* fds, unsigned long nfds, int timeoutMs) {
    if (injected("poll"))
        return -1;
    using clock = std::chrono::steady_clock;
    // A negative timeout leaves the deadline unused: wait stays negative, and poll waits without
    // limit.
    const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    const WaitTick* tick = WaitTick::active();
    for (;;) {
        int wait = timeoutMs;
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
            // Recomputed each round, so a retry after EINTR or a tick waits only for the time
            // left; a passed deadline gives one last poll with 0.
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        // In slices, with the thread's tick between them.
        const bool sliced = tick && (wait < 0 || wait > tick->intervalMs());
        const int r = ::poll(fds, nfds, sliced ? tick->intervalMs() : wait);
        if (r == 0 && sliced) {
            tick->run();
            continue;
        }
        if (r >= 0 || errno != EINTR)
            return r;
    }
}

int ioctl(int fd, unsigned long request, void* arg) {
    if (injected("ioctl"))
        return -1;
    return retryEintr([&] { return ::ioctl(fd, request, arg); });
}

int tcgetattr(int fd, struct termios* t) {
    if (injected("tcgetattr"))
        return -1;
    return retryEintr([&] { return ::tcgetattr(fd, t); });
}

int tcsetattr(int fd, int action, const struct termios* t) {
    if (injected("tcsetattr"))
        return -1;
    return retryEintr([&] { return ::tcsetattr(fd, action, t); });
}

int tcflush(int fd, int queues) {
    if (injected("tcflush"))
        return -1;
    return retryEintr([&] { return ::tcflush(fd, queues); });
}

int flock(int fd, int operation) {
    if (injected("flock"))
        return -1;
    return retryEintr([&] { return ::flock(fd, operation); });
}

int fsync(int fd) {
    if (injected("fsync"))
        return -1;
    return retryEintr([&] { return ::fsync(fd); });
}

int rename(const char* from, const char* to) {
    if (injected("rename"))
        return -1;
    return ::rename(from, to);
}

int unlink(const char* path) {
    if (injected("unlink"))
        return -1;
    return ::unlink(path);
}

int lstat(const char* path, struct stat* st) {
    if (injected("lstat"))
        return -1;
    return ::lstat(path, st);
}

bool makeDirs(const std::string& dir, mode_t mode) {
    if (dir.empty())
        return false;
    struct stat st {};
    // stat() follows links, so a link to a directory counts as one; a file at the name fails the
    // whole creation.
    if (::stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const auto slash = dir.rfind('/');
    // slash > 0 stops at the root: "/a/b" makes "/a" first and never tries "/".
    if (slash != std::string::npos && slash > 0 && !makeDirs(dir.substr(0, slash), mode))
        return false;
    if (injected("mkdir"))
        return false;
    // EEXIST counts as success, because another process may create the level between the stat()
    // and this mkdir().
    return ::mkdir(dir.c_str(), mode) == 0 || errno == EEXIST;
}

} // namespace corvana::platform
