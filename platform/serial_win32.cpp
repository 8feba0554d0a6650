// The serial device on the Windows communications interface: "\\.\COMn" opened exclusively
// with overlapped I/O; the event thread waits in WaitCommEvent, the owner's reads and writes
// complete through GetOverlappedResult. Error numbers are GetLastError's.
//
// A driver that cannot wait for communication events (wine's on a pseudo-terminal, where the
// tests meet the simulated remote) refuses WaitCommEvent with ERROR_NOT_SUPPORTED and keeps no
// count of waiting bytes. There the event thread reads itself, into a receive buffer of the
// size the port asked for, and reports what it read as the driver would (received characters,
// event character, 80 % full); transmit-empty follows each completed write.
//
// Every call on the device's handle goes through the CommDriver seam (commdriver_win32.h).
#include "platform/serial.h"

#include <windows.h>

#include "platform/commdriver_win32.h"
#include "platform/win32util.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <utility>

namespace corvana::platform {
namespace {

// An overlapped operation's event, manual-reset as GetOverlappedResult expects it.
struct Overlapped {
    Overlapped() { ov.hEvent = ::CreateEventA(nullptr, TRUE, FALSE, nullptr); }
    ~Overlapped() {
        if (ov.hEvent)
            ::CloseHandle(ov.hEvent);
    }
    Overlapped(const Overlapped&) = delete;
    Overlapped& operator=(const Overlapped&) = delete;
    OVERLAPPED* get() {
        const HANDLE e = ov.hEvent;
        ov = {};
        ov.hEvent = e;
        ::ResetEvent(e);
        return &ov;
    }
    OVERLAPPED ov{};
};

BYTE parityOf(Parity p) {
    switch (p) {
    case Parity::Odd:
        return ODDPARITY;
    case Parity::Even:
        return EVENPARITY;
    default:
        return NOPARITY;
    }
}

class Win32Serial final : public SerialDevice {
public:
    Win32Serial(CommDriver& io, HANDLE h, HANDLE stop, HANDLE wake)
        : io_(io), h_(h), stop_(stop), wake_(wake) {}

    ~Win32Serial() override {
        // Ends a wait the event thread left pending, so its structures are free to go.
        io_.setCommMask(h_, 0);
        if (waitPending_) {
            io_.cancelIoEx(h_, &waitOv_.ov);
            DWORD n = 0;
            io_.getOverlappedResult(h_, &waitOv_.ov, &n, TRUE);
        }
        if (readPending_) {
            io_.cancelIoEx(h_, &rxOv_.ov);
            DWORD n = 0;
            io_.getOverlappedResult(h_, &rxOv_.ov, &n, TRUE);
        }
        io_.close(h_);
        ::CloseHandle(stop_);
        ::CloseHandle(wake_);
    }

    int setupBuffers(size_t rxSize, size_t txSize) override {
        {
            std::lock_guard lock(m_);
            rxCap_ = std::max<size_t>(rxSize, 1);
        }
        return io_.setupComm(h_, static_cast<DWORD>(rxSize), static_cast<DWORD>(txSize))
                   ? 0
                   : static_cast<int>(::GetLastError());
    }

    int setLine(const LineSettings& s) override {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!io_.getCommState(h_, &dcb))
            return static_cast<int>(::GetLastError());
        dcb.BaudRate = static_cast<DWORD>(s.baudRate);
        dcb.ByteSize = static_cast<BYTE>(s.dataBits);
        dcb.Parity = parityOf(s.parity);
        dcb.StopBits = s.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
        dcb.fBinary = s.binary;
        dcb.fParity = s.parityCheck;
        dcb.fErrorChar = s.errorCharReplace;
        dcb.fOutxCtsFlow = s.ctsOutFlow;
        dcb.fOutxDsrFlow = s.dsrOutFlow;
        dcb.fDsrSensitivity = FALSE;
        dcb.fDtrControl = s.dtrActive ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
        dcb.fRtsControl = s.rtsActive ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
        dcb.fOutX = s.xonXoffOut;
        dcb.fInX = s.xonXoffIn;
        dcb.fTXContinueOnXoff = TRUE;
        dcb.fNull = s.discardNull;
        dcb.fAbortOnError = FALSE;
        dcb.EvtChar = s.eventChar;
        // Left as the driver had them, these could make SetCommState refuse the whole setting
        // (equal Xon and Xoff characters) or change what the line does with our bytes.
        dcb.XonChar = 0x11;
        dcb.XoffChar = 0x13;
        // A quarter of the port's buffer each; the flow control they steer stays off.
        dcb.XonLim = 256;
        dcb.XoffLim = 256;
        dcb.ErrorChar = 0;
        dcb.EofChar = 0;
        eventChar_ = s.eventChar;
        return io_.setCommState(h_, &dcb) ? 0 : static_cast<int>(::GetLastError());
    }

