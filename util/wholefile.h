#pragma once
// A whole file read into memory at once: the small files the command line and the tests look
// at (run logs, traces, downloaded code files).

#include <string>

namespace corvana {

// The file's bytes as they are; empty when it cannot be opened or read.
std::string ReadWholeFile(const std::string& path);

} // namespace corvana
