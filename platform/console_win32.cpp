#include "platform/console.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <iostream>
#include <streambuf>
#include <string>

#include "platform/win32util.h"

namespace corvana::platform {
namespace {

void (*interruptHandler)() = nullptr;

// A stream onto a console: our UTF-8 goes out as wide characters, which the console shows
// whatever its code page (a German one is the OEM 850, where UTF-8's bytes show as "├╝"). Text
// that is no UTF-8 (an argument as the code page gave it) is taken in the ANSI code page, as the
// paths are. Unbuffered, so nothing waits in it when the process ends at once; a character
// whose bytes come in two writes waits for its rest.
class ConsoleBuffer : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) {}

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        pending_.append(s, static_cast<size_t>(n));
        return put() ? n : 0;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        pending_ += traits_type::to_char_type(c);
        return put() ? c : traits_type::eof();
    }

private:
    // The bytes at the end that begin a character still to be completed.
    static size_t incompleteTail(const std::string& s) {
        for (size_t back = 1; back <= 3 && back <= s.size(); ++back) {
            const auto c = static_cast<unsigned char>(s[s.size() - back]);
            if ((c & 0xC0) == 0x80)
                continue; // a continuation byte: look further back
            const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            return length > back ? back : 0;
        }
        return 0;
    }

    bool put() {
        const size_t keep = incompleteTail(pending_);
        const std::wstring wide = widePath(pending_.substr(0, pending_.size() - keep));
        pending_.erase(0, pending_.size() - keep);
        for (size_t done = 0; done < wide.size();) {
            DWORD n = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(wide.size() - done, 8192));
            if (!::WriteConsoleW(console_, wide.data() + done, chunk, &n, nullptr) || n == 0)
                return false;
            done += n;
        }
        return true;
    }

    HANDLE console_;
    std::string pending_;
};

// The standard stream's handle when it is a console, else null (a file, a pipe, NUL).
HANDLE consoleOf(DWORD stdHandle) {
    const HANDLE h = ::GetStdHandle(stdHandle);
    DWORD mode = 0;
    return h && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) ? h : nullptr;
}

// How long the closing of the console, a logoff or a shutdown waits for the gentle stop: Windows
// ends the process when the handler returns, and on its own about 5 s after the event.
constexpr DWORD kCleanupMs = 4000;

BOOL WINAPI onControl(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        if (interruptHandler)
            interruptHandler();
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        if (interruptHandler)
            interruptHandler();
        // The process ends as soon as this returns: the run must first stop after its block
        // and write its log. Its own exit ends this wait early.
        ::Sleep(kCleanupMs);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void setUpConsole() {
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    // Never freed: the streams are still written while the process ends.
    if (const HANDLE out = consoleOf(STD_OUTPUT_HANDLE))
        std::cout.rdbuf(new ConsoleBuffer(out));
    if (const HANDLE err = consoleOf(STD_ERROR_HANDLE))
        std::cerr.rdbuf(new ConsoleBuffer(err));
}

bool stderrIsTerminal() {
    // _isatty is true for the NUL device too; only a console has a screen buffer.
    CONSOLE_SCREEN_BUFFER_INFO info;
    return ::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info) != 0;
}

int stderrColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) {
        const int width = info.srWindow.Right - info.srWindow.Left + 1;
        if (width > 0)
            return width;
    }
    return 80;
}

void onInterrupt(void (*handler)()) {
    interruptHandler = handler;
    ::SetConsoleCtrlHandler(onControl, TRUE);
}

void exitNow(int code) {
    ::_exit(code);
}

} // namespace corvana::platform
