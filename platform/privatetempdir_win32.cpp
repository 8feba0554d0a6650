// The temporary directory on Windows. %TEMP% is the user's own profile folder as a rule, but it
// can be a shared one (C:\Temp): the code file's fixed name there would take over another
// user's file with its rights. So, as on POSIX, the tool keeps to a folder of its own inside it,
// corvana-<the user's SID>, owned by the user, with an access list that admits the owner only
// (an existing folder of ours is narrowed to it).
#include "platform/privatetempdir.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cerrno>
#include <io.h>
#include <memory>
#include <mutex>

#include "platform/privatedir_win32.h"
#include "platform/sysio.h"
#include "platform/win32util.h"

namespace corvana::platform {
namespace {

// MAX_PATH (260) characters, as the tool has always asked for it; the wide call, so that a
// name outside the code page (C:\Users\Łukasz) is not substituted.
std::string tempPath() {
    wchar_t buf[MAX_PATH];
    const DWORD n = ::GetTempPathW(MAX_PATH, buf);
    if (n == 0 || n >= MAX_PATH) {
        errno = n == 0 ? EIO : ENAMETOOLONG;
        return {};
    }
    return utf8Path(buf, n);
}

std::string withoutSeparator(std::string dir) {
    while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    return dir;
}

struct LocalFreer {
    void operator()(void* p) const { ::LocalFree(p); }
};

// The SIDs a folder of ours may be owned by: the user's, and the token's default owner (the
// Administrators group for an elevated process), as text.
struct Identity {
    std::wstring user;
    std::wstring defaultOwner;
};

std::wstring sidText(PSID sid) {
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text))
        return {};
    std::wstring out(text);
    ::LocalFree(text);
    return out;
}

const Identity& identity() {
    static const Identity id = [] {
        Identity i;
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
            return i;
        char buf[512];
        DWORD n = 0;
        if (::GetTokenInformation(token, TokenUser, buf, sizeof buf, &n))
            i.user = sidText(reinterpret_cast<TOKEN_USER*>(buf)->User.Sid);
        if (::GetTokenInformation(token, TokenOwner, buf, sizeof buf, &n))
            i.defaultOwner = sidText(reinterpret_cast<TOKEN_OWNER*>(buf)->Owner);
        ::CloseHandle(token);
        return i;
    }();
    return id;
}

// Owned by the user, full access for the owner and nobody else, nothing inherited from above.
std::unique_ptr<void, LocalFreer> ownerOnly() {
    const std::wstring sddl =
        L"O:" + identity().user + L"D:P(A;OICI;FA;;;" + identity().user + L")";
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd,
                                                                nullptr))
        return nullptr;
    return std::unique_ptr<void, LocalFreer>(sd);
}

} // namespace

bool createOwnerOnlyDirectory(const std::string& dir) {
    const auto sd = ownerOnly();
    if (!sd) {
        errno = EACCES;
        return false;
    }
    SECURITY_ATTRIBUTES sa{sizeof sa, sd.get(), FALSE};
    if (::CreateDirectoryW(widePath(dir).c_str(), &sa))
        return true;
    errno = ::GetLastError() == ERROR_ALREADY_EXISTS ? EEXIST : EACCES;
    return false;
}

bool isOwnedByUser(HANDLE h) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR held = nullptr;
    if (::GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                          nullptr, &held) != ERROR_SUCCESS)
        return false;
    const std::wstring ownerText = sidText(owner);
    ::LocalFree(held);
    return !ownerText.empty() &&
           (ownerText == identity().user || ownerText == identity().defaultOwner);
}

bool isOwnPrivateDirectory(const std::string& dir) {
    const HANDLE h = ::CreateFileW(
        widePath(dir).c_str(), READ_CONTROL | WRITE_DAC,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = EACCES;
        return false;
    }
    bool ok = false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(h, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && isOwnedByUser(h)) {
        const auto sd = ownerOnly();
        PACL dacl = nullptr;
        BOOL present = FALSE, defaulted = FALSE;
        // SetSecurityInfo passes the list on to what the folder already holds; the kernel call
        // makes sure of the folder itself, where the former may be a mere stub (wine's is).
        ok = sd && ::GetSecurityDescriptorDacl(sd.get(), &present, &dacl, &defaulted) &&
             ::SetSecurityInfo(h, SE_FILE_OBJECT,
                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                               nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS &&
             ::SetKernelObjectSecurity(h, DACL_SECURITY_INFORMATION, sd.get());
    }
    ::CloseHandle(h);
    if (!ok)
        errno = EACCES;
    return ok;
}

std::string tempBase() {
    return withoutSeparator(tempPath());
}

std::string privateTempDirectory() {
    const std::string base = tempBase();
    // The folder may have been cleaned away; the download must not fail for that.
    if (base.empty() || !makeDirs(base, 0700))
        return {};
    if (identity().user.empty()) {
        errno = EACCES;
        return {};
    }
    const std::string dir = base + "\\corvana-" + utf8Path(identity().user);
    if ((createOwnerOnlyDirectory(dir) || errno == EEXIST) && isOwnPrivateDirectory(dir))
        return dir;

    // The fixed name is taken by something we may not use: keep to a folder of our own.
    static std::mutex lock;
    static std::string fallback;
    const std::lock_guard<std::mutex> guard(lock);
    if (!fallback.empty() && isOwnPrivateDirectory(fallback))
        return fallback;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = dir + "-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                      std::to_string(::GetTickCount64() + attempt);
        if (createOwnerOnlyDirectory(candidate)) {
            fallback = candidate;
            return fallback;
        }
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
}

std::string userTempDirectory() {
    const std::string dir = privateTempDirectory();
    return dir.empty() ? dir : dir + "\\";
}

int createFileNoFollow(const std::string& path) {
    // No truncation yet: nothing is emptied before we know what the name holds. kOpenNoFollow
    // makes a reparse point under the name fail; a directory fails with EISDIR.
    const int fd = platform::open(path.c_str(),
                                  platform::kOpenWrite | platform::kOpenCreate |
                                      platform::kOpenNoFollow | platform::kOpenCloseOnExec,
                                  0600);
    if (fd < 0)
        return -1;
    const auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    BY_HANDLE_FILE_INFORMATION info{};
    int err = 0;
    if (h == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(h, &info))
        err = EIO;
    else if (::GetFileType(h) != FILE_TYPE_DISK)
        err = EINVAL; // a device name (NUL, COM1) opens anywhere
    else if (info.nNumberOfLinks != 1)
        err = EMLINK; // another name of it (a hard link) could be anywhere, ours or not
    else if (!isOwnedByUser(h))
        err = EACCES;
    else if (LARGE_INTEGER zero{};
             !::SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) || !::SetEndOfFile(h))
        err = EIO;
    if (err != 0) {
        platform::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

} // namespace corvana::platform
