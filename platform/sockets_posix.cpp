// TCP sockets on POSIX: the system calls under sockets.cpp. Waits are poll() on the socket
// and on the cancellation flags, each flag a non-blocking pipe.
#include "platform/sockets.h"

#include "platform/sockets_os.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace corvana::platform {
namespace {

int setBlocking(int fd, bool blocking) {
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0)
        return errno;
    const int want = blocking ? (fl & ~O_NONBLOCK) : (fl | O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, want) < 0 ? errno : 0;
}

int wouldBlock(int err) {
    return err == EAGAIN || err == EWOULDBLOCK ? os::kWouldBlock : err;
}

} // namespace

namespace os {

// Polls the caller's sockets for one direction together with the everyWait flag and, if given, the
// cancel flag. A raised flag wins even when a socket is ready, giving ECANCELED. Otherwise which
// is the first ready socket, where hangup, error or an invalid descriptor also count as ready, so
// the next call on it reports the fault. A time-out returns 0 with which still -1.
int wait(std::initializer_list<int> fds, Want want, int timeoutMs, const Canceller* cancel,
         int& which) {
    which = -1;
    const short events = want == Want::Read ? POLLIN : POLLOUT;
    std::vector<pollfd> p;
    p.reserve(fds.size() + 2);
    for (int fd : fds)
        p.push_back({fd, events, 0});
    // Entries below this index are the caller's sockets in the order given; the flag pipes follow.
    const size_t flags = p.size();
    p.push_back({everyWait().fd(), POLLIN, 0});
    if (cancel)
        p.push_back({cancel->fd(), POLLIN, 0});
    const int r = platform::poll(p.data(), p.size(), timeoutMs);
    if (r < 0)
        return errno;
    // A Canceller whose pipe could not be made has fd -1, which poll skips, so it never cancels.
    for (size_t i = flags; i < p.size(); ++i)
        if (p[i].fd >= 0 && (p[i].revents & POLLIN))
            return ECANCELED;
    for (size_t i = 0; i < flags; ++i)
        if (p[i].revents & (events | POLLHUP | POLLERR | POLLNVAL)) {
            which = static_cast<int>(i);
            break;
        }
    return 0;
}

int resolve(const std::string& host, const std::string& service, const addrinfo& hints,
            addrinfo*& list) {
    int r;
    // Retried only when a signal interrupted it. EAI_SYSTEM means errno holds the cause, so an
    // errno is returned; any other code is getaddrinfo's own and is passed on unchanged.
    do {
        r = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    } while (r == EAI_SYSTEM && errno == EINTR);
    return r == EAI_SYSTEM ? errno : r;
}

int hostUnreachable() {
    return EHOSTUNREACH;
}

int openSocket(int family, int type, int protocol, Socket& out) {
    // Non-blocking and close-on-exec are set in the same call that creates the socket.
    out = Socket(::socket(family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol));
    return out.valid() ? 0 : errno;
}

int startConnect(const Socket& s, const sockaddr* addr, size_t len) {
    if (::connect(s.fd(), addr, static_cast<socklen_t>(len)) == 0)
        return 0;
    // With EINTR the connect still goes on in the background. Its outcome is read with
    // connectResult once the socket turns writable.
    return errno == EINPROGRESS || errno == EINTR ? kWouldBlock : errno;
}

int connectResult(const Socket& s) {
    int soerr = 0;
    socklen_t len = sizeof soerr;
    // SO_ERROR is 0 for a completed connect, else the error that ended it.
    if (::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &soerr, &len) < 0)
        return errno;
    return soerr;
}

int connected(const Socket& s) {
    // Blocking again after the connect. sendSome and receiveSome still pass MSG_DONTWAIT, so they
    // never block.
    return setBlocking(s.fd(), true);
}

int bind(const Socket& s, const Endpoint& local) {
    return ::bind(s.fd(), reinterpret_cast<const sockaddr*>(&local.addr), local.len) < 0 ? errno
                                                                                         : 0;
}

