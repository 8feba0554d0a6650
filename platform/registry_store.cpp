/*
 * Keeps the per-user hive in memory as a case-insensitive map from key path (relative to
 * HKEY_CURRENT_USER, "" for the root itself) to a value map, and converts it to and from the
 * registry editor's text export. load() opens the file without following links, rejects anything
 * but a regular file owned by the effective user, reads it whole and hands the text to parse();
 * any failure leaves an empty hive with damaged_ set. createKey() and key() change only the map.
 * save() renames a damaged file aside, then replaces the file with the whole serialized hive
 * through a temporary one.
 */
#include "platform/registry_store.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/statedir.h"
#include "platform/sysio.h"

namespace corvana::platform {
namespace {

constexpr const char* kHeader = "Windows Registry Editor Version 5.00";
constexpr const char* kRootPrefix = "HKEY_CURRENT_USER";

// Backslash and double quote are the only characters escaped: a"b\c becomes "a\"b\\c". unquote
// reverses this by taking whichever character follows a backslash literally.
std::string quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// A string is written in quoted form only if its last byte is the NUL terminator and no byte
// before it is a control byte or DEL. Empty data, a missing terminator or an embedded NUL or
// newline falls through to the hex(type) form, so one value never spans lines.
bool printable(const std::vector<uint8_t>& data) {
    if (data.empty() || data.back() != 0)
        return false;
    for (size_t i = 0; i + 1 < data.size(); ++i)
        if (data[i] < 0x20 || data[i] == 0x7f)
            return false;
    return true;
}

// Two lowercase digits per byte, comma-separated, all on one line: {0x0a, 0xff} gives "0a,ff";
// empty data gives "". buf holds two digits and the terminator.
std::string hexBytes(const std::vector<uint8_t>& data) {
    std::string out;
    char buf[4];
    for (size_t i = 0; i < data.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", data[i]);
        if (i)
            out += ',';
        out += buf;
    }
    return out;
}

std::string valueText(const RegistryData& v) {
    if (v.type == kRegSz && printable(v.bytes))
        return quote(std::string(v.bytes.begin(), v.bytes.end() - 1));
    if (v.type == kRegDword && v.bytes.size() == 4) {
        // Little-endian: bytes 78 56 34 12 give dword:12345678. The top byte is widened to
        // uint32_t first because the other bytes are promoted to int, and shifting one by 24 could
        // overflow it. A DWORD of any other length falls through to the hex(type) form.
        const uint32_t d = v.bytes[0] | (v.bytes[1] << 8) | (v.bytes[2] << 16) |
                           (static_cast<uint32_t>(v.bytes[3]) << 24);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", d);
        return buf;
    }
    if (v.type == kRegBinary)
        return "hex:" + hexBytes(v.bytes);
    // The type in hexadecimal, as the parser (and the registry editor) reads it: "hex(b)".
    char type[16];
    // Type 11, for example, is written as hex(b).
    std::snprintf(type, sizeof type, "%x", static_cast<unsigned>(v.type));
    return "hex(" + std::string(type) + "):" + hexBytes(v.bytes);
}

// Parses a quoted name starting at `pos` (at the opening quote); advances `pos` past it.
std::optional<std::string> unquote(const std::string& line, size_t& pos) {
    // Fails with nullopt when pos is not on a quote, when a backslash is the last character, or
    // when no closing quote follows. On success pos sits just past the closing quote.
    if (pos >= line.size() || line[pos] != '"')
        return std::nullopt;
    std::string out;
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '\\') {
            if (++pos >= line.size())
                return std::nullopt;
            out += line[pos];
        } else if (c == '"') {
            ++pos;
            return out;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

// Reads two characters at a time with strtol base 16, each followed by a comma unless it is the
// last; "" gives an empty list, and spaces are not accepted.
std::optional<std::vector<uint8_t>> parseHexList(const std::string& s) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < s.size()) {
        if (i + 2 > s.size())
            return std::nullopt;
        char* end = nullptr;
        const std::string byte = s.substr(i, 2);
        const long b = std::strtol(byte.c_str(), &end, 16);
        // Rejects a pair that strtol stops inside, such as "0g".
        if (*end != '\0')
            return std::nullopt;
        out.push_back(static_cast<uint8_t>(b));
        i += 2;
        if (i < s.size()) {
            if (s[i] != ',')
                return std::nullopt;
            ++i;
        }
    }
    return out;
}

// The leading characters choose the form. A quote gives REG_SZ, with a NUL appended and nothing
// allowed after the closing quote. dword: needs exactly eight hex digits, the width valueText
// writes. hex: gives binary data. hex(t): takes the type from the hex digits before "):". Anything
// else fails.
std::optional<RegistryData> parseValue(const std::string& s) {
    RegistryData v;
    if (!s.empty() && s[0] == '"') {
        size_t pos = 0;
        auto text = unquote(s, pos);
        if (!text || pos != s.size())
            return std::nullopt;
        v.type = kRegSz;
        v.bytes.assign(text->begin(), text->end());
        v.bytes.push_back(0);
        return v;
    }
    if (s.rfind("dword:", 0) == 0) {
        const std::string digits = s.substr(6);
        if (digits.size() != 8)
            return std::nullopt;
        char* end = nullptr;
        const unsigned long d = std::strtoul(digits.c_str(), &end, 16);
        if (*end != '\0')
            return std::nullopt;
        v.type = kRegDword;
        for (int i = 0; i < 4; ++i)
            v.bytes.push_back(static_cast<uint8_t>(d >> (8 * i)));
        return v;
    }
    std::string list;
    if (s.rfind("hex:", 0) == 0) {
        v.type = kRegBinary;
        list = s.substr(4);
    } else if (s.rfind("hex(", 0) == 0) {
        const auto close = s.find("):");
        if (close == std::string::npos)
            return std::nullopt;
        char* end = nullptr;
        const std::string num = s.substr(4, close - 4);
        const unsigned long t = std::strtoul(num.c_str(), &end, 16);
        // The empty check matters because strtoul on "" leaves end at the terminator, so "hex():"
        // would otherwise pass as type 0.
        if (num.empty() || *end != '\0')
            return std::nullopt;
        v.type = static_cast<RegType>(t);
        list = s.substr(close + 2);
    } else {
        return std::nullopt;
    }
    auto bytes = parseHexList(list);
    if (!bytes)
        return std::nullopt;
    v.bytes = std::move(*bytes);
    return v;
}

} // namespace

