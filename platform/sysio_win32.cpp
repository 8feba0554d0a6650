// The system-call seam on Windows: files through CreateFileW, handed to the C run-time
// library as descriptors in binary mode, so callers read and write them as on POSIX. Paths are
// UTF-8 here, as Qt gives them: the narrow calls would lose what the code page lacks.
#include "platform/sysio.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <io.h>

#include "platform/win32util.h"

namespace corvana::platform {
namespace {

// Turns the Win32 errors of the file calls into errno values that callers written for POSIX
// already test; any error not listed becomes EIO.
int errnoFor(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    default:
        return EIO;
    }
}

bool isDirectory(const char* path) {
    const DWORD a = ::GetFileAttributesW(widePath(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

int open(const char* path, OpenFlags flags, mode_t) {
    if (injected("open"))
        return -1;
    const bool write = has(flags, kOpenWrite) || has(flags, kOpenReadWrite);
    DWORD access = GENERIC_READ;
    if (has(flags, kOpenReadWrite))
        access = GENERIC_READ | GENERIC_WRITE;
    else if (has(flags, kOpenWrite))
        access = GENERIC_WRITE;
    const bool create = has(flags, kOpenCreate), truncate = has(flags, kOpenTruncate);
    // Create with exclusive gives CREATE_NEW, create with truncate CREATE_ALWAYS, create alone
    // OPEN_ALWAYS, truncate alone TRUNCATE_EXISTING; exclusive without create is ignored.
    DWORD disposition = OPEN_EXISTING;
    if (create && has(flags, kOpenExclusive))
        disposition = CREATE_NEW;
    else if (create && truncate)
        disposition = CREATE_ALWAYS;
    else if (create)
        disposition = OPEN_ALWAYS;
    else if (truncate)
        disposition = TRUNCATE_EXISTING;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    // Opens the link itself instead of its target, so that the attribute check below can see it
    // and fail with ELOOP.
    if (has(flags, kOpenNoFollow))
        attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
    // Without this flag CreateFileW cannot open a directory at all; whether the name is one is
    // checked after the open.
    if (has(flags, kOpenDirectory))
        attributes |= FILE_FLAG_BACKUP_SEMANTICS;
    // Handles of CreateFileW are never inherited (kOpenCloseOnExec holds anyway); sharing as
    // POSIX files have it, so a reader does not lock out a deleter.
    const HANDLE h = ::CreateFileW(widePath(path).c_str(), access,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   disposition, attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A directory opened without kOpenDirectory fails with access denied, so the name's
        // attributes tell EISDIR from a real EACCES.
        errno = error == ERROR_ACCESS_DENIED && isDirectory(path) ? EISDIR : errnoFor(error);
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    int err = 0;
    // These checks run on the opened handle, so they judge the very file that was opened and not a
    // name looked up again.
    if (!::GetFileInformationByHandle(h, &info))
        err = errnoFor(::GetLastError());
    else if (has(flags, kOpenNoFollow) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        err = ELOOP;
    else if (has(flags, kOpenDirectory) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        err = ENOTDIR;
    if (err) {
        ::CloseHandle(h);
        errno = err;
        return -1;
    }
    int crtFlags = _O_BINARY;
    if (has(flags, kOpenAppend))
        crtFlags |= _O_APPEND;
    if (!write)
        crtFlags |= _O_RDONLY;
    // Once this succeeds, _close() closes the handle with the descriptor; when it fails, the
    // handle is closed here and the failure is reported as EMFILE.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), crtFlags);
    if (fd < 0) {
        ::CloseHandle(h);
        errno = EMFILE;
    }
    return fd;
}

int close(int fd) {
    if (injected("close")) {
        ::_close(fd);
        return -1;
    }
    return ::_close(fd);
}

ssize_t read(int fd, void* buf, size_t len) {
    if (injected("read"))
        return -1;
    // The run-time library counts in int, so a longer request is capped at INT_MAX and the caller
    // sees a short read.
    return ::_read(fd, buf, static_cast<unsigned>(len > INT_MAX ? INT_MAX : len));
}

ssize_t write(int fd, const void* buf, size_t len) {
    if (injected("write"))
        return -1;
    return ::_write(fd, buf, static_cast<unsigned>(len > INT_MAX ? INT_MAX : len));
}

bool makeDirs(const std::string& dir, mode_t mode) {
    if (dir.empty())
        return false;
    const std::wstring wide = widePath(dir);
    const DWORD a = ::GetFileAttributesW(wide.c_str());
    if (a != INVALID_FILE_ATTRIBUTES)
        return (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // For "C:\a\b" it makes "C:\a" first; a separator right after ':' or a backslash ends the
    // climb.
    const auto sep = dir.find_last_of("\\/");
    // "C:" and "\\server\share" are where the climb stops.
    if (sep != std::string::npos && sep > 0 && dir[sep - 1] != ':' && dir[sep - 1] != '\\' &&
        !makeDirs(dir.substr(0, sep), mode))
        return false;
    if (injected("mkdir"))
        return false;
    // ERROR_ALREADY_EXISTS counts as success, as EEXIST does on POSIX, for a level made by another
    // process in the meantime.
    if (::CreateDirectoryW(wide.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS)
        return true;
    errno = errnoFor(::GetLastError());
    return false;
}

int lstat(const char* path, struct stat* st) {
    if (injected("lstat"))
        return -1;
    const std::wstring wide = widePath(path);
    struct _stat64 w {};
    // _wstat64 follows links; only mode, size and modification time are copied, and every other
    // field stays zero.
    if (::_wstat64(wide.c_str(), &w) == 0) {
        *st = {};
        st->st_mode = w.st_mode;
        st->st_size = static_cast<decltype(st->st_size)>(w.st_size);
        st->st_mtime = static_cast<decltype(st->st_mtime)>(w.st_mtime);
        return 0;
    }
    // A link whose target is gone still takes the name.
    if (::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) {
        *st = {};
        st->st_mode = _S_IFREG;
        return 0;
    }
    errno = ENOENT;
    return -1;
}

std::wstring widePath(const std::string& path) {
    if (path.empty())
        return {};
    const int n = static_cast<int>(path.size());
    UINT page = CP_UTF8;
    int len = ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, path.data(), n, nullptr, 0);
    // Strict UTF-8 first; bytes that are not valid UTF-8 are read in the ANSI code page instead,
    // and a failure of both gives an empty string.
    if (len <= 0) {
        page = CP_ACP;
        len = ::MultiByteToWideChar(page, 0, path.data(), n, nullptr, 0);
    }
    std::wstring out(static_cast<size_t>(len > 0 ? len : 0), L'\0');
    if (len > 0)
        ::MultiByteToWideChar(page, page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, path.data(), n,
                              out.data(), len);
    return out;
}

std::string utf8Path(const wchar_t* path, size_t len) {
    if (len == 0)
        return {};
    const int n = static_cast<int>(len);
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, path, n, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, path, n, out.data(), size, nullptr, nullptr);
    return out;
}

std::string utf8Path(const std::wstring& path) {
    return utf8Path(path.data(), path.size());
}

std::string environmentUtf8(const wchar_t* name) {
    // Asked first with no buffer for the size including the terminator; 0 means the variable is
    // unset.
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    const DWORD n = ::GetEnvironmentVariableW(name, value.data(), size);
    // The second call returns the length without the terminator; n >= size means the value grew
    // between the calls, and it is treated as unset.
    if (n == 0 || n >= size)
        return {};
    return utf8Path(value.data(), n);
}

void betweenSlices() {
    if (const WaitTick* tick = WaitTick::active())
        tick->run();
    // Only a process that has windows has user32 loaded; loading it ourselves would give a
    // command line a message queue it never reads.
    using Peek = BOOL(WINAPI*)(MSG*, HWND, UINT, UINT, UINT);
    // Looked up once: if user32 is not loaded on the first call, no peek is ever made in this
    // process.
    static const Peek peek = [] {
        const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
        return user32 ? reinterpret_cast<Peek>(
                            reinterpret_cast<void*>(::GetProcAddress(user32, "PeekMessageW")))
                      : nullptr;
    }();
    // A look at the queue is what Windows counts as alive; nothing is taken from it, so no
    // input reaches the windows while the wait holds them.
    if (peek) {
        MSG msg;
        peek(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_NOYIELD);
    }
}

void waitInSlices(long long timeoutMs, const std::function<bool(int sliceMs)>& waitSlice) {
    const ULONGLONG deadline =
        ::GetTickCount64() + static_cast<ULONGLONG>(std::max(timeoutMs, 0LL));
    for (;;) {
        int slice = static_cast<int>(kLongestSliceMs);
        if (const WaitTick* tick = WaitTick::active())
            slice = std::min(slice, tick->intervalMs());
        bool last = false;
        if (timeoutMs >= 0) {
            const ULONGLONG now = ::GetTickCount64();
            const ULONGLONG left = now >= deadline ? 0 : deadline - now;
            // The slice that reaches the deadline is cut to the time left and is the last; with a
            // 100 ms tick, 250 ms gives 100, 100 and 50.
            last = left <= static_cast<ULONGLONG>(slice);
            if (last)
                slice = static_cast<int>(left);
        }
        // True from waitSlice means the awaited event came; a negative timeout never sets last, so
        // only that ends an unlimited wait.
        if (waitSlice(slice) || last)
            return;
        betweenSlices();
    }
}

unsigned long waitAny(unsigned long count, void* const* handles, unsigned long timeoutMs) {
    DWORD r = WAIT_TIMEOUT;
    // INFINITE becomes an unlimited wait; any result but WAIT_TIMEOUT, including WAIT_FAILED, ends
    // the wait and is returned unchanged.
    waitInSlices(timeoutMs == INFINITE ? -1 : static_cast<long long>(timeoutMs), [&](int slice) {
        r = ::WaitForMultipleObjects(count, handles, FALSE, static_cast<DWORD>(slice));
        return r != WAIT_TIMEOUT;
    });
    return r;
}

} // namespace corvana::platform