int listen(const Socket& s, int backlog) {
    return ::listen(s.fd(), backlog) < 0 ? errno : 0;
}

int endpoint(const Socket& s, bool peer, Endpoint& out) {
    // Capacity going in, the address's real length coming out.
    out.len = sizeof out.addr;
    auto* a = reinterpret_cast<sockaddr*>(&out.addr);
    const int r = peer ? ::getpeername(s.fd(), a, &out.len) : ::getsockname(s.fd(), a, &out.len);
    return r < 0 ? errno : 0;
}

int acceptOne(const Socket& listener, Socket& out, Endpoint& peer) {
    peer.len = sizeof peer.addr;
    const int fd = platform::retryEintr([&] {
        // The listener was opened non-blocking, so an empty backlog gives kWouldBlock. The
        // accepted socket is blocking, without SOCK_NONBLOCK.
        return ::accept4(listener.fd(), reinterpret_cast<sockaddr*>(&peer.addr), &peer.len,
                         SOCK_CLOEXEC);
    });
    if (fd < 0)
        return wouldBlock(errno);
    out = Socket(fd);
    return 0;
}

int sendSome(const Socket& s, const char* data, size_t len, size_t& sent) {
    const ssize_t n = platform::retryEintr(
        [&] { return ::send(s.fd(), data, len, MSG_NOSIGNAL | MSG_DONTWAIT); });
    if (n < 0)
        return wouldBlock(errno);
    sent = static_cast<size_t>(n);
    return 0;
}

int receiveSome(const Socket& s, void* buf, size_t len, size_t& got) {
    const ssize_t n = platform::retryEintr([&] { return ::recv(s.fd(), buf, len, MSG_DONTWAIT); });
    if (n < 0)
        return wouldBlock(errno);
    // With len above 0, got 0 means the peer closed its side.
    got = static_cast<size_t>(n);
    return 0;
}

std::string otherErrorText(int err) {
    if (err <= 0)
        return "";
    // Other platform numbers only when the shared table knows them; otherwise the second
    // line of the socket error stays empty.
    const char* text = platform::knownErrorText(err);
    return text ? text : "";
}

} // namespace os

Canceller::Canceller() noexcept : pipe_{-1, -1} {
    // Should the pipe fail, both ends stay -1: trigger and clear do nothing and triggered stays
    // false.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) < 0)
        pipe_[0] = pipe_[1] = -1;
}

Canceller::~Canceller() {
    if (pipe_[0] >= 0)
        ::close(pipe_[0]);
    if (pipe_[1] >= 0)
        ::close(pipe_[1]);
}

// One byte raises the flag; it stays raised until clear drains the pipe.
void Canceller::trigger() noexcept {
    if (pipe_[1] < 0)
        return;
    const char b = 1;
    // A full pipe means the flag is raised already.
    [[maybe_unused]] const ssize_t n = ::write(pipe_[1], &b, 1);
}

void Canceller::clear() noexcept {
    if (pipe_[0] < 0)
        return;
    char buf[64];
    // The loop ends once the non-blocking read reports the pipe empty.
    while (::read(pipe_[0], buf, sizeof buf) > 0) {
    }
}

bool Canceller::triggered() const noexcept {
    if (pipe_[0] < 0)
        return false;
    pollfd p{pipe_[0], POLLIN, 0};
    // A zero time-out poll only looks and reads nothing, so the flag stays raised.
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

void Socket::close() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        // The fd is set to -1, so a second close, or the destructor, does nothing.
        fd_ = -1;
    }
}

bool peerGone(const Socket& s) {
    pollfd p{s.fd(), POLLIN, 0};
    // Any non-zero result counts, including a failed poll (-1).
    const int r = platform::retryEintr([&] { return ::poll(&p, 1, 0); });
    // Readable while idle means closed, reset, or something we did not ask for: in each
    // case the connection cannot carry the next exchange.
    return r != 0;
}

} // namespace corvana::platform
