#pragma once
// A scripted COM port driver in the system's place (platform::setCommDriver), for the event
// branch of the serial device that real Windows takes and wine's pseudo-terminal never does. It
// completes the calls as a port driver does:
//   - WaitCommEvent stays pending until an event of the mask occurs; an event that occurs while
//     no wait is pending is kept and completes the next wait at once; SetCommMask completes a
//     pending wait with no events;
//   - WriteFile stays pending until the driver's thread has taken the bytes, then completes and
//     reports transmit-empty;
//   - ReadFile completes at once with what has arrived (the port's read time-outs);
//   - PurgeComm's aborts and CancelIoEx complete what they abort with ERROR_OPERATION_ABORTED;
//   - unplug(error) completes everything pending with `error`, and every later call fails so.
// It records what the port did with it, and whether any operation was still pending (its
// OVERLAPPED about to be freed) when the handle was closed.
//
//   FakeCommDriver driver;           // ports opened from now on use it
//   port.SetPort("COM7"); port.Open();
//   driver.arrive("\x02$\x06\x00\x03");
#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/commdriver_win32.h"

namespace corvana::test {

class FakeCommDriver : public platform::CommDriver {
public:
    FakeCommDriver() : thread_([this] { run(); }) { platform::setCommDriver(this); }
    ~FakeCommDriver() override {
        platform::setCommDriver(nullptr);
        {
            std::lock_guard lock(m_);
            ending_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    FakeCommDriver(const FakeCommDriver&) = delete;
    FakeCommDriver& operator=(const FakeCommDriver&) = delete;

    // ---- the script ----

    // Bytes arrive on the line: received characters, and the event character if among them.
    void arrive(const std::string& bytes) {
        std::lock_guard lock(m_);
        if (gone_ || !open_)
            return;
        rx_ += bytes;
        DWORD ev = EV_RXCHAR;
        if (bytes.find(dcb_.EvtChar) != std::string::npos)
            ev |= EV_RXFLAG;
        raiseLocked(ev);
    }

    // The device goes away with `error` as its answer from now on.
    void unplug(DWORD error) {
        std::lock_guard lock(m_);
        gone_ = error;
        for (auto& [ov, op] : ops_)
            if (!op.done)
                completeLocked(op, error, 0);
        writes_.clear();
    }

    // ---- what it saw ----

    struct Seen {
        int opens = 0, closes = 0;
        int waitsStarted = 0;
        int reads = 0;
        bool waitPending = false;
        bool pendingAtClose = false;
        DWORD mask = 0;
        DCB dcb{};
        COMMTIMEOUTS timeouts{};
        std::string written;
    };
    Seen seen() {
        std::lock_guard lock(m_);
        Seen s = seen_;
        s.waitPending = false;
        for (const auto& [ov, op] : ops_)
            s.waitPending = s.waitPending || (op.kind == Op::Wait && !op.done);
        s.mask = mask_;
        s.dcb = dcb_;
        s.timeouts = timeouts_;
        return s;
    }

    // ---- the calls ----

    HANDLE open(const char*, DWORD) override {
        std::lock_guard lock(m_);
        if (gone_ || open_) {
            // A port that is gone is no file; an open one is held.
            fail(gone_ ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        open_ = true;
        ++seen_.opens;
        rx_.clear();
        mask_ = history_ = 0;
        return kHandle;
    }

    BOOL close(HANDLE) override {
        std::lock_guard lock(m_);
        for (const auto& [ov, op] : ops_)
            seen_.pendingAtClose = seen_.pendingAtClose || !op.done;
        // What is left pending is forgotten: its OVERLAPPED may be gone.
        ops_.clear();
        writes_.clear();
        open_ = false;
        ++seen_.closes;
        return TRUE;
    }

    BOOL setupComm(HANDLE, DWORD, DWORD) override { return answer(); }
    BOOL getCommState(HANDLE, DCB* dcb) override {
        std::lock_guard lock(m_);
        if (gone_)
            return fail(gone_);
        *dcb = dcb_;
        return TRUE;
    }
    BOOL setCommState(HANDLE, DCB* dcb) override {
        std::lock_guard lock(m_);
        if (gone_)
            return fail(gone_);
        dcb_ = *dcb;
        return TRUE;
    }
    BOOL setCommTimeouts(HANDLE, COMMTIMEOUTS* t) override {
        std::lock_guard lock(m_);
        if (gone_)
            return fail(gone_);
        timeouts_ = *t;
        return TRUE;
    }

    BOOL setCommMask(HANDLE, DWORD mask) override {
        std::lock_guard lock(m_);
        if (gone_)
            return fail(gone_);
        mask_ = mask;
        history_ = 0;
        for (auto& [ov, op] : ops_)
            if (op.kind == Op::Wait && !op.done) {
                *op.maskOut = 0;
                completeLocked(op, 0, 0);
            }
        return TRUE;
    }

    BOOL waitCommEvent(HANDLE, DWORD* mask, OVERLAPPED* ov) override {
        std::lock_guard lock(m_);
        if (gone_)
            return fail(gone_);
        for (const auto& [o, op] : ops_)
            if (op.kind == Op::Wait && !op.done)
                return fail(ERROR_INVALID_PARAMETER);
        ++seen_.waitsStarted;
        Op& op = start(ov, Op::Wait);
        op.maskOut = mask;
        if (const DWORD ev = history_ & mask_) {
            history_ = 0;
            *mask = ev;
            completeLocked(op, 0, 0);
            return TRUE;
        }
        return fail(ERROR_IO_PENDING);
    }

    BOOL readFile(HANDLE, void* data, DWORD len, OVERLAPPED* ov) override {
        std::lock_guard lock(m_);
        if (gone_)
            return fail(gone_);
        ++seen_.reads;
        const DWORD n = static_cast<DWORD>(std::min<size_t>(len, rx_.size()));
        std::copy_n(rx_.data(), n, static_cast<char*>(data));
        rx_.erase(0, n);
        completeLocked(start(ov, Op::Read), 0, n);
        return TRUE;
    }

    BOOL writeFile(HANDLE, const void* data, DWORD len, OVERLAPPED* ov) override {
        std::lock_guard lock(m_);
        if (gone_)
            return fail(gone_);
        start(ov, Op::Write);
        writes_.push_back({ov, std::string(static_cast<const char*>(data), len)});
        cv_.notify_all();
        return fail(ERROR_IO_PENDING);
    }

    BOOL getOverlappedResult(HANDLE, OVERLAPPED* ov, DWORD* n, BOOL wait) override {
        std::unique_lock lock(m_);
        auto it = ops_.find(ov);
        if (it == ops_.end())
            return fail(ERROR_INVALID_PARAMETER);
        if (!it->second.done && !wait)
            return fail(ERROR_IO_INCOMPLETE);
        cv_.wait(lock, [&] { return ops_.count(ov) == 0 || ops_[ov].done; });
        it = ops_.find(ov);
        if (it == ops_.end())
            return fail(ERROR_INVALID_HANDLE);
        *n = it->second.bytes;
        if (it->second.error)
            return fail(it->second.error);
        return TRUE;
    }

    BOOL clearCommError(HANDLE, DWORD* errors, COMSTAT* st) override {
        std::lock_guard lock(m_);
        if (gone_)
            return fail(gone_);
        if (errors)
            *errors = 0;
        if (st) {
            *st = {};
            st->cbInQue = static_cast<DWORD>(rx_.size());
        }
        return TRUE;
    }

    BOOL purgeComm(HANDLE, DWORD flags) override {
        std::lock_guard lock(m_);
        if (gone_)
            return fail(gone_);
        for (auto& [ov, op] : ops_)
            if (!op.done && (((flags & PURGE_TXABORT) && op.kind == Op::Write) ||
                             ((flags & PURGE_RXABORT) && op.kind == Op::Read)))
                completeLocked(op, ERROR_OPERATION_ABORTED, 0);
        if (flags & PURGE_TXABORT)
            writes_.clear();
        if (flags & PURGE_RXCLEAR)
            rx_.clear();
        return TRUE;
    }

    BOOL cancelIoEx(HANDLE, OVERLAPPED* ov) override {
        std::lock_guard lock(m_);
        const auto it = ops_.find(ov);
        if (it == ops_.end() || it->second.done)
            return fail(ERROR_NOT_FOUND);
        completeLocked(it->second, ERROR_OPERATION_ABORTED, 0);
        return TRUE;
    }

private:
    struct Op {
        enum Kind { Wait, Read, Write } kind = Wait;
        OVERLAPPED* ov = nullptr;
        DWORD* maskOut = nullptr;
        bool done = false;
        DWORD error = 0;
        DWORD bytes = 0;
    };

    static inline const HANDLE kHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x7C0));

    static BOOL fail(DWORD error) {
        ::SetLastError(error);
        return FALSE;
    }
    BOOL answer() {
        std::lock_guard lock(m_);
        return gone_ ? fail(gone_) : TRUE;
    }

    Op& start(OVERLAPPED* ov, Op::Kind kind) {
        Op& op = ops_[ov];
        op = {};
        op.kind = kind;
        op.ov = ov;
        return op;
    }

    void completeLocked(Op& op, DWORD error, DWORD bytes) {
        op.done = true;
        op.error = error;
        op.bytes = bytes;
        ::SetEvent(op.ov->hEvent);
        cv_.notify_all();
    }

    void raiseLocked(DWORD ev) {
        ev &= mask_;
        if (!ev)
            return;
        for (auto& [ov, op] : ops_)
            if (op.kind == Op::Wait && !op.done) {
                *op.maskOut = ev;
                completeLocked(op, 0, 0);
                return;
            }
        history_ |= ev;
    }

    // The driver's thread: takes the bytes of each write, completes it, reports the line idle.
    void run() {
        std::unique_lock lock(m_);
        for (;;) {
            cv_.wait(lock, [&] { return ending_ || !writes_.empty(); });
            if (ending_)
                return;
            const auto [ov, data] = writes_.front();
            writes_.pop_front();
            const auto it = ops_.find(ov);
            if (it == ops_.end() || it->second.done)
                continue;
            seen_.written += data;
            completeLocked(it->second, 0, static_cast<DWORD>(data.size()));
            raiseLocked(EV_TXEMPTY);
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    bool ending_ = false;
    bool open_ = false;
    DWORD gone_ = 0;
    DWORD mask_ = 0;
    DWORD history_ = 0;
    DCB dcb_{};
    COMMTIMEOUTS timeouts_{};
    std::string rx_;
    std::map<OVERLAPPED*, Op> ops_;
    std::deque<std::pair<OVERLAPPED*, std::string>> writes_;
    Seen seen_;
    std::thread thread_;
};

} // namespace corvana::test
