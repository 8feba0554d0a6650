#pragma once
// The calls the serial device (serial_win32.cpp) makes on a COM port's handle, behind one seam.
// By default they are the system's. A test puts a scripted driver in their place that completes
// them as a port driver does (pending, then completed; aborted; the device gone), so the branch
// real Windows takes, on WaitCommEvent, runs under test too: wine's pseudo-terminal refuses
// WaitCommEvent and sends every test through the branch that reads for itself.

#ifdef _WIN32

#include <windows.h>

namespace corvana::platform {

class CommDriver {
public:
    virtual ~CommDriver() = default;

    // CreateFileA for reading and writing, with `flags` (FILE_FLAG_OVERLAPPED), no sharing, an
    // existing device only.
    virtual HANDLE open(const char* path, DWORD flags);
    virtual BOOL close(HANDLE h);
    virtual BOOL setupComm(HANDLE h, DWORD rxSize, DWORD txSize);
    virtual BOOL getCommState(HANDLE h, DCB* dcb);
    virtual BOOL setCommState(HANDLE h, DCB* dcb);
    virtual BOOL setCommTimeouts(HANDLE h, COMMTIMEOUTS* t);
    virtual BOOL setCommMask(HANDLE h, DWORD mask);
    virtual BOOL waitCommEvent(HANDLE h, DWORD* mask, OVERLAPPED* ov);
    virtual BOOL readFile(HANDLE h, void* data, DWORD len, OVERLAPPED* ov);
    virtual BOOL writeFile(HANDLE h, const void* data, DWORD len, OVERLAPPED* ov);
    virtual BOOL getOverlappedResult(HANDLE h, OVERLAPPED* ov, DWORD* n, BOOL wait);
    virtual BOOL clearCommError(HANDLE h, DWORD* errors, COMSTAT* st);
    virtual BOOL purgeComm(HANDLE h, DWORD flags);
    virtual BOOL cancelIoEx(HANDLE h, OVERLAPPED* ov);
};

// The driver the ports opened from now on use; each port keeps the one it was opened with.
CommDriver& commDriver();
// Puts `driver` in the system's place (nullptr: the system's again). For tests.
void setCommDriver(CommDriver* driver);

} // namespace corvana::platform

#endif
