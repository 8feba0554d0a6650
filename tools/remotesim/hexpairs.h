#pragma once
// Bytes as the simulator's command channel writes them ("02 24 30 32 03"): shared by the
// simulator and the tests that drive it from another process (on Windows).

#include <cstdio>
#include <sstream>
#include <string>

namespace corvana::sim {

// Every byte as two upper-case hexadecimal digits, one blank between them.
inline std::string hexOf(const std::string& bytes) {
    std::string out;
    char b[4];
    for (const unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    if (!out.empty())
        out.pop_back();
    return out;
}

// The bytes of blank-separated hexadecimal pairs.
inline std::string bytesOf(const std::string& hex) {
    std::string out;
    std::istringstream in(hex);
    std::string pair;
    while (in >> pair)
        out += static_cast<char>(std::stoi(pair, nullptr, 16));
    return out;
}

} // namespace corvana::sim
