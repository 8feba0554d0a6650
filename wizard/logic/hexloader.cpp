/*
 * Reads a code file, or the same text from memory, as Intel HEX-style records into the memory
 * image, logging each record into Memo1 and recording counts and errors in a HexLoadResult.
 * LineSplitter takes the bytes in pieces and cuts them into lines. It hands each line to a Loader,
 * whose record method decodes the fields, stores data bytes in Grid1, checks each data record's
 * checksum and, on an end record, sets the end address and sums the image. A false from the Loader
 * stops the splitter and makes the load return false, while raised errors leave the result filled
 * and go on to the caller.
 */
#include "wizard/logic/hexloader.h"

#include "platform/sysio.h"
#include "util/errors.h"
#include "util/hexconv.h"
#include "util/settings.h"
#include "util/tempfileerrors.h"
#include "util/textpos.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>

namespace corvana {
namespace {

// A record never looks past 1 + 8 + 2 * 255 + 2 characters, so longer lines are kept only
// this far; the rest is only looked at for the blank-line test. A file of one endless line
// then costs no memory.
constexpr size_t kKept = 1024;

// Splits text into lines as a text-file reader does: LF, CR LF and a lone CR end a line, the
// last line needs no end. Takes the text in pieces of any size.
class LineSplitter {
public:
    // onLine(text, blank) returns false to stop; feed then returns false too.
    template <typename F> bool feed(std::string_view data, F&& onLine) {
        for (const char c : data) {
            // A CR sets afterCR_, so an LF right after it is swallowed: "A\r\nB" gives two lines,
            // not three with an empty one between.
            if (afterCR_) {
                afterCR_ = false;
                if (c == '\n')
                    continue;
            }
            if (c == '\r' || c == '\n') {
                afterCR_ = c == '\r';
                if (!emit(onLine))
                    return false;
                continue;
            }
            // begun_ marks a line that has content but no end yet, which only finish must still
            // emit; an empty line between two ends is emitted by its ending character with blank
            // still true.
            begun_ = true;
            if (static_cast<unsigned char>(c) > ' ')
                blank_ = false;
            // Characters past kKept still count for the blank test above but are not stored, so a
            // record on a very long line sees only its first 1024 characters.
            if (line_.size() < kKept)
                line_.push_back(c);
        }
        return true;
    }
    // With nothing pending this passes, so text that ends in a line end gives no extra empty line.
    template <typename F> bool finish(F&& onLine) { return !begun_ || emit(onLine); }

private:
    template <typename F> bool emit(F& onLine) {
        const bool go = onLine(std::string_view(line_), blank_);
        line_.clear();
        blank_ = true;
        begun_ = false;
        return go;
    }

    std::string line_;
    bool blank_ = true;
    bool begun_ = false;
    bool afterCR_ = false;
};

// Gives a text's length as the signed count Copy is called with.
long long len(std::string_view t) {
    return static_cast<long long>(t.size());
}

class Loader {
public:
    Loader(MemoryImage& image, StringList& memo, const MessageFn& show, HexLoadResult& result)
        : image_(image), memo_(memo), show_(show), result_(result) {
        // The caller's result and the grid are cleared at construction, so even a load whose file
        // cannot be opened starts from an empty image and a fresh result.
        result_ = HexLoadResult{};
        image_.Grid1.Reset();
    }

    // One line of the file; false when loading stops.
    bool line(std::string_view text, bool blank) {
        ++result_.lines;
        // Blank lines count in lines, so errorLine and firstDroppedLine are file line numbers, but
        // they are not records.
        if (blank)
            return true;
        ++result_.records;
        try {
            return record(text);
        } catch (const Exception& e) {
            // Only errors raised while decoding a record get a line number; the text is recorded
            // before the error goes on.
            result_.errorLine = result_.lines;
            result_.errorText = e.what();
            throw;
        }
    }

