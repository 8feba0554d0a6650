#pragma once
// A script of the Linux side started from a Windows test under wine: /bin/bash runs it as a
// Unix process of wine. Wine hands such a process neither pipes nor an exit code we could wait
// for, so the script calls back on a loopback connection (the port is its first argument) and
// reports there. Windows only.

#include <chrono>
#include <string>
#include <vector>

#include "tests/netsupport/loopback.h"

namespace corvana::test {

// Runs `script PORT args...` and takes its call-back by `deadline`: the connection, or kNoSocket
// with `error` set.
SocketFd launchUnixScript(const std::string& script, const std::vector<std::string>& args,
                          std::chrono::steady_clock::time_point deadline, std::string& error);

// The milliseconds until `deadline`, 0 once it has passed.
int msLeft(std::chrono::steady_clock::time_point deadline);

} // namespace corvana::test
