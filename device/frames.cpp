/*
 * Builds the byte strings of the remote's protocol frames and the hexadecimal text the transcript
 * shows. Block frames go through BlockFrameBuilder, which appends the address and cell texts as
 * given and XORs their values into the checksum, padding unused cells with FF.
 */
#include "device/frames.h"

#include <stdexcept>

#include "util/hexconv.h"

namespace corvana::device {

std::string DeviceTypeFrame(std::string_view code) {
    std::string f(1, frame::STX);
    f += frame::kDeviceType;
    f += code;
    f += frame::ETX;
    return f;
}

std::string PrepareFrame() {
    // Four bytes, the third a single zero byte.
    return {frame::STX, frame::kPrepare, '\0', frame::ETX};
}

std::string ReadOutFrame() {
    return {frame::STX, frame::kReadOut, '0', frame::ETX};
}

std::string PositiveReply(char command, char status) {
    return {frame::STX, command, frame::ACK, status, frame::ETX};
}

std::string BlockReply(bool last) {
    return PositiveReply(frame::kBlock, last ? frame::kLastBlock : frame::kMoreBlocks);
}

std::string BlockFrame(uint16_t address, std::span<const uint8_t> data, bool last) {
    if (data.size() > frame::kBlockBytes)
        throw std::invalid_argument("a block holds 64 bytes");
    // Example: address 0x0100, no data, last: the checksum is 0x23 ^ 0x01 ^ 0x00 = 0x22, and the
    // 64 fillers XOR to zero in pairs, so the frame ends with "22", 0x04 and ETX.
    BlockFrameBuilder b(xIntToHex(address, 4));
    for (const uint8_t v : data)
        b.AddCell(xIntToHex(v, 2));
    return b.Finish(last);
}

BlockFrameBuilder::BlockFrameBuilder(std::string_view addressText) {
    // Only bits 0 to 15 of the parsed address enter the checksum, as its high and low byte.
    const auto address = static_cast<uint32_t>(HexToInt(addressText));
    checksum_ = frame::kChecksumSeed ^ static_cast<uint8_t>(address >> 8) ^
                static_cast<uint8_t>(address & 0xFF);
    frame_.reserve(frame::kBlockFrameLength);
    frame_ += frame::STX;
    frame_ += frame::kBlock;
    frame_ += addressText;
}

bool BlockFrameBuilder::AddCell(std::string_view cellText) {
    if (count_ >= frame::kBlockBytes)
        return false;
    checksum_ ^= static_cast<uint8_t>(HexToInt(cellText) & 0xFF);
    frame_ += cellText;
    ++count_;
    return true;
}

std::string BlockFrameBuilder::Finish(bool last) {
    // With a four-character address, 1 + 1 + 4 + 128 + 2 + 1 + 1 = 138 bytes, kBlockFrameLength.
    for (; count_ < frame::kBlockBytes; ++count_) {
        frame_ += "FF";
        checksum_ ^= frame::kFiller;
    }
    frame_ += xIntToHex(checksum_, 2);
    frame_ += last ? frame::kLastBlock : frame::kMoreBlocks;
    frame_ += frame::ETX;
    return std::move(frame_);
}

std::string DumpText(std::string_view bytes, size_t count) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(count * 3);
    for (size_t i = 0; i < count; ++i) {
        const auto b = i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : uint8_t{0};
        out += digits[b >> 4];
        out += digits[b & 0xF];
        out += ' ';
    }
    return out;
}

std::string HexPairs(std::string_view bytes) {
    std::string dump = DumpText(bytes, bytes.size());
    if (!dump.empty())
        dump.pop_back();
    return dump;
}

// E.g. DumpText of 5 bytes is 15 characters, so 10 blanks go before ": "; a dump of 25 or more
// stays as it is.
std::string PaddedLine(const std::string& dump, std::string_view raw) {
    std::string line = dump;
    if (line.size() < 25)
        line.append(25 - line.size(), ' ');
    line += ": ";
    line += raw;
    return line;
}

} // namespace corvana::device
