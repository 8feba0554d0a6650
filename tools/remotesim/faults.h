#pragma once
// What the simulated remote is told to do wrong, and what it records of a frame: plain types,
// shared by the simulator and the tests that drive it from another process (on Windows).

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace corvana::sim {

using SteadyTime = std::chrono::steady_clock::time_point;

// Frames are numbered from 1 in the order received (since the start or clearFrames()).
struct Faults {
    int silentFrom = 0;     // no answer to frame N and all later ones (1: always silent)
    int wrongFrom = 0;      // frame N and later get the wrong reply
    std::string wrongReply; // empty: the right reply with its third byte replaced by NAK
    int vanishAt = 0;       // frame N makes the remote vanish (pty closed, unplugged)
    size_t splitChunk = 0;  // > 0: replies written in pieces of this many bytes ...
    std::chrono::milliseconds splitGap{3};   // ... this far apart
    std::string extraBytes;                  // appended to every reply
    bool paced = false;                      // 9600-baud line time for the frames received and sent
    std::chrono::milliseconds replyDelay{0}; // the remote's own time before it answers
    std::map<int, std::string> replyFor;     // frame N's reply replaced by these bytes
};

struct FrameRecord {
    std::string bytes;
    SteadyTime received;
    std::optional<SteadyTime> replied; // after the last reply byte was written
    std::string reply;                 // what was sent back (empty: nothing)
};

} // namespace corvana::sim