    int setTimeouts(const Timeouts& t) override {
        COMMTIMEOUTS ct{};
        ct.ReadIntervalTimeout = t.readInterval;
        ct.ReadTotalTimeoutMultiplier = t.readTotalMultiplier;
        ct.ReadTotalTimeoutConstant = t.readTotalConstant;
        ct.WriteTotalTimeoutMultiplier = t.writeTotalMultiplier;
        ct.WriteTotalTimeoutConstant = t.writeTotalConstant;
        return io_.setCommTimeouts(h_, &ct) ? 0 : static_cast<int>(::GetLastError());
    }

    int setEventMask(uint32_t mask) override {
        // The EV_* bits are the interface's own.
        if (!io_.setCommMask(h_, mask))
            return static_cast<int>(::GetLastError());
        mask_ = mask;
        // The first wait tells whether the driver can wait for events; pending, it is the
        // event thread's to take up (the thread starts after this).
        if (!waitPending_ && !emulated_) {
            waitMask_ = 0;
            if (io_.waitCommEvent(h_, &waitMask_, waitOv_.get()))
                held_ = waitMask_;
            else if (::GetLastError() == ERROR_IO_PENDING)
                waitPending_ = true;
            else if (::GetLastError() == ERROR_NOT_SUPPORTED ||
                     ::GetLastError() == ERROR_INVALID_FUNCTION)
                emulated_ = true;
            else
                return static_cast<int>(::GetLastError());
        }
        return 0;
    }

    int waitEvent(uint32_t& events) override {
        events = 0;
        if (const int err = lost_.load())
            return err;
        if (emulated_)
            return readEvent(events);
        if (held_) {
            events = std::exchange(held_, 0u);
            return 0;
        }
        if (!waitPending_) {
            waitMask_ = 0;
            if (io_.waitCommEvent(h_, &waitMask_, waitOv_.get())) {
                events = waitMask_;
                return 0;
            }
            const DWORD err = ::GetLastError();
            if (err != ERROR_IO_PENDING)
                return ioFailed(err);
            waitPending_ = true;
        }
        // A wait cut short by the stop signal stays pending and is taken up by the next call
        // (or ended by the destructor).
        const HANDLE handles[2] = {waitOv_.ov.hEvent, stop_};
        const DWORD r = ::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        if (r == WAIT_OBJECT_0 + 1)
            return 0;
        // From here on any failure ends the notifications: unless the port is closing, the
        // device counts as gone, so that the waits of the owner end at once instead of running
        // into their time-outs.
        if (r != WAIT_OBJECT_0)
            return ioFailed(::GetLastError());
        waitPending_ = false;
        DWORD n = 0;
        if (!io_.getOverlappedResult(h_, &waitOv_.ov, &n, FALSE))
            return ioFailed(::GetLastError());
        events = waitMask_; // 0 after the mask was changed: the caller waits again
        return 0;
    }

    void cancelWait() override {
        closing_ = true;
        ::SetEvent(stop_);
    }

    int write(const void* data, size_t len, size_t& written) override {
        written = 0;
        if (const int err = lost_.load())
            return err;
        OVERLAPPED* ov = writeOv_.get();
        DWORD n = 0;
        if (!io_.writeFile(h_, data, static_cast<DWORD>(len), ov) &&
            ::GetLastError() != ERROR_IO_PENDING)
            return ioFailed(::GetLastError());
        // The write time-outs bound this wait; what went by then is the result. It runs in
        // slices, as the socket waits do, so a window it holds stays alive.
        if (waitAny(1, &ov->hEvent, INFINITE) != WAIT_OBJECT_0)
            return ioFailed(::GetLastError());
        if (!io_.getOverlappedResult(h_, ov, &n, FALSE))
            return ioFailed(::GetLastError());
        written = n;
        if (emulated_) {
            txEmpty_ = true;
            ::SetEvent(wake_);
        }
        return 0;
    }

