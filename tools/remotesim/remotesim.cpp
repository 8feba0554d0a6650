/*
 * Simulates the remote on the master side of a pseudo-terminal whose slave path is published as
 * the tty of a fake USB bridge. One worker thread, started by the constructor, polls the master
 * and an eventfd; bytes from the port are gathered into STX…ETX frames, and each frame is
 * recorded, answered by answer(), shaped by the current Faults and written back, after which the
 * listeners are called. Other threads change settings or queue work under m_ and poke the eventfd,
 * and the worker carries out queued sends and vanish requests even while it waits before a reply.
 * cv_ wakes those waiting for frames, for an exchange to end or for the pseudo-terminal to close.
 */
#include "tools/remotesim/remotesim.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace corvana::sim {
namespace {

// Every frame starts with STX and ends with ETX; replies carry ACK or NAK as their third byte.
constexpr char STX = 0x02, ETX = 0x03, ACK = 0x06, NAK = 0x15;
// 0x8000 is 32768 bytes, the memory image that block writes fill; it starts out as all 0xFF.
constexpr size_t kImageSize = 0x8000;
constexpr size_t kMaxFrame = 4096; // a start byte without an end this long is noise

using Clock = std::chrono::steady_clock;

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// `digits` hexadecimal characters at `pos`, or -1.
int hexField(const std::string& s, size_t pos, size_t digits) {
    // Reads big-endian: "1A" gives 1*16+10 = 26. Any non-hex character gives -1, and the caller
    // must make sure pos+digits lies inside s.
    int v = 0;
    for (size_t i = 0; i < digits; ++i) {
        const int d = hexValue(s[pos + i]);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

// The eventfd is non-blocking: one read returns its counter and resets it, and the loop ends on
// EAGAIN.
void drain(int fd) {
    uint64_t n;
    while (::read(fd, &n, sizeof n) > 0) {
    }
}

// Adds 1 to the eventfd counter, which wakes any poll waiting on it; the write result is ignored.
void poke(int fd) {
    const uint64_t one = 1;
    [[maybe_unused]] auto r = ::write(fd, &one, sizeof one);
}

} // namespace

RemoteSimulator::RemoteSimulator() : image_(kImageSize, 0xFF) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        throw std::runtime_error(std::string("no pseudo-terminal: ") + std::strerror(errno));
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0)
        throw std::runtime_error("ptsname failed");
    ptyPath_ = name;
    // The simulator keeps the slave end open itself; it is used for the port's line settings, for
    // flushing its input and for counting the bytes the port has not read.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0)
        throw std::runtime_error(std::string("cannot open ") + name);
    // Raw from the start, so nothing is echoed or cooked before a port has set the line up.
    termios t{};
    ::tcgetattr(slave_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // wake_ lets other threads interrupt the worker's poll in run() and its ppoll in sleepUntil().
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_ < 0)
        throw std::runtime_error("eventfd failed");
    // Started last, once every descriptor the worker uses exists.
    thread_ = std::thread([this] { run(); });
}

RemoteSimulator::~RemoteSimulator() {
    {
        std::lock_guard lock(m_);
        // stop_ is set under the lock and followed by a poke, so a worker blocked in poll or ppoll
        // wakes and sees it.
        stop_ = true;
    }
    poke(wake_);
    thread_.join();
    // Closed only after join(), once the worker no longer touches the descriptors.
    closePty();
    ::close(wake_);
}

// The bridge is pointed at the pseudo-terminal and remembered for plug() and unplug(). If the
// simulator has already vanished, the tree is created without it.
FakeUsbTree& RemoteSimulator::publish(const std::string& dir, FakeBridge bridge) {
    bridge.ttyTarget = ptyPath_;
    std::lock_guard lock(m_);
    tree_ = std::make_unique<FakeUsbTree>(dir);
    if (!vanished_)
        tree_->add(bridge);
    bridge_ = bridge;
    return *tree_;
}

void RemoteSimulator::unplug() {
    std::lock_guard lock(m_);
    if (tree_ && bridge_)
        tree_->remove(bridge_->busPath);
}

