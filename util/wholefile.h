#pragma once
// Paths as the tool holds them, and a whole file read into memory at once: the small files the
// command line and the tests look at (run logs, traces, downloaded code files).

#include <filesystem>
#include <string>

namespace corvana {

// Our paths are UTF-8 text; a narrow path would be read in the code page on Windows.
inline std::filesystem::path Utf8Path(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

// The file's bytes as they are; empty when it cannot be opened or read.
std::string ReadWholeFile(const std::string& path);

} // namespace corvana