    int read(void* data, size_t len, size_t& got) override {
        got = 0;
        if (const int err = lost_.load())
            return err;
        if (emulated_) {
            std::lock_guard lock(m_);
            got = std::min(len, rx_.size());
            std::copy_n(rx_.begin(), got, static_cast<char*>(data));
            rx_.erase(0, got);
            if (got)
                ::SetEvent(wake_); // there may be room for the event thread's next read
            return 0;
        }
        OVERLAPPED* ov = readOv_.get();
        DWORD n = 0;
        // With the read time-outs of the port this completes at once with what has arrived.
        if (!io_.readFile(h_, data, static_cast<DWORD>(len), ov) &&
            ::GetLastError() != ERROR_IO_PENDING)
            return ioFailed(::GetLastError());
        if (!io_.getOverlappedResult(h_, ov, &n, TRUE))
            return ioFailed(::GetLastError());
        got = n;
        return 0;
    }

    int status(size_t& inQueue, uint32_t& errors) override {
        inQueue = 0;
        errors = 0;
        if (const int err = lost_.load())
            return err;
        DWORD e = 0;
        COMSTAT st{};
        if (!io_.clearCommError(h_, &e, &st))
            return ioFailed(::GetLastError());
        inQueue = st.cbInQue;
        errors = e; // the CE_* bits are the interface's own
        if (emulated_) {
            std::lock_guard lock(m_);
            inQueue = rx_.size();
        }
        return 0;
    }

    int abort() override {
        closing_ = true;
        return io_.purgeComm(h_, PURGE_TXABORT | PURGE_RXABORT)
                   ? 0
                   : static_cast<int>(::GetLastError());
    }

    void discard() override {
        io_.purgeComm(h_, PURGE_TXCLEAR | PURGE_RXCLEAR);
        std::lock_guard lock(m_);
        rx_.clear();
    }

    int lostError() const override { return lost_.load(); }

private:
    // The event wait of a driver without events: a read into the receive buffer, pending
    // until bytes arrive, or the report of a completed write.
    int readEvent(uint32_t& events) {
        for (;;) {
            if (txEmpty_.exchange(false) && (events = EV_TXEMPTY & mask_))
                return 0;
            if (!readPending_) {
                size_t room;
                {
                    std::lock_guard lock(m_);
                    room = rxCap_ > rx_.size() ? rxCap_ - rx_.size() : 0;
                }
                if (room > 0) {
                    chunk_.resize(std::min<size_t>(room, 1024));
                    if (!io_.readFile(h_, chunk_.data(), static_cast<DWORD>(chunk_.size()),
                                      rxOv_.get()) &&
                        ::GetLastError() != ERROR_IO_PENDING)
                        return ioFailed(::GetLastError());
                    readPending_ = true;
                }
            }
            const HANDLE handles[3] = {stop_, wake_, rxOv_.ov.hEvent};
            const DWORD r =
                ::WaitForMultipleObjects(readPending_ ? 3 : 2, handles, FALSE, INFINITE);
            if (r == WAIT_OBJECT_0)
                return 0;
            if (r == WAIT_OBJECT_0 + 1)
                continue;
            if (r != WAIT_OBJECT_0 + 2)
                return ioFailed(::GetLastError());
            readPending_ = false;
            DWORD n = 0;
            if (!io_.getOverlappedResult(h_, &rxOv_.ov, &n, FALSE))
                return ioFailed(::GetLastError());
            if (n == 0) {
                // A driver that honours the port's read time-outs answers at once with nothing:
                // a pause keeps this from spinning, and ends early on a stop or a write.
                const HANDLE pause[2] = {stop_, wake_};
                const DWORD p = ::WaitForMultipleObjects(2, pause, FALSE, kEmptyReadPauseMs);
                if (p == WAIT_OBJECT_0)
                    return 0;
                continue;
            }
            uint32_t ev = EV_RXCHAR;
            {
                std::lock_guard lock(m_);
                const size_t before = rx_.size();
                rx_.append(chunk_.data(), n);
                if (std::find(chunk_.begin(), chunk_.begin() + n, eventChar_) != chunk_.begin() + n)
                    ev |= EV_RXFLAG;
                const size_t full80 = rxCap_ * 8 / 10;
                if (before < full80 && rx_.size() >= full80)
                    ev |= EV_RX80FULL;
            }
            if ((events = ev & mask_))
                return 0;
        }
    }

    // An I/O call that fails for anything but an abort of our closing means the device has gone
    // (cable pulled: the driver answers every later call with an error as well; a driver may
    // also abort the pending operations of a removed device).
    int ioFailed(DWORD err) {
        const int code = err ? static_cast<int>(err) : ERROR_GEN_FAILURE;
        if (err != ERROR_OPERATION_ABORTED || !closing_) {
            int expected = 0;
            lost_.compare_exchange_strong(expected, code);
        }
        return code;
    }