// strcasecmp folds ASCII case, so "Software" and "SOFTWARE" are one map entry; the spelling first
// inserted is the one kept and written back.
bool NoCaseLess::operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

std::string RegistryStore::defaultPath() {
    // Without a base directory there is no store: a relative one would put the passcode
    // wherever the tool happens to be started.
    const std::string base = platform::xdgBaseDirectory("XDG_CONFIG_HOME", ".config");
    return base.empty() ? base : base + "/corvana/hkcu.reg";
}

RegistryStore::RegistryStore(std::string path) : path_(std::move(path)) {}

// Clearing first means a failed load leaves an empty hive, never part of an earlier one.
void RegistryStore::load() {
    keys_.clear();
    damaged_ = false;
    std::string text;
    if (path_.empty())
        return; // nowhere to keep a hive: an empty one, and saving fails
    const int fd =
        platform::open(path_.c_str(), platform::kOpenRead | platform::kOpenCloseOnExec |
                                          platform::kOpenNoFollow | platform::kOpenNonBlocking);
    if (fd < 0) {
        // A missing file is a fresh empty hive; any other open failure, such as a link refused by
        // kOpenNoFollow, marks it damaged.
        damaged_ = errno != ENOENT;
        return;
    }
    // Only a regular file of ours is read. Another user's could hold credentials planted for
    // us, so it reads as damaged: left unread, and kept aside by the next save. One that
    // others can read (restored from a backup, copied by hand) is narrowed at once, since
    // start-up may only ever read it.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        platform::close(fd);
        damaged_ = true;
        return;
    }
    if ((st.st_mode & 077) != 0)
        ::fchmod(fd, 0600);
    char buf[8192];
    for (;;) {
        const ssize_t n = platform::read(fd, buf, sizeof buf);
        if (n < 0) {
            damaged_ = true;
            break;
        }
        if (n == 0)
            break;
        text.append(buf, static_cast<size_t>(n));
    }
    platform::close(fd);
    if (damaged_)
        return;
    // Parsing is all-or-nothing: one bad line leaves the hive empty and damaged.
    if (auto parsed = parse(text))
        keys_ = std::move(*parsed);
    else
        damaged_ = true;
}

// Empty text is an empty hive. Otherwise the first line must equal the header exactly, after a
// trailing CR is dropped. Later lines are blank, key headers in brackets, or value lines of the
// form "name"=value or @=value.
std::optional<std::map<std::string, RegKey, NoCaseLess>>
RegistryStore::parse(const std::string& text) {
    std::map<std::string, RegKey, NoCaseLess> keys;
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line))
        return keys; // an empty file is an empty hive
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line != kHeader)
        return std::nullopt;
    RegKey* current = nullptr;
    std::string pending;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A continuation starts on a non-header line ending in a backslash and goes on while
        // pending holds text. Leading spaces and tabs of each piece are dropped, so "hex:0a,\"
        // followed by "  0b" joins as hex:0a,0b.
        if (!pending.empty() || (!line.empty() && line.back() == '\\' && line[0] != '[')) {
            // hex lists may be continued over several lines ending in "\"
            std::string piece = line;
            while (!piece.empty() && (piece[0] == ' ' || piece[0] == '\t'))
                piece.erase(0, 1);
            const bool more = !piece.empty() && piece.back() == '\\';
            if (more)
                piece.pop_back();
            pending += piece;
            if (more)
                continue;
            line = std::move(pending);
            pending.clear();
        }
        if (line.empty())
            continue;
        if (line[0] == '[') {
            if (line.back() != ']')
                return std::nullopt;
            std::string full = line.substr(1, line.size() - 2);
            const std::string root = kRootPrefix;
            // The prefix is compared without case; "HKEY_CURRENT_USERX" passes this test but is
            // then rejected because the next character is not a backslash.
            if (strncasecmp(full.c_str(), root.c_str(), root.size()) != 0)
                return std::nullopt;
            full.erase(0, root.size());
            if (!full.empty()) {
                if (full[0] != '\\')
                    return std::nullopt;
                full.erase(0, 1);
            }
            // A repeated header reopens the same key, so its values merge; a later value of the
            // same name replaces the earlier one.
            current = &keys[full];
            continue;
        }
        // A value line before any key header fails.
        if (!current)
            return std::nullopt;
        std::string name;
        size_t pos = 0;
        // @ is the default value, kept under the empty name, which serialize writes back as @.
        if (line[0] == '@') {
            pos = 1;
        } else {
            auto n = unquote(line, pos);
            if (!n)
                return std::nullopt;
            name = *n;
        }
        // The '=' must follow the name directly; a space before it fails.
        if (pos >= line.size() || line[pos] != '=')
            return std::nullopt;
        auto value = parseValue(line.substr(pos + 1));
        if (!value)
            return std::nullopt;
        (*current)[name] = std::move(*value);
    }
    // Text that ends inside a continuation fails.
    if (!pending.empty())
        return std::nullopt;
    return keys;
}

