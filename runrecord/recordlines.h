#pragma once
// Where a run writes its own lines into its run log: the FTP and HTTP dialogues, the loader's
// result, the end of a read-out. Only this header, so that what writes through it needs
// nothing else of the record (the network clients include it and link none of it).

#include <string>

namespace corvana {

class RecordLines {
public:
    virtual ~RecordLines() = default;
    // One line under `tag` ("ftp>", "load"); a line that cannot be written is left out.
    virtual void Line(const char* tag, const std::string& text) noexcept = 0;
    // A text that must never reach the log, such as a password: "****" in its place.
    virtual void Secret(const std::string& text) = 0;
};

} // namespace corvana