    static constexpr DWORD kEmptyReadPauseMs = 10;

    CommDriver& io_;
    const HANDLE h_;
    const HANDLE stop_; // auto-reset: one signal ends one wait
    const HANDLE wake_; // auto-reset: a write completed, or there is room to read again
    Overlapped waitOv_, writeOv_, readOv_, rxOv_;
    // Set before the event thread starts, then read only.
    uint32_t mask_ = 0;
    char eventChar_ = 0;
    bool emulated_ = false;
    // Event thread only (set up before it starts), then the destructor.
    DWORD waitMask_ = 0;
    uint32_t held_ = 0;
    bool waitPending_ = false;
    bool readPending_ = false;
    std::string chunk_;
    std::atomic<int> lost_{0};
    std::atomic<bool> txEmpty_{false};
    std::atomic<bool> closing_{false}; // aborts from here on are ours
    std::mutex m_;                     // guards the receive buffer of a driver without events
    std::string rx_;
    size_t rxCap_ = 1024;
};

} // namespace

std::unique_ptr<SerialDevice> SerialDevice::open(const std::string& path, int& err) {
    err = 0;
    CommDriver& io = commDriver();
    const HANDLE h = io.open(path.c_str(), FILE_FLAG_OVERLAPPED);
    if (h == INVALID_HANDLE_VALUE) {
        err = static_cast<int>(::GetLastError());
        return nullptr;
    }
    const HANDLE stop = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    const HANDLE wake = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!stop || !wake) {
        err = static_cast<int>(::GetLastError());
        for (const HANDLE x : {stop, wake})
            if (x)
                ::CloseHandle(x);
        io.close(h);
        return nullptr;
    }
    return std::make_unique<Win32Serial>(io, h, stop, wake);
}

HANDLE CommDriver::open(const char* path, DWORD flags) {
    // No sharing: a port another program holds fails with the access-denied code.
    return ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flags,
                         nullptr);
}
BOOL CommDriver::close(HANDLE h) {
    return ::CloseHandle(h);
}
BOOL CommDriver::setupComm(HANDLE h, DWORD rxSize, DWORD txSize) {
    return ::SetupComm(h, rxSize, txSize);
}
BOOL CommDriver::getCommState(HANDLE h, DCB* dcb) {
    return ::GetCommState(h, dcb);
}
BOOL CommDriver::setCommState(HANDLE h, DCB* dcb) {
    return ::SetCommState(h, dcb);
}
BOOL CommDriver::setCommTimeouts(HANDLE h, COMMTIMEOUTS* t) {
    return ::SetCommTimeouts(h, t);
}
BOOL CommDriver::setCommMask(HANDLE h, DWORD mask) {
    return ::SetCommMask(h, mask);
}
BOOL CommDriver::waitCommEvent(HANDLE h, DWORD* mask, OVERLAPPED* ov) {
    return ::WaitCommEvent(h, mask, ov);
}
BOOL CommDriver::readFile(HANDLE h, void* data, DWORD len, OVERLAPPED* ov) {
    return ::ReadFile(h, data, len, nullptr, ov);
}
BOOL CommDriver::writeFile(HANDLE h, const void* data, DWORD len, OVERLAPPED* ov) {
    return ::WriteFile(h, data, len, nullptr, ov);
}
BOOL CommDriver::getOverlappedResult(HANDLE h, OVERLAPPED* ov, DWORD* n, BOOL wait) {
    return ::GetOverlappedResult(h, ov, n, wait);
}
BOOL CommDriver::clearCommError(HANDLE h, DWORD* errors, COMSTAT* st) {
    return ::ClearCommError(h, errors, st);
}
BOOL CommDriver::purgeComm(HANDLE h, DWORD flags) {
    return ::PurgeComm(h, flags);
}
BOOL CommDriver::cancelIoEx(HANDLE h, OVERLAPPED* ov) {
    return ::CancelIoEx(h, ov);
}

namespace {
std::atomic<CommDriver*> replacement{nullptr};
} // namespace

CommDriver& commDriver() {
    static CommDriver system;
    CommDriver* d = replacement.load();
    return d ? *d : system;
}

void setCommDriver(CommDriver* driver) {
    replacement = driver;
}

std::string comPortDevicePath(const std::string& portName) {
    if (portName.empty())
        return {};
    return "\\\\.\\" + portName;
}

} // namespace corvana::platform
