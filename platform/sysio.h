#pragma once
// One seam around the system calls the logic libraries make: EINTR is retried here and
// nowhere else, and a test can make any call fail with a chosen errno.

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

struct pollfd;
struct termios;

namespace corvana::platform {

// Consulted before each wrapped call with the call's name ("read", "write", "open", ...).
// Returns the errno the call should fail with, or 0 to let it run.
// One hook for file and socket calls alike (the socket calls are named "getaddrinfo",
// "socket", "connect", "bind", "listen", "accept", "send", "recv").
using FaultHook = std::function<int(const char* call)>;
void setFaultHook(FaultHook hook);
// The errno the hook chooses for `call`, or 0.
int injectedFault(const char* call);
// True, with errno set, when the hook fails `call`.
bool injected(const char* call);

// Runs `f` again while it fails with EINTR (a result < 0 and errno EINTR).
template <typename F> auto retryEintr(F f) {
    decltype(f()) r;
    do {
        r = f();
    } while (r < 0 && errno == EINTR);
    return r;
}

// What an open() asks for, in names of our own that each system's back end translates: the
// Windows run-time library has no O_NOFOLLOW, O_DIRECTORY, O_CLOEXEC ... and honours them by
// its own means there. Read alone is the empty set.
enum class OpenFlags : unsigned {};
constexpr OpenFlags operator|(OpenFlags a, OpenFlags b) {
    return static_cast<OpenFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
// True when `set` holds every flag of `f`.
constexpr bool has(OpenFlags set, OpenFlags f) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(f)) == static_cast<unsigned>(f);
}
inline constexpr OpenFlags kOpenRead{};
inline constexpr OpenFlags kOpenWrite{1u << 0};
inline constexpr OpenFlags kOpenReadWrite{1u << 1};
inline constexpr OpenFlags kOpenCreate{1u << 2};
// With kOpenCreate: fails when the name exists.
inline constexpr OpenFlags kOpenExclusive{1u << 3};
inline constexpr OpenFlags kOpenTruncate{1u << 4};
inline constexpr OpenFlags kOpenAppend{1u << 5};
// A link (a reparse point on Windows) under the name fails the open instead of being followed.
inline constexpr OpenFlags kOpenNoFollow{1u << 6};
// Not inherited by child processes.
inline constexpr OpenFlags kOpenCloseOnExec{1u << 7};
// The open itself does not wait (a FIFO without a writer); nothing to do on Windows.
inline constexpr OpenFlags kOpenNonBlocking{1u << 8};
// A terminal does not become the controlling one; nothing to do on Windows.
inline constexpr OpenFlags kOpenNoCtty{1u << 9};
// Fails unless the name is a directory.
inline constexpr OpenFlags kOpenDirectory{1u << 10};

int open(const char* path, OpenFlags flags, mode_t mode = 0);
int close(int fd);
ssize_t read(int fd, void* buf, size_t len);
ssize_t write(int fd, const void* buf, size_t len);
// Writes all of `buf`; false with errno set on failure.
bool writeAll(int fd, const void* buf, size_t len);
#ifndef _WIN32
// poll() that retries EINTR with the remaining time; timeoutMs < 0 waits without limit.
int poll(struct pollfd* fds, unsigned long nfds, int timeoutMs);
// ioctl() with a pointer argument (or an int passed as a pointer-sized value).
int ioctl(int fd, unsigned long request, void* arg);
// Terminal attributes and queues; the `termios` is the platform's struct.
int tcgetattr(int fd, struct termios* t);
int tcsetattr(int fd, int action, const struct termios* t);
int tcflush(int fd, int queues);
// flock() with LOCK_* operations.
int flock(int fd, int operation);
int fsync(int fd);
int rename(const char* from, const char* to);
int unlink(const char* path);
#endif
// lstat(); on Windows as far as it has it: whether the name exists, also as a dangling link.
int lstat(const char* path, struct stat* st);
// While a blocking wait of the calling thread lasts (platform::poll, and with it the socket waits
// and the serial write's), `tick` runs on that thread about every `intervalMs`: a window whose
// thread a long operation holds keeps its busy picture moving. The tick must neither wait nor
// take input. Scopes nest, the innermost ticks; other threads are not affected.
class WaitTick {
public:
    WaitTick(std::function<void()> tick, int intervalMs)
        : tick_(std::move(tick)), intervalMs_(intervalMs > 0 ? intervalMs : 1), outer_(current()) {
        current() = this;
    }
    ~WaitTick() { current() = outer_; }
    WaitTick(const WaitTick&) = delete;
    WaitTick& operator=(const WaitTick&) = delete;

    // The calling thread's innermost scope, or null.
    static const WaitTick* active() { return current(); }
    int intervalMs() const { return intervalMs_; }
    void run() const { tick_(); }

private:
    static const WaitTick*& current() {
        thread_local const WaitTick* scope = nullptr;
        return scope;
    }
    std::function<void()> tick_;
    int intervalMs_;
    const WaitTick* outer_;
};

// mkdir -p with `mode` for the levels it creates.
bool makeDirs(const std::string& dir, mode_t mode);

// The German description of a platform error number, as the tool's messages show it.
std::string errorText(int err);
// The same where the table of descriptions holds the number; null for every other number
// (which errorText() describes with the C library's words).
const char* knownErrorText(int err);

} // namespace corvana::platform