// Writes the header, then for each key in map order a blank line, the bracketed header (plain
// [HKEY_CURRENT_USER] for the root) and one line per value. hexBytes never wraps, so the output
// contains no continuations.
std::string RegistryStore::serialize(const std::map<std::string, RegKey, NoCaseLess>& keys) {
    std::string out = std::string(kHeader) + "\n";
    for (const auto& [path, values] : keys) {
        out += "\n[" + std::string(kRootPrefix) + (path.empty() ? "" : "\\" + path) + "]\n";
        for (const auto& [name, value] : values)
            out += (name.empty() ? std::string("@") : quote(name)) + "=" + valueText(value) + "\n";
    }
    return out;
}

bool RegistryStore::hasKey(const std::string& keyPath) const {
    return keys_.count(keyPath) != 0;
}

bool RegistryStore::createKey(const std::string& keyPath) {
    // Rejects an empty path, a leading or trailing backslash, and an empty segment such as A\\B.
    if (keyPath.empty() || keyPath.front() == '\\' || keyPath.back() == '\\' ||
        keyPath.find("\\\\") != std::string::npos)
        return false;
    // parents first, as the registry creates each missing level
    for (size_t at = keyPath.find('\\'); at != std::string::npos; at = keyPath.find('\\', at + 1))
        keys_[keyPath.substr(0, at)];
    // For A\B\C this inserts A, A\B and A\B\C; operator[] leaves existing keys and their values
    // untouched. The change exists only in memory until save().
    keys_[keyPath];
    return true;
}

RegKey* RegistryStore::key(const std::string& keyPath) {
    auto it = keys_.find(keyPath);
    // std::map nodes do not move when other keys are inserted, so the pointer stays valid until
    // load() clears the map.
    return it == keys_.end() ? nullptr : &it->second;
}

bool RegistryStore::save() {
    if (path_.empty())
        return false;
    const auto slash = path_.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path_.substr(0, slash);
    if (!platform::makeDirs(dir, 0700))
        return false;
    if (damaged_) {
        // Never destroy a hive we could not read: keep it aside for the user or support.
        const std::string aside = path_ + ".damaged-" + std::to_string(std::time(nullptr));
        // ENOENT means the file is already gone, which is fine; any other failure stops the save
        // so the damaged file is not overwritten.
        if (platform::rename(path_.c_str(), aside.c_str()) != 0 && errno != ENOENT)
            return false;
        damaged_ = false;
    }
    const std::string text = serialize(keys_);
    // The pid keeps the temporary files of two processes apart. A leftover with the same name is
    // unlinked first, and the exclusive, no-follow create then makes a fresh file rather than
    // writing through a link placed under that name.
    const std::string tmp = path_ + ".tmp." + std::to_string(::getpid());
    platform::unlink(tmp.c_str());
    const int fd =
        platform::open(tmp.c_str(),
                       platform::kOpenWrite | platform::kOpenCreate | platform::kOpenExclusive |
                           platform::kOpenNoFollow | platform::kOpenCloseOnExec,
                       0600);
    if (fd < 0)
        return false;
    // The data is flushed before the rename, so the new name never refers to a file whose contents
    // are not yet on disk.
    const bool ok = platform::writeAll(fd, text.data(), text.size()) && platform::fsync(fd) == 0;
    // On any failure the temporary file is removed and the old hive stays as it was.
    if (platform::close(fd) != 0 || !ok || platform::rename(tmp.c_str(), path_.c_str()) != 0) {
        platform::unlink(tmp.c_str());
        return false;
    }
    // Flushing the directory makes the rename itself durable; a failure here is ignored and the
    // save still counts as done.
    const int dfd = platform::open(dir.c_str(), platform::kOpenRead | platform::kOpenDirectory |
                                                    platform::kOpenCloseOnExec);
    if (dfd >= 0) {
        platform::fsync(dfd);
        platform::close(dfd);
    }
    return true;
}

} // namespace corvana::platform
