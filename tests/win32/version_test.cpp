// GetFileVersionString on Windows version resources (windres), read by the system's calls.
#include <windows.h>

#include <gtest/gtest.h>
#include <string>

#include "platform/win32util.h"
#include "tests/support/scratchdir.h"
#include "util/version.h"

using namespace corvana;

namespace {

std::string ownPath() {
    char buf[MAX_PATH];
    // n is the count of characters copied, so the string holds exactly the path.
    const DWORD n = ::GetModuleFileNameA(nullptr, buf, MAX_PATH);
    return std::string(buf, n);
}

std::string binPath(const std::string& name) {
    const std::string own = ownPath();
    // Keeps the directory with its separator, accepting either slash; with no separator, npos + 1
    // wraps to 0 and only name remains.
    return own.substr(0, own.find_last_of("\\/") + 1) + name;
}

// A string of the German string table, as the resource holds it.
std::string stringEntry(const std::string& path, const std::string& name) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &ignored);
    std::string buf(size, '\0');
    if (!size || !::GetFileVersionInfoA(path.c_str(), 0, size, buf.data()))
        return "<none>";
    void* p = nullptr;
    UINT len = 0;
    const std::string sub = "\\StringFileInfo\\040704E4\\" + name;
    if (!::VerQueryValueA(buf.data(), sub.c_str(), &p, &len))
        return "<none>";
    // A zero length gives "" rather than reading through p.
    return len ? std::string(static_cast<const char*>(p)) : std::string();
}

TEST(WinVersion, TheProgramCarriesTheResourceOfTheTool) {
    EXPECT_EQ(GetFileVersionString(ownPath()), "2.2.0.3");
    EXPECT_EQ(stringEntry(ownPath(), "FileVersion"), "2.2.0.3");
    EXPECT_EQ(stringEntry(ownPath(), "ProductVersion"), "2.0.0.0");
    EXPECT_EQ(stringEntry(ownPath(), "CompanyName"), "");

    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(ownPath().c_str(), &ignored);
    std::string buf(size, '\0');
    ASSERT_TRUE(::GetFileVersionInfoA(ownPath().c_str(), 0, size, buf.data()));
    WORD* lang = nullptr;
    UINT len = 0;
    // Translation holds WORD pairs of language and code page; len is in bytes.
    ASSERT_TRUE(::VerQueryValueA(buf.data(), "\\VarFileInfo\\Translation",
                                 reinterpret_cast<void**>(&lang), &len));
    // At least 4 bytes guarantees one full pair before lang[0] is read.
    ASSERT_GE(len, 4u);
    EXPECT_EQ(lang[0], 1031);
}

TEST(WinVersion, NumbersAreNeverZeroFilled) {
    // Parts are joined as plain numbers, so 12 stays "12" rather than a padded field.
    EXPECT_EQ(GetFileVersionString(binPath("win_version_fixture.exe")), "10.0.0.12");
}

// A program under C:\Users\Jürgen (and a name outside the code page): the path arrives as
// UTF-8, as the windows take it from Qt.
TEST(WinVersion, AProgramInAUserFolderWithUmlautsIsRead) {
    test::TempDir base;
    for (const char* folder : {"J\xc3\xbcrgen", "\xc5\x81ukasz"}) {
        SCOPED_TRACE(folder);
        const std::string dir = base.path() + "\\" + folder;
        ASSERT_TRUE(::CreateDirectoryW(platform::widePath(dir).c_str(), nullptr));
        const std::string copy = dir + "\\Corvana.exe";
        // TRUE makes the copy fail if the target exists; widePath turns the UTF-8 path into the
        // wide form the call needs.
        ASSERT_TRUE(::CopyFileW(platform::widePath(binPath("win_version_fixture.exe")).c_str(),
                                platform::widePath(copy).c_str(), TRUE));
        EXPECT_EQ(GetFileVersionString(copy), "10.0.0.12");
    }
}

TEST(WinVersion, FilesWithoutAResourceSayNothingIsEntered) {
    test::TempDir dir;
    for (const std::string& path : {dir.write("plain.exe", "MZ not really a program"),
                                    dir.file("absent.exe"), binPath("CP210xManufacturing.dll")}) {
        SCOPED_TRACE(path);
        // A fake header, a missing file and a library without the resource all give the same
        // placeholder text instead of an empty string or an error.
        EXPECT_EQ(GetFileVersionString(path), "Nix eingetragen");
    }
}

} // namespace
