// Holds wine's desktop for the tests of a prefix (tools/wine-run starts it). Wine closes the
// desktop a second after the last program using it ends, and the next program to make a window
// starts a new desktop process, which takes that program's output with it: ctest then waits for
// the output's end until the desktop process ends too, long after the test passed. Started once,
// with its output where nobody waits, this program makes the desktop (the desktop process then
// has the same output) and keeps it open. It says "held" on its output once the desktop is
// there, and ends after five minutes without another program in the prefix, as wine's server
// does after the tests.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>

namespace {

// Wine's own processes, and this one: they run whether tests do or not.
bool winesOwn(const wchar_t* exe) {
    static const wchar_t* const own[] = {L"services.exe", L"winedevice.exe", L"plugplay.exe",
                                         L"svchost.exe",  L"rpcss.exe",      L"explorer.exe",
                                         L"conhost.exe",  L"desktophold.exe"};
    for (const wchar_t* name : own)
        if (_wcsicmp(exe, name) == 0)
            return true;
    return false;
}

bool othersRun() {
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return true;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more && !found;
         more = ::Process32NextW(snapshot, &entry))
        found = entry.th32ProcessID != ::GetCurrentProcessId() && !winesOwn(entry.szExeFile);
    ::CloseHandle(snapshot);
    return found;
}

} // namespace

int main() {
    // Another holder of this prefix's desktop makes this one superfluous.
    const HANDLE mutex = ::CreateMutexW(nullptr, TRUE, L"Local\\corvana-desktop-hold");
    if (!mutex || ::GetLastError() == ERROR_ALREADY_EXISTS) {
        std::puts("held");
        return 0;
    }
    // Returns once wine's desktop process has made the desktop window.
    ::GetDesktopWindow();
    std::puts("held");
    std::fflush(stdout);
    constexpr ULONGLONG kIdle = 5 * 60 * 1000;
    ULONGLONG busy = ::GetTickCount64();
    for (;;) {
        ::Sleep(1000);
        if (othersRun())
            busy = ::GetTickCount64();
        else if (::GetTickCount64() - busy > kIdle)
            return 0;
    }
}