void RemoteSimulator::plug() {
    // After a vanish, plug() does nothing, since the pseudo-terminal behind the bridge is closed.
    std::lock_guard lock(m_);
    if (tree_ && bridge_ && !vanished_)
        tree_->add(*bridge_);
}

void RemoteSimulator::setDeviceType(const std::string& code) {
    std::lock_guard lock(m_);
    deviceType_ = code;
}

void RemoteSimulator::setReadOutField(const std::string& field) {
    std::lock_guard lock(m_);
    readOut_ = field;
}

void RemoteSimulator::setFaults(const Faults& f) {
    std::lock_guard lock(m_);
    faults_ = f;
}

Faults RemoteSimulator::faults() const {
    std::lock_guard lock(m_);
    return faults_;
}

// Queued bytes are written by the worker in runCommands(), between reads or during a wait before a
// reply, each string in one write.
void RemoteSimulator::send(const std::string& bytes) {
    {
        std::lock_guard lock(m_);
        outbox_.push_back(bytes);
    }
    poke(wake_);
}

// Blocks until the worker has closed the pseudo-terminal; closePty() sets vanished_ and notifies
// cv_.
void RemoteSimulator::vanish() {
    std::unique_lock lock(m_);
    vanishRequested_ = true;
    poke(wake_);
    cv_.wait(lock, [&] { return vanished_; });
}

bool RemoteSimulator::vanished() const {
    std::lock_guard lock(m_);
    return vanished_;
}

std::vector<std::string> RemoteSimulator::frames() const {
    std::lock_guard lock(m_);
    std::vector<std::string> out;
    out.reserve(records_.size());
    for (const auto& r : records_)
        out.push_back(r.bytes);
    return out;
}

std::vector<FrameRecord> RemoteSimulator::records() const {
    std::lock_guard lock(m_);
    return records_;
}

size_t RemoteSimulator::frameCount() const {
    std::lock_guard lock(m_);
    return records_.size();
}

// True once at least n frames have been recorded, false if the timeout passes first; handleFrame
// notifies cv_ after each frame.
bool RemoteSimulator::waitForFrames(size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, timeout, [&] { return records_.size() >= n; });
}

// A port that gave up waiting for a reply (its time-out passed while this thread was slow to
// run) has moved on; the reply, written late, would be taken by its next exchange as the
// answer to another frame. So the next row or case starts only once every frame sent so far
// has been read and answered (or left unanswered), and a reply the port never read is dropped,
// as a real port drops what arrives while no one waits for it.
void RemoteSimulator::clearFrames() {
    // Waits up to ten seconds for no exchange to be in progress and no bytes from the port to be
    // left unread, then goes on regardless. Stopping or vanishing ends the wait at once.
    std::unique_lock lock(m_);
    cv_.wait_for(lock, std::chrono::seconds(10),
                 [&] { return stop_ || vanished_ || (!handling_ && !unreadFromPort()); });
    if (slave_ >= 0)
        ::tcflush(slave_, TCIFLUSH);
    records_.clear();
}

bool RemoteSimulator::lineBusy() const {
    std::lock_guard lock(m_);
    int unreadByPort = 0;
    // Busy while a read is being handled, unless a deliberate wait set by sleepUntil is still
    // running, or while bytes lie unread in either direction of the line.
    return (handling_ && Clock::now() >= quietUntil_) || unreadFromPort() ||
           (slave_ >= 0 && ::ioctl(slave_, FIONREAD, &unreadByPort) == 0 && unreadByPort > 0);
}

// Called with m_ held, from lineBusy() and from the wait in clearFrames().
bool RemoteSimulator::unreadFromPort() const {
    int unread = 0;
    return master_ >= 0 && ::ioctl(master_, FIONREAD, &unread) == 0 && unread > 0;
}

std::vector<uint8_t> RemoteSimulator::image() const {
    std::lock_guard lock(m_);
    return image_;
}

bool RemoteSimulator::lineSettings(termios& t) const {
    std::lock_guard lock(m_);
    // Fills t with the port's current termios settings; false once the pseudo-terminal is closed.
    return slave_ >= 0 && ::tcgetattr(slave_, &t) == 0;
}

