#pragma once
// The files the command line writes on request (an exported run log, a trace, a fetched code
// file). Each is written into a new file beside its target, made with O_EXCL, and renamed over
// the target when complete: whatever stands at the target (a link, a file of someone else's)
// is replaced, never written through or emptied in place, and a reader never meets half a
// file.
//
//   ReplacingFile out;
//   if (!out.open(path)) ...                   // out.error() says why
//   out.write(text);
//   if (!out.commit()) ...                     // the target is as it was

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <system_error>

namespace corvana::cli {

// Creates a new file named `prefix` and six letters or digits in `dir`, with O_EXCL and
// `mode` (the umask applies); its descriptor and `path`, or -1 with errno set.
int createUniqueFile(const std::filesystem::path& dir, const std::string& prefix, mode_t mode,
                     std::string& path);

class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // An uncommitted new file is removed; the target stays as it was.
    ~ReplacingFile();

    // Creates the new file (mode 0600) beside `target`; false when it cannot be.
    bool open(const std::string& target);
    bool isOpen() const { return fd_ >= 0; }
    // False once a write has failed; the commit then fails too.
    bool write(std::string_view text);
    // Closes the new file and renames it over the target; false when either fails.
    bool commit();
    // Why the last open, write or commit failed.
    const std::error_code& error() const { return error_; }

private:
    void discard();

    int fd_ = -1;
    std::error_code error_;
    std::string part_;
    std::string target_;
};

} // namespace corvana::cli
