/*
 * Finds the fixed file info in a little-endian ELF file of either class by walking its section
 * headers for the section named kVersionSection. File wraps one descriptor and offers only
 * bounds-checked reads at given offsets. scan is instantiated for the 32- and 64-bit header
 * layouts, and runningExecutablePath resolves /proc/self/exe.
 */
#include "platform/versioninfo.h"

#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "platform/sysio.h"

namespace corvana::platform {
namespace {

// The size is taken once by seeking to the end. A failed open leaves both fd_ and size_ negative,
// so every readAt fails; copying is disabled so the descriptor is closed once.
class File {
public:
    explicit File(const std::string& path)
        : fd_(platform::open(path.c_str(), platform::kOpenRead | platform::kOpenCloseOnExec)),
          size_(fd_ >= 0 ? ::lseek(fd_, 0, SEEK_END) : -1) {}
    ~File() {
        if (fd_ >= 0)
            platform::close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Reads exactly `len` bytes at `off`, refusing anything outside the file.
    bool readAt(uint64_t off, void* buf, uint64_t len) const {
        // The test is written as len > size - off so that off + len cannot overflow. pread does
        // not move the file offset, and the loop repeats on short reads, failing on end of file or
        // error.
        if (fd_ < 0 || size_ < 0 || off > static_cast<uint64_t>(size_) ||
            len > static_cast<uint64_t>(size_) - off)
            return false;
        auto* p = static_cast<char*>(buf);
        while (len > 0) {
            const ssize_t n = ::pread(fd_, p, len, static_cast<off_t>(off));
            if (n <= 0)
                return false;
            p += n;
            off += static_cast<uint64_t>(n);
            len -= static_cast<uint64_t>(n);
        }
        return true;
    }

private:
    int fd_;
    off_t size_;
};

// The fields of one section header, copied out of either header width.
struct Section {
    uint32_t name;
    uint64_t offset;
    uint64_t size;
    uint32_t type;
};

// The header must use this layout's section header size, have at least one section, and name a
// string table index within range.
template <typename Ehdr, typename Shdr> std::optional<FixedFileInfo> scan(const File& f) {
    Ehdr eh;
    if (!f.readAt(0, &eh, sizeof eh) || eh.e_shentsize != sizeof(Shdr) || eh.e_shnum == 0 ||
        eh.e_shstrndx >= eh.e_shnum)
        return std::nullopt;
    std::vector<Section> sections;
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        Shdr sh;
        if (!f.readAt(eh.e_shoff + uint64_t{i} * sizeof(Shdr), &sh, sizeof sh))
            return std::nullopt;
        sections.push_back({sh.sh_name, sh.sh_offset, sh.sh_size, sh.sh_type});
    }
    const Section& names = sections[eh.e_shstrndx];
    // The terminator is compared too, so a longer name with the same start does not match. The
    // name buffer holds 32 bytes, which limits kVersionSection to 31 characters.
    const size_t want = std::strlen(kVersionSection) + 1;
    for (const Section& s : sections) {
        if (s.type == SHT_NOBITS || s.size < sizeof(VersionResource) || s.name >= names.size ||
            names.size - s.name < want)
            continue;
        char name[32];
        if (!f.readAt(names.offset + s.name, name, want) ||
            std::memcmp(name, kVersionSection, want))
            continue;
        FixedFileInfo ffi;
        // The first section whose name matches decides: a bad signature there ends the search with
        // no result.
        if (!f.readAt(s.offset, &ffi, sizeof ffi) || ffi.dwSignature != kFixedFileInfoSignature)
            return std::nullopt;
        return ffi;
    }
    return std::nullopt;
}

} // namespace

std::optional<FixedFileInfo> readFixedFileInfo(const std::string& path) {
    File f(path);
    unsigned char ident[EI_NIDENT];
    if (!f.readAt(0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0 ||
        ident[EI_DATA] != ELFDATA2LSB)
        return std::nullopt;
    if (ident[EI_CLASS] == ELFCLASS64)
        return scan<Elf64_Ehdr, Elf64_Shdr>(f);
    if (ident[EI_CLASS] == ELFCLASS32)
        return scan<Elf32_Ehdr, Elf32_Shdr>(f);
    return std::nullopt;
}

std::string runningExecutablePath() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
    // readlink does not terminate its result, and a length that fills the buffer may be cut short,
    // so both cases return an empty string.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof path)
        return {};
    return std::string(path, static_cast<size_t>(n));
}

} // namespace corvana::platform
