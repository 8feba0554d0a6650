/*
 * Creates files that cannot already exist, and lets ReplacingFile write into one and rename it
 * over its target. createUniqueFile supplies the new file and its path. open, write and commit
 * must be called in that order; an error on any step is kept in error_, so the later steps fail as
 * well. discard runs on a new open, on a failed commit and in the destructor: it closes the
 * descriptor and removes the part file unless commit has cleared its path.
 */
#include "pellquin/outfile.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <system_error>

#include "platform/sysio.h"

namespace corvana::cli {

namespace fs = std::filesystem;

// Each try draws six characters from the 36 digits and lower-case letters. A name already taken
// (EEXIST) is tried again, up to 100 times; any other open error returns at once with that errno,
// and running out of tries leaves errno at EEXIST.
int createUniqueFile(const fs::path& dir, const std::string& prefix, mode_t mode,
                     std::string& path) {
    std::random_device seed;
    std::mt19937 pick(seed());
    std::uniform_int_distribution<int> letter(0, 35);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(6, '0');
        for (auto& c : suffix) {
            const int v = letter(pick);
            c = static_cast<char>(v < 10 ? '0' + v : 'a' + v - 10);
        }
        const std::string candidate = (dir / (prefix + suffix)).string();
        const int fd =
            platform::open(candidate.c_str(),
                           platform::kOpenWrite | platform::kOpenCreate | platform::kOpenExclusive |
                               platform::kOpenNoFollow | platform::kOpenCloseOnExec,
                           mode);
        if (fd >= 0) {
            path = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

ReplacingFile::~ReplacingFile() {
    discard();
}

void ReplacingFile::discard() {
    if (fd_ >= 0)
        platform::close(fd_);
    fd_ = -1;
    if (!part_.empty()) {
        std::error_code ignored;
        fs::remove(part_, ignored);
    }
    part_.clear();
}

bool ReplacingFile::open(const std::string& target) {
    discard();
    error_.clear();
    target_ = target;
    // The part file sits in the target's own directory and is hidden by its leading dot: a target
    // "run.txt" gives a name like ".run.txt.k3x9q0".
    const fs::path dir = fs::absolute(fs::path(target), error_).parent_path();
    if (error_)
        return false;
    const std::string name = fs::path(target).filename().string();
    fd_ = createUniqueFile(dir, "." + name + ".", 0600, part_);
    if (fd_ < 0)
        error_ = std::error_code(errno, std::generic_category());
    return fd_ >= 0;
}

bool ReplacingFile::write(std::string_view text) {
    if (fd_ < 0 || error_)
        return false;
    if (!platform::writeAll(fd_, text.data(), text.size()))
        error_ = std::error_code(errno, std::generic_category());
    return !error_;
}

bool ReplacingFile::commit() {
    if (fd_ < 0) {
        if (!error_)
            error_ = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    // A close error is kept only when no write error came first, so error() reports the earliest
    // cause.
    if (platform::close(fd_) != 0 && !error_)
        error_ = std::error_code(errno, std::generic_category());
    fd_ = -1;
    if (!error_)
        fs::rename(part_, target_, error_);
    if (error_) {
        discard();
        return false;
    }
    // Cleared so that discard in the destructor does not remove the file that now stands at the
    // target.
    part_.clear();
    return true;
}

} // namespace corvana::cli