void RemoteSimulator::setFrameListener(std::function<void(const FrameRecord&)> listener) {
    std::lock_guard lock(m_);
    listener_ = std::move(listener);
}

void RemoteSimulator::setReceiveListener(std::function<void(const std::string&)> listener) {
    std::lock_guard lock(m_);
    receiveListener_ = std::move(listener);
}

// Closes both ends and sets vanished_ for good; from then on run() polls only wake_, and plug()
// refuses. The !vanished_ test keeps a second call, as from the destructor after a vanish, from
// removing the bridge again.
void RemoteSimulator::closePty() {
    std::lock_guard lock(m_);
    // Out of the tree first: whoever sees the line drop must not find the bridge any more.
    if (!vanished_ && tree_ && bridge_)
        tree_->remove(bridge_->busPath);
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
    master_ = slave_ = -1;
    vanished_ = true;
    cv_.notify_all();
}

void RemoteSimulator::runCommands() {
    // Draining before taking the outbox means a poke that arrives afterwards still wakes the next
    // poll.
    drain(wake_);
    std::vector<std::string> out;
    bool vanishNow;
    {
        std::lock_guard lock(m_);
        out.swap(outbox_);
        // vanished_ stays set after the close, so a repeated vanish request closes nothing a
        // second time.
        vanishNow = vanishRequested_ && !vanished_;
    }
    if (vanishNow) {
        closePty();
        return;
    }
    // Written outside the lock and at once, since the time given is now.
    for (const auto& bytes : out)
        writeAt(bytes.data(), bytes.size(), Clock::now());
}