    bool done() {
        result_.ok = true;
        return true;
    }

private:
    // The fields are taken from the line as read: a leading blank shifts them all.
    bool record(std::string_view text) {
        // Drops the first character; positions below are from 1 in what remains: count at 1–2,
        // address at 3–6 (high byte 3–4, low byte 5–6), type at 7–8, data from 9.
        std::string rest = Copy(text, 2, len(text));
        const int count = HexToInt(Copy(rest, 1, 2));
        const int address = HexToInt(Copy(rest, 3, 4));
        const int high = HexToInt(Copy(rest, 3, 2));
        const int low = HexToInt(Copy(rest, 5, 2));
        const int type = HexToInt(Copy(rest, 7, 2));
        // The checksum starts with count, both address bytes and type; data bytes are added in the
        // loop.
        int sum = count + high + low + type;
        memo_.Add("Status " + std::to_string(type));
        memo_.Add("ChkSum " + std::to_string(sum));
        memo_.Add("Address " + std::to_string(address));
        memo_.Add("Size " + std::to_string(count));
        rest = Copy(rest, 9, len(rest));

        // Type 20 carries data. Example: end 0x0FFF and a record at 0x1000 with 16 bytes sets the
        // end to 0x100F; a later record at 0x0800 leaves it.
        if (type == 0x20) {
            // Only a record starting above the end moves it; it never leaves the image.
            if (end_ < address)
                end_ = std::min(address + count - 1, ImageGrid::LastAddress);
            for (int i = 0; i < count; ++i) {
                // Byte i sits at characters 2i+1 and 2i+2 of the data part and is stored as the
                // two characters read.
                const std::string byte = Copy(rest, 2LL * i + 1, 2);
                sum += HexToInt(byte);
                const int at = address + i;
                if (ImageGrid::InImage(at)) {
                    image_.Grid1.SetCell(ImageGrid::ColOf(at), ImageGrid::RowOf(at), byte);
                } else {
                    // The post-increment tests the count before this byte, so only the first
                    // dropped byte of the whole load sets firstDroppedLine.
                    if (result_.droppedBytes++ == 0)
                        result_.firstDroppedLine = result_.lines;
                }
            }
            // The checksum byte follows the last data byte and must bring the sum to a multiple of
            // 256: a sum of 500 leaves 244, so 12 (0C) is expected; a sum of 512 expects 0.
            const int checksum = HexToInt(Copy(rest, 2LL * count + 1, 2));
            if (checksum != (256 - sum % 256) % 256) {
                const std::string message =
                    "Check Sum Error!!!!!-- [" + std::to_string(address) + "]";
                result_.errorLine = result_.lines;
                result_.errorText = message;
                if (show_)
                    show_(message);
                // False stops the splitter, so done is never reached and ok stays false; this
                // record's bytes are already in the image.
                return false;
            }
        } else if (type == 0x01) {
            memo_.Add("SE_adress1" + std::to_string(end_));
            // end_ is 0 until a data record starting above it moves it.
            image_.se_address2 = xIntToHex(end_, 4);
            result_.imageSum = ROM_CHECK_SUM(image_, memo_, show_);
        }
        return true;
    }

    MemoryImage& image_;
    StringList& memo_;
    const MessageFn& show_;
    HexLoadResult& result_;
    int end_ = 0;
};

class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    // Closes the descriptor on every way out of LadenHexFile after opening, including a raised
    // read error and a false from the splitter.
    ~FileHandle() { platform::close(fd_); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// errorText is filled before the throw so a caller holding the result sees the reason; errorLine
// stays 0 for file errors.
[[noreturn]] void raiseInOut(HexLoadResult& result, int err) {
    EInOutError e = InOutError(err);
    result.errorText = e.what();
    throw e;
}

} // namespace

bool LadenHexFile(MemoryImage& image, StringList& Memo1, const std::string& path,
                  const MessageFn& showMessage, HexLoadResult* result) {
    HexLoadResult local;
    // Without a caller's result the loader still writes into a local one.
    HexLoadResult& r = result ? *result : local;
    Loader loader(image, Memo1, showMessage, r);
    const int fd = platform::open(path.c_str(), platform::kOpenRead | platform::kOpenCloseOnExec |
                                                    platform::kOpenNoCtty);
    if (fd < 0)
        raiseInOut(r, errno);
    const FileHandle file(fd);

    LineSplitter lines;
    auto onLine = [&](std::string_view text, bool blank) { return loader.line(text, blank); };
    // The file is read in 64 KiB pieces; LineSplitter keeps a partial line between them, so a
    // record cut across two reads is joined.
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = platform::read(file.fd(), buf, sizeof buf);
        if (n < 0)
            raiseInOut(r, errno);
        if (n == 0)
            break;
        if (!lines.feed(std::string_view(buf, static_cast<size_t>(n)), onLine))
            return false;
    }
    if (!lines.finish(onLine))
        return false;
    return loader.done();
}

bool LoadHexText(MemoryImage& image, StringList& Memo1, std::string_view content,
                 const MessageFn& showMessage, HexLoadResult* result) {
    HexLoadResult local;
    HexLoadResult& r = result ? *result : local;
    Loader loader(image, Memo1, showMessage, r);
    LineSplitter lines;
    auto onLine = [&](std::string_view text, bool blank) { return loader.line(text, blank); };
    if (!lines.feed(content, onLine) || !lines.finish(onLine))
        return false;
    return loader.done();
}

std::optional<std::string> ROM_CHECK_SUM(const MemoryImage& image, StringList& Memo1,
                                         const MessageFn& showMessage) {
    const int start = HexToInt(image.se_Address1);
    const int end = HexToInt(image.se_address2);
    // An end below the start logs nothing and returns no sum; equal addresses sum one byte.
    if (end < start) {
        if (showMessage)
            showMessage("Start & End Address Error!!!!");
        return std::nullopt;
    }
    long long sum = 0;
    // Clamped to the image: a negative start begins at 0 and an end above LastAddress stops there.
    const int last = std::min(end, ImageGrid::LastAddress);
    for (int a = std::max(start, 0); a <= last; ++a)
        sum += HexToInt(image.Grid1.Cells(ImageGrid::ColOf(a), ImageGrid::RowOf(a)));
    // Only the low 16 bits are kept: bytes totalling 0x12345 log "2345".
    std::string text = xIntToHex(static_cast<int32_t>(sum & 0xFFFF), 4);
    Memo1.Add(text);
    return text;
}

std::string LocalCodeFilePath() {
    return GetTempDirectory() + settings::kLocalCodeFile;
}

} // namespace corvana
