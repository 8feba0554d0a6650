// The temporary folder on Windows: a folder of the user's own inside GetTempPath's answer, with an
// access list for the owner only, and the code file inside it; user folders named outside the
// code page.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

#include "platform/statedir.h"
#include "platform/sysio.h"
#include "platform/win32util.h"
#include "runrecord/runlog.h"
#include "runrecord/runlogsummary.h"
#include "tests/support/scratchdir.h"
#include "util/tempfileerrors.h"
#include "wizard/logic/hexloader.h"

using namespace corvana;

namespace {

std::string backslashed(std::string p) {
    for (char& c : p)
        if (c == '/')
            c = '\\';
    return p;
}

bool existsWide(const std::string& utf8) {
    return ::GetFileAttributesW(platform::widePath(utf8).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The owner of a folder, and the SIDs its access list allows anything (or "?" for an entry that
// is no plain allowing one).
struct Access {
    std::string owner;
    std::vector<std::string> allowed;
};

std::string sidText(PSID sid) {
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text))
        return "?";
    const std::string out = platform::utf8Path(text, wcslen(text));
    ::LocalFree(text);
    return out;
}

std::string userSid() {
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    char buf[512];
    DWORD n = 0;
    ::GetTokenInformation(token, TokenUser, buf, sizeof buf, &n);
    ::CloseHandle(token);
    return sidText(reinterpret_cast<TOKEN_USER*>(buf)->User.Sid);
}

Access accessOf(const std::string& dir) {
    Access a;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetNamedSecurityInfoW(platform::widePath(dir).c_str(), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS)
        return a;
    a.owner = sidText(owner);
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (::GetAce(dacl, i, &ace) &&
            static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE)
            a.allowed.push_back(sidText(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart));
        else
            a.allowed.push_back("?");
    }
    ::LocalFree(sd);
    return a;
}

// Owned by the user, and nobody else let in: no entry inherited from a shared folder above, no
// Everyone. (Wine shows its own SYSTEM entry on every file.)
void expectOwnerOnly(const std::string& dir) {
    const Access a = accessOf(dir);
    EXPECT_EQ(a.owner, userSid()) << dir;
    std::vector<std::string> others;
    for (const auto& sid : a.allowed)
        if (sid != userSid() && sid != "S-1-5-18")
            others.push_back(sid);
    EXPECT_EQ(others, std::vector<std::string>{}) << dir;
    EXPECT_NE(std::find(a.allowed.begin(), a.allowed.end(), userSid()), a.allowed.end()) << dir;
}

TEST(WinTempDir, IsAFolderOfTheUsersOwnInTheTemporaryPath) {
    test::TempDir base;
    const std::string tmp = backslashed(base.path()) + "\\Temp";
    test::ScopedEnv env("TMP", tmp);
    const std::string own = tmp + "\\corvana-" + userSid();
    EXPECT_EQ(GetTempDirectory(), own + "\\");
    EXPECT_EQ(LocalCodeFilePath(), own + "\\Printer.drv");
    expectOwnerOnly(own);

    // A cleaner took it away: made again.
    std::filesystem::remove_all(tmp);
    EXPECT_EQ(GetTempDirectory(), own + "\\");
    expectOwnerOnly(own);
}

TEST(WinTempDir, AWiderFolderOfOursIsNarrowedAndAForeignNameIsLeftAlone) {
    test::TempDir base;
    const std::string tmp = backslashed(base.path());
    test::ScopedEnv env("TMP", tmp);
    const std::string own = tmp + "\\corvana-" + userSid();
    // Made by an older version, with the access list a shared C:\Temp passes on.
    ASSERT_TRUE(::CreateDirectoryW(platform::widePath(own).c_str(), nullptr));
    EXPECT_EQ(GetTempDirectory(), own + "\\");
    expectOwnerOnly(own);

    // Something else holds the name: a folder of this process's own serves instead.
    ASSERT_TRUE(::RemoveDirectoryW(platform::widePath(own).c_str()));
    std::ofstream(own) << "planted";
    const std::string dir = GetTempDirectory();
    EXPECT_NE(dir, own + "\\");
    EXPECT_EQ(dir.rfind(own + "-", 0), 0u) << dir;
    expectOwnerOnly(dir.substr(0, dir.size() - 1));
    std::ifstream planted(own);
    std::string content;
    planted >> content;
    EXPECT_EQ(content, "planted");
}

TEST(WinTempDir, CodeFileIsCreatedEmptiedAndNeverADirectory) {
    test::TempDir base;
    const std::string path = backslashed(base.path()) + "\\Printer.drv";
    std::ofstream(path, std::ios::binary) << "old content";
    int fd = platform::createFileNoFollow(path);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(platform::writeAll(fd, "ab\r\n\n", 5));
    ASSERT_EQ(platform::close(fd), 0);
    std::ifstream in(path, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "ab\r\n\n"); // binary: no line ends added or taken

    errno = 0;
    EXPECT_EQ(platform::createFileNoFollow(backslashed(base.path())), -1);
    EXPECT_EQ(errno, EISDIR);
}

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    return got.str();
}

