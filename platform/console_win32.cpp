#include "platform/console.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>

namespace corvana::platform {
namespace {

void (*interruptHandler)() = nullptr;

// The console's output code page as we found it (0: no console); the console outlives us, and
// the shell the user goes on typing in must show its texts as before.
std::atomic<UINT> foundCodePage{0};

void restoreCodePage() {
    if (const UINT cp = foundCodePage.exchange(0))
        ::SetConsoleOutputCP(cp);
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
    const UINT found = ::GetConsoleOutputCP();
    if (found != 0 && found != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
        foundCodePage = found;
        std::atexit(restoreCodePage);
    }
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
    restoreCodePage();
    ::_exit(code);
}

} // namespace corvana::platform
