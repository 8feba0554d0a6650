#include "util/downloadname.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace corvana {
namespace {

// Characters Windows refuses in a name, and both separators: each becomes '_' so that the
// name keeps its length and reads much as the server meant it.
bool forbidden(unsigned char c) {
    return c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
           c == '"' || c == '<' || c == '>' || c == '|';
}

// Length of the UTF-8 sequence starting at `i`, or 0 when it is not a valid one.
std::size_t sequenceLength(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80           ? 1
                    : (c >> 5) == 0x6  ? 2
                    : (c >> 4) == 0xe  ? 3
                    : (c >> 3) == 0x1e ? 4
                                       : 0;
    if (n == 0 || i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80)
            return 0;
    // C1 controls (U+0080..U+009F) are control characters too.
    if (n == 2 && c == 0xc2 && static_cast<unsigned char>(s[i + 1]) < 0xa0)
        return 0;
    return n;
}

// Windows device names open the device whatever extension follows ("nul.zip", "COM1.txt").
bool reservedName(const std::string& name) {
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    static const std::array<const char*, 6> plain = {"CON", "PRN",    "AUX",
                                                     "NUL", "CONIN$", "CONOUT$"};
    if (std::find_if(plain.begin(), plain.end(), [&](const char* r) { return stem == r; }) !=
        plain.end())
        return true;
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
           stem[3] >= '0' && stem[3] <= '9';
}

// Cuts to `limit` bytes at a character boundary, keeping a short extension.
std::string shorten(const std::string& name, std::size_t limit) {
    if (name.size() <= limit)
        return name;
    const auto dot = name.rfind('.');
    std::string ext = (dot != std::string::npos && dot > 0 && name.size() - dot <= 16)
                          ? name.substr(dot)
                          : std::string();
    std::size_t keep = limit - ext.size();
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xc0) == 0x80)
        --keep;
    return name.substr(0, keep) + ext;
}

} // namespace

std::string safeDownloadName(std::string_view serverName) {
    std::string out;
    out.reserve(serverName.size());
    for (std::size_t i = 0; i < serverName.size();) {
        const std::size_t n = sequenceLength(serverName, i);
        if (n == 0) {
            out += '_';
            ++i;
        } else if (n == 1) {
            const auto c = static_cast<unsigned char>(serverName[i]);
            out += forbidden(c) ? '_' : static_cast<char>(c);
            ++i;
        } else {
            out.append(serverName.substr(i, n));
            i += n;
        }
    }
    // Leading dots would hide the file or, as "..", name the parent; Windows drops trailing
    // dots and spaces, so two different names could meet in one file.
    const auto first = out.find_first_not_of(". ");
    out.erase(0, first == std::string::npos ? out.size() : first);
    const auto last = out.find_last_not_of(". ");
    out.erase(last == std::string::npos ? 0 : last + 1);
    if (out.empty())
        return kFallbackDownloadName;
    if (reservedName(out))
        out = "_" + out;
    return shorten(out, kMaxDownloadNameBytes);
}

std::string hiddenPartName(std::string_view targetName, std::string_view tag, std::size_t reserve) {
    const std::size_t room =
        kMaxDownloadNameBytes - std::min(kMaxDownloadNameBytes, 1 + tag.size() + reserve);
    return "." + shorten(std::string(targetName), room) + std::string(tag);
}

} // namespace corvana