// A second name of the code file could be anywhere (a user's document, another user's file in
// a shared folder): it is refused before anything is emptied, as on Linux.
TEST(WinTempDir, TheCodeFileWithASecondNameIsRefusedUntouched) {
    test::TempDir base;
    const std::string dir = backslashed(base.path());
    const std::string other = dir + "\\elsewhere.txt";
    const std::string path = dir + "\\Printer.drv";
    std::ofstream(other, std::ios::binary) << "keep me";
    ASSERT_TRUE(::CreateHardLinkW(platform::widePath(path).c_str(),
                                  platform::widePath(other).c_str(), nullptr));
    errno = 0;
    EXPECT_EQ(platform::createFileNoFollow(path), -1);
    EXPECT_EQ(errno, EMLINK);
    EXPECT_EQ(contentOf(other), "keep me");
    EXPECT_EQ(contentOf(path), "keep me");

    // With the other name gone it is an ordinary file of ours again.
    ASSERT_TRUE(::DeleteFileW(platform::widePath(other).c_str()));
    const int fd = platform::createFileNoFollow(path);
    ASSERT_GE(fd, 0);
    platform::close(fd);
    EXPECT_EQ(contentOf(path), "");
}

TEST(WinTempDir, TheCodeFileOfAnotherOwnerIsRefusedUntouched) {
    test::TempDir base;
    const std::string path = backslashed(base.path()) + "\\Printer.drv";
    std::ofstream(path, std::ios::binary) << "theirs";
    PSID system = nullptr;
    ASSERT_TRUE(::ConvertStringSidToSidW(L"S-1-5-18", &system));
    const DWORD set =
        ::SetNamedSecurityInfoW(platform::widePath(path).data(), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION, system, nullptr, nullptr, nullptr);
    ::LocalFree(system);
    if (set != ERROR_SUCCESS || accessOf(path).owner != "S-1-5-18")
        GTEST_SKIP() << "this system does not let the test give the file to SYSTEM (" << set << ")";
    errno = 0;
    EXPECT_EQ(platform::createFileNoFollow(path), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(contentOf(path), "theirs");
}

// The run logs name the orders of the shop: a profile folder others may read shows none.
TEST(WinTempDir, TheRunLogFolderIsTheOwnersOnlyAndARelativeStateFolderIsRefused) {
    test::TempDir base;
    const std::string local = backslashed(base.path()) + "\\AppData\\Local";
    ASSERT_TRUE(std::filesystem::create_directories(std::filesystem::u8path(local)));
    test::ScopedEnv env("LOCALAPPDATA", local);
    {
        test::ScopedEnv relative("XDG_STATE_HOME", "state");
        EXPECT_EQ(platform::userStateDirectory(), local);
    }
    {
        test::ScopedEnv driveRelative("XDG_STATE_HOME", "C:state");
        EXPECT_EQ(platform::userStateDirectory(), local);
    }
    test::ScopedEnv noXdg("XDG_STATE_HOME", "");
    const std::string folder = RunLogFolder();
    ASSERT_EQ(folder, local + "\\corvana\\runs");
    { RunLog log("4711", folder); }
    expectOwnerOnly(local + "\\corvana");
    expectOwnerOnly(folder);

    // A folder of an older version, with what it inherited, is narrowed.
    std::filesystem::remove_all(std::filesystem::u8path(local + "\\corvana"));
    ASSERT_TRUE(std::filesystem::create_directories(std::filesystem::u8path(folder)));
    { RunLog log("4712", folder); }
    expectOwnerOnly(folder);
}

// C:\Users\Jürgen on a German PC; Łukasz is outside its code page.
class UserFolderName : public testing::TestWithParam<const char*> {};

TEST_P(UserFolderName, TheCodeFileGoesIntoTheTemporaryFolderUnderIt) {
    test::TempDir base;
    const std::string tmp = backslashed(base.path()) + "\\" + GetParam() + "\\AppData\\Local\\Temp";
    test::ScopedEnv env("TMP", tmp);
    const std::string dir = GetTempDirectory();
    EXPECT_EQ(dir.rfind(tmp + "\\corvana-", 0), 0u) << dir;
    const int fd = platform::createFileNoFollow(LocalCodeFilePath());
    ASSERT_GE(fd, 0);
    platform::close(fd);
    EXPECT_TRUE(existsWide(tmp + "\\corvana-" + userSid() + "\\Printer.drv"));
}

TEST_P(UserFolderName, TheRunLogsGoUnderTheLocalApplicationData) {
    test::TempDir base;
    const std::string local = backslashed(base.path()) + "\\" + GetParam() + "\\AppData\\Local";
    test::ScopedEnv env("LOCALAPPDATA", local), noXdg("XDG_STATE_HOME", "");
    EXPECT_EQ(platform::userStateDirectory(), local);
    const std::string folder = RunLogFolder();
    EXPECT_EQ(folder, local + "\\corvana\\runs");
    {
        RunLog log("4711", folder);
        ASSERT_TRUE(log.IsOpen());
        log.Line("run", "program");
    }
    const auto files = RunLogFiles(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(existsWide(files[0]));
    EXPECT_EQ(SummarizeRunLog(files[0]).what, "program"); // read back through its path
}

INSTANTIATE_TEST_SUITE_P(Names, UserFolderName,
                         testing::Values("J\xc3\xbcrgen", "\xc5\x81ukasz", "plain"));

} // namespace
