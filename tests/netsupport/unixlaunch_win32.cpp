/*
 * Starts a Linux script under wine as a bash command line, quoting each argument so that it splits
 * back intact. It then waits for the script to connect back to a one-shot loopback listener, whose
 * port is the script's first argument. launchUnixScript closes that listener on every path:
 * call-back taken, time run out, or process not started. msLeft turns the caller's deadline into
 * the millisecond timeouts the socket waits take.
 */
#include "tests/netsupport/unixlaunch.h"

#include <windows.h>

namespace corvana::test {
namespace {

// One argument as CommandLineToArgvW (and wine, for a Unix program) splits it back.
std::string quoted(const std::string& arg) {
    std::string out = "\"";
    size_t slashes = 0;
    for (const char c : arg) {
        // Backslashes are only counted here; how many get written depends on the character that
        // follows them.
        if (c == '\\') {
            ++slashes;
            continue;
        }
        // Before a quote the run is doubled plus one, so that the quote stays literal. Before any
        // other character the run is kept as it is, because there it means itself.
        out.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
        slashes = 0;
        out += c;
    }
    out.append(2 * slashes, '\\');
    return out + "\"";
}

} // namespace

int msLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    // A deadline that has passed gives 0, never a negative count.
    return left > 0 ? static_cast<int>(left) : 0;
}

SocketFd launchUnixScript(const std::string& script, const std::vector<std::string>& args,
                          std::chrono::steady_clock::time_point deadline, std::string& error) {
    uint16_t port = 0;
    const SocketFd listener = listenLoopback(port);
    if (listener == kNoSocket) {
        error = "no listening socket";
        return kNoSocket;
    }
    std::string cmd = "/bin/bash " + quoted(script) + " " + std::to_string(port);
    for (const auto& a : args)
        cmd += " " + quoted(a);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessA("/bin/bash", cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &si, &pi)) {
        closeSocket(listener);
        error = "cannot start /bin/bash (error " + std::to_string(::GetLastError()) + ")";
        return kNoSocket;
    }
    // A Unix process has no handles worth keeping; wine may give none.
    for (const HANDLE h : {pi.hProcess, pi.hThread})
        if (h)
            ::CloseHandle(h);
    SocketFd channel = kNoSocket;
    // Only one call-back is taken. Waiting first keeps acceptOn from blocking past the deadline.
    if (waitReadable(listener, msLeft(deadline)))
        channel = acceptOn(listener);
    closeSocket(listener);
    if (channel == kNoSocket)
        error = script + " did not call back";
    return channel;
}

} // namespace corvana::test
