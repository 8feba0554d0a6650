#pragma once
// A block frame as the remote expects it, built from the cells' texts without the device
// code's help, so a test compares what the run sends against an independent reading.

#include <cstdio>
#include <string>
#include <vector>

namespace corvana::test {

// STX "!", the address in four digits, the 64 cells' texts as they are (fillers included), the
// XOR checksum in two digits, `marker` (08, or 04 for the last block), ETX.
inline std::string expectedBlock(int address, const std::vector<std::string>& cells, char marker) {
    char head[8];
    std::snprintf(head, sizeof head, "%04X", static_cast<unsigned>(address));
    std::string frame = std::string("\x02!") + head;
    unsigned sum =
        0x23u ^ static_cast<unsigned>(address >> 8) ^ static_cast<unsigned>(address & 0xFF);
    for (const auto& c : cells) {
        frame += c;
        sum ^= static_cast<unsigned>(std::stoul(c, nullptr, 16));
    }
    char tail[4];
    std::snprintf(tail, sizeof tail, "%02X", sum & 0xFF);
    return frame + tail + marker + "\x03";
}

} // namespace corvana::test