// Returns false as soon as the simulator is stopped or has vanished. While it waits, pokes are
// served, so send and vanish take effect during a reply delay or a paced write.
bool RemoteSimulator::sleepUntil(SteadyTime when) {
    {
        std::lock_guard lock(m_);
        quietUntil_ = when;
    }
    for (;;) {
        {
            std::lock_guard lock(m_);
            if (stop_ || vanished_)
                return false;
        }
        const auto left = when - Clock::now();
        if (left <= std::chrono::nanoseconds::zero())
            return true;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        // ppoll takes a timespec, which allows waits shorter than a millisecond, as paced byte
        // times need.
        const timespec ts{static_cast<time_t>(ns / 1'000'000'000),
                          static_cast<long>(ns % 1'000'000'000)};
        pollfd pfd{wake_, POLLIN, 0};
        if (::ppoll(&pfd, 1, &ts, nullptr) > 0)
            runCommands();
    }
}

// Returns false if the wait is cut short, the pseudo-terminal closes, or a write fails with
// something other than EINTR or EAGAIN.
bool RemoteSimulator::writeAt(const char* data, size_t len, SteadyTime when) {
    if (!sleepUntil(when))
        return false;
    while (len > 0) {
        if (master_ < 0)
            return false;
        const ssize_t n = ::write(master_, data, len);
        if (n > 0) {
            data += n;
            len -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The master is non-blocking; when the port's side is full, this waits up to 100 ms for
        // room and tries again.
        if (n < 0 && errno == EAGAIN) {
            pollfd pfd{master_, POLLOUT, 0};
            ::poll(&pfd, 1, 100);
            continue;
        }
        return false;
    }
    return true;
}

bool RemoteSimulator::writeReply(const std::string& reply, const Faults& f, SteadyTime lineEnd) {
    // Paced bytes follow on from the end of the received frame, or from now if that has passed: a
    // 5-byte reply finishes five byte times after that point.
    if (f.paced) {
        // Each byte is written when its last bit would have arrived.
        SteadyTime t = std::max(lineEnd, Clock::now());
        for (const char c : reply) {
            t += kByteTime;
            if (!writeAt(&c, 1, t))
                return false;
        }
        return true;
    }
    if (f.splitChunk > 0) {
        SteadyTime t = Clock::now();
        // With a chunk size of 4, a 10-byte reply goes out as 4, 4 and 2 bytes, each piece
        // splitGap after the previous write finished.
        for (size_t pos = 0; pos < reply.size(); pos += f.splitChunk) {
            if (!writeAt(reply.data() + pos, std::min(f.splitChunk, reply.size() - pos), t))
                return false;
            t = Clock::now() + f.splitGap;
        }
        return true;
    }
    // Without pacing or splitting, the reply goes out in one write.
    return writeAt(reply.data(), reply.size(), Clock::now());
}

std::string RemoteSimulator::answer(const std::string& frame) {
    // Shorter than STX, command and ETX: nothing to answer.
    if (frame.size() < 3)
        return {};
    const char command = frame[1];
    // The payload lies between the command byte and ETX: the frame STX '$' '0' '2' ETX has payload
    // "02".
    const std::string payload = frame.substr(2, frame.size() - 3);
    std::lock_guard lock(m_);
    switch (command) {
    case '$':
        // A type check is acknowledged only when the payload equals the configured device type;
        // the fourth byte is always 0.
        return {STX, '$', payload == deviceType_ ? ACK : NAK, 0, ETX};
    case '#':
        return {STX, '#', ACK, 0, ETX};
    case '%':
        // Only a read-out request with payload "0" is answered, with the four characters of the
        // read-out field.
        if (payload != "0")
            return {};
        return std::string(1, STX) + '%' + readOut_ + ETX;
    case '!': {
        // A block frame is 138 bytes: STX, '!', a 4-digit hex address at index 2, 128 hex digits
        // (64 data bytes) from index 6, a 2-digit checksum at 134, the marker at 136 and ETX at
        // 137. Any other length is refused with NAK.
        const char marker = frame.size() == 138 ? frame[136] : 0;
        const bool markerOk = marker == 0x04 || marker == 0x08;
        const int address = frame.size() == 138 ? hexField(frame, 2, 4) : -1;
        const int given = frame.size() == 138 ? hexField(frame, 134, 2) : -1;
        uint8_t data[64];
        bool ok = markerOk && address >= 0 && given >= 0;
        // The checksum is the XOR of 0x23, both address bytes and all 64 data bytes, and must
        // equal the given pair.
        uint8_t sum = static_cast<uint8_t>(0x23 ^ (address >> 8) ^ (address & 0xFF));
        for (size_t i = 0; ok && i < 64; ++i) {
            const int b = hexField(frame, 6 + 2 * i, 2);
            ok = b >= 0;
            data[i] = static_cast<uint8_t>(b);
            sum ^= data[i];
        }
        ok = ok && sum == given;
        // The block is stored only if all 64 bytes fit in the image, so 0x7FC0 is the highest
        // address that is stored; a correct block at a higher address is still acknowledged.
        if (ok && static_cast<size_t>(address) + 64 <= kImageSize)
            std::copy(data, data + 64, image_.begin() + address);
        // The marker is echoed when it is one of the two known values, otherwise 0.
        return {STX, '!', ok ? ACK : NAK, markerOk ? marker : '\0', ETX};
    }
    default:
        // Unknown commands get no reply.
        return {};
    }
}

void RemoteSimulator::handleFrame(const std::string& frame, SteadyTime lineEnd) {
    Faults f;
    int number;
    std::function<void(const std::string&)> received;
    {
        std::lock_guard lock(m_);
        // Recorded under the lock before anything else; number is the frame's 1-based position
        // since the last clear.
        records_.push_back({frame, Clock::now(), std::nullopt, {}});
        number = static_cast<int>(records_.size());
        f = faults_;
        received = receiveListener_;
    }
    // Wakes waitForFrames() and clearFrames().
    cv_.notify_all();
    // Called outside the lock and before any reply, so a recorder has the frame even if the run
    // ends before the answer is sent.
    if (received)
        received(frame);
    // Vanishing takes precedence over every other fault; the frame that triggers it is still
    // recorded and passed to the receive listener.
    if (f.vanishAt > 0 && number >= f.vanishAt) {
        closePty();
        return;
    }
    std::string reply;
    // Silence wins over a replacement reply, and a replacement wins over the wrong-reply fault.
    if (f.silentFrom > 0 && number >= f.silentFrom) {
        // silent
    } else if (const auto it = f.replyFor.find(number); it != f.replyFor.end()) {
        reply = it->second;
    } else {
        reply = answer(frame);
        // The wrong-reply fault touches only frames that would get a reply; with no wrongReply
        // set, the correct reply gets NAK as its third byte.
        if (f.wrongFrom > 0 && number >= f.wrongFrom && !reply.empty()) {
            if (!f.wrongReply.empty())
                reply = f.wrongReply;
            else if (reply.size() >= 3)
                reply[2] = NAK;
        }
    }
    // Extra bytes are added only to replies, so a silent frame stays silent.
    if (!reply.empty())
        reply += f.extraBytes;
    bool sent = false;
    if (!reply.empty()) {
        // If the delay is cut short by stopping or vanishing, the record is not updated and the
        // frame listener is not called.
        if (f.replyDelay.count() > 0 && !sleepUntil(Clock::now() + f.replyDelay))
            return;
        sent = writeReply(reply, f, lineEnd);
    }
    const auto repliedAt = Clock::now();
    std::function<void(const FrameRecord&)> listener;
    FrameRecord rec;
    {
        std::lock_guard lock(m_);
        // The record is still ours unless the frames were cleared meanwhile.
        if (static_cast<int>(records_.size()) >= number && records_[number - 1].bytes == frame) {
            auto& r = records_[number - 1];
            if (sent) {
                r.replied = repliedAt;
                r.reply = reply;
            }
            rec = r;
        } else {
            // After a clear, the listener still gets a record describing this frame alone.
            rec = {frame, repliedAt, std::nullopt, sent ? reply : std::string()};
        }
        listener = listener_;
    }
    cv_.notify_all();
    if (listener)
        listener(rec);
}

void RemoteSimulator::run() {
    char buf[4096];
    for (;;) {
        {
            std::lock_guard lock(m_);
            if (stop_)
                return;
        }
        pollfd fds[2] = {{wake_, POLLIN, 0}, {master_, POLLIN, 0}};
        // Once the pseudo-terminal has closed, master_ is -1 and only wake_ is polled.
        const nfds_t n = master_ >= 0 ? 2 : 1;
        if (::poll(fds, n, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents & POLLIN)
            runCommands();
        // POLLHUP and POLLERR also lead to a read, so the case with no port attached is handled
        // below instead of polled forever.
        if (n < 2 || master_ < 0 || !(fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        {
            std::lock_guard lock(m_);
            // Set before the read, so clearFrames() and lineBusy() treat the whole buffer as one
            // exchange in progress.
            handling_ = true;
        }
        const ssize_t got = ::read(master_, buf, sizeof buf);
        const auto handled = [this] {
            {
                std::lock_guard lock(m_);
                handling_ = false;
            }
            cv_.notify_all();
        };
        if (got <= 0) {
            handled();
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // No port has the pty open (EIO) and nothing to read: wait for the next opener.
            ::poll(nullptr, 0, 5);
            continue;
        }
        const auto now = Clock::now();
        const bool paced = faults().paced;
        // When paced, the bytes of one read are spread one byte time apart, starting after the
        // later of now and where the previous read ended. With rxLine_ in the past and 5 bytes
        // read, byte i arrives at now + (i+1) byte times, and rxLine_ becomes now + 5 byte times.
        const SteadyTime lineStart = paced ? std::max(rxLine_, now) : now;
        for (ssize_t i = 0; i < got; ++i) {
            const char c = buf[i];
            const SteadyTime arrived = paced ? lineStart + kByteTime * (i + 1) : now;
            // Bytes outside a frame are ignored until the next STX.
            if (rx_.empty() && c != STX)
                continue; // noise between frames
            rx_ += c;
            if (c == ETX) {
                std::string frame;
                frame.swap(rx_);
                handleFrame(frame, arrived);
                // If handleFrame closed the pseudo-terminal, the rest of the buffer is dropped.
                if (master_ < 0)
                    break;
            } else if (rx_.size() > kMaxFrame) {
                // A frame longer than kMaxFrame without ETX is thrown away, and gathering waits
                // for the next STX.
                rx_.clear();
            }
        }
        if (paced)
            rxLine_ = lineStart + kByteTime * got;
        // handling_ is cleared only after the whole buffer has been processed, and waiters are
        // then notified.
        handled();
    }
}

} // namespace corvana::sim
