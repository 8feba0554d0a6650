// A file name from a server is put beside the download folder: whatever it holds, the result
// names one file inside that folder, on Linux and on Windows.
#include "util/downloadname.h"

#include <gtest/gtest.h>

#include <string>

namespace corvana {
namespace {

struct Case {
    const char* server;
    const char* saved;
};

// A stem that is a reserved device name gets a leading underscore even before an extension or a
// trailing space ('con .txt'), while 'console' and 'com10' are not reserved and pass unchanged.
TEST(DownloadName, HostileNamesBecomePlainNamesInsideTheFolder) {
    const Case cases[] = {
        {"price.zip", "price.zip"},
        {"Preisliste 2026 (neu).zip", "Preisliste 2026 (neu).zip"},
        {"Lieferschein_Müller.pdf", "Lieferschein_Müller.pdf"},
        {"../../x", "_.._x"},
        {"..", "download"},
        {".", "download"},
        {"", "download"},
        {" . .. ", "download"},
        {"/etc/passwd", "_etc_passwd"},
        {"..\\..\\win.ini", "_.._win.ini"},
        {"C:\\Windows\\x.exe", "C__Windows_x.exe"},
        {".bashrc", "bashrc"},
        {"price\nlist.zip", "price_list.zip"},
        {"a\rb\tc\x7f"
         "d",
         "a_b_c_d"},
        {"a\xc2\x85"
         "b",
         "a__b"},                         // C1 control NEL, both of its bytes
        {"bad\xff\xfeutf8", "bad__utf8"}, // not UTF-8
        {"x<y>z:\"q\"|?*", "x_y_z__q____"},
        {"report.pdf. . ", "report.pdf"},
        {"nul", "_nul"},
        {"NUL.zip", "_NUL.zip"},
        {"com1.txt", "_com1.txt"},
        {"LPT9", "_LPT9"},
        {"con .txt", "_con .txt"},
        {"console.txt", "console.txt"},
        {"com10.txt", "com10.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(safeDownloadName(c.server), c.saved) << "server name: " << c.server;
}

TEST(DownloadName, LongNamesAreCutAtACharacterAndKeepTheirExtension) {
    // 200 two-byte characters plus '.zip' make 404 bytes, far over the limit, so the name has to
    // be cut.
    std::string umlauts;
    for (int i = 0; i < 200; ++i)
        umlauts += "\xc3\xa4"; // ä, two bytes
    const std::string name = safeDownloadName(umlauts + ".zip");
    EXPECT_LE(name.size(), kMaxDownloadNameBytes);
    EXPECT_EQ(name.substr(name.size() - 4), ".zip");
    // With the 4-byte extension kept, the rest must be whole two-byte characters, which gives an
    // even count.
    EXPECT_EQ((name.size() - 4) % 2, 0u) << "cut inside a character";
    // With no extension, 300 bytes are cut to exactly 255.
    EXPECT_EQ(safeDownloadName(std::string(300, 'a')), std::string(255, 'a'));
}

TEST(DownloadName, ThePartFileOfTheLongestNameStillFits) {
    std::string longest = "Katalog-";
    for (int i = 0; i < 121; ++i)
        longest += "\xc3\xa4";
    longest += "x.zip";
    // 'Katalog-' is 8 bytes, 121 umlauts are 242, and 'x.zip' is 5, so the limit is 255 bytes.
    ASSERT_EQ(longest.size(), kMaxDownloadNameBytes);
    const std::string part = hiddenPartName(longest, ".1a2b3c4d.part", 9);
    // The part name plus the 9 bytes reserved for the caller must fit in 255. Because a character
    // is two bytes, the cut may fall at most one byte short.
    EXPECT_LE(part.size() + 9, kMaxDownloadNameBytes);
    EXPECT_GE(part.size() + 9, kMaxDownloadNameBytes - 1) << "cut more than a character";
    EXPECT_EQ(part.substr(part.size() - 18), ".zip.1a2b3c4d.part") << "extension lost";
    // A leading dot hides the part file: 1 byte, then 'Katalog-' at 8 bytes. Together with the
    // 18-byte suffix, these are subtracted in the next check.
    EXPECT_EQ(part.substr(0, 9), ".Katalog-");
    // cut between characters: the umlauts keep both their bytes
    EXPECT_EQ((part.size() - 1 - 8 - 18) % 2, 0u);
    // A short name needs no cut: a dot goes in front and the suffix behind.
    EXPECT_EQ(hiddenPartName("price.zip", ".1a2b3c4d.part", 9), ".price.zip.1a2b3c4d.part");
}

// Passing the length 7 keeps the zero byte inside the string; built from a plain const char*, the
// name would end after 'a'.
TEST(DownloadName, AZeroByteCannotCutTheName) {
    EXPECT_EQ(safeDownloadName(std::string("a\0b.zip", 7)), "a_b.zip");
}

} // namespace
} // namespace corvana
