/*
 * Tests the registry emulation on POSIX, where RegWriteString and RegReadString keep
 * HKEY_CURRENT_USER in a text file in registry-export format under XDG_CONFIG_HOME.
 * platform::RegistryStore loads that file directly to check its state. The fixture points
 * XDG_CONFIG_HOME at a scratch directory for each test, so the store sits at
 * <scratch>/corvana/hkcu.reg and goes away afterwards. Further tests inject system-call failures
 * through platform::setFaultHook, kill a forked writer, and change the file's mode and owner to
 * check that the store stays whole and narrowed.
 */
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/registry_store.h"
#include "platform/sysio.h"
#include "tests/support/scratchdir.h"
#include "util/errors.h"
#include "util/registry.h"
#include "util/wholefile.h"

using namespace corvana;
namespace fs = std::filesystem;

namespace {

class Registry : public ::testing::Test {
protected:
    test::TempDir home;
    // Declared after home, so the variable names a directory that already exists and is restored
    // before that directory is removed.
    test::ScopedEnv env{"XDG_CONFIG_HOME", home.path()};
    std::string storeFile() const { return home.path() + "/corvana/hkcu.reg"; }

    std::string read(const std::string& key, const std::string& name,
                     int64_t root = HKEY_CURRENT_USER) {
        // Starts as 'garbage', so each expected empty result proves the read overwrote the string.
        std::string out = "garbage";
        RegReadString(key, name, out, root);
        return out;
    }
    void writeStore(const std::string& text) {
        fs::create_directories(home.path() + "/corvana");
        std::ofstream(storeFile()) << text;
    }
};

} // namespace

TEST_F(Registry, WrittenValueReadsBackAndStoreIsOwnerOnly) {
    // The value mixes a quote, a backslash and characters with meaning in other formats to
    // exercise escaping. The second read shows that key and value names match regardless of case.
    RegWriteString("corvana_halvern", "corvana_browser_userid", "k\"u\\nde &=#+ ",
                   HKEY_CURRENT_USER);
    EXPECT_EQ(read("corvana_halvern", "corvana_browser_userid"), "k\"u\\nde &=#+ ");
    EXPECT_EQ(read("CORVANA_HALVERN", "Corvana_Browser_UserId"), "k\"u\\nde &=#+ ");
    struct stat st {};
    ASSERT_EQ(::stat(storeFile().c_str(), &st), 0);
    // The store must be readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Registry, ControlCharactersSurviveTheTextFormat) {
    const std::string odd = "line1\nline2\r\tend";
    RegWriteString("k", "v", odd, HKEY_CURRENT_USER);
    EXPECT_EQ(read("k", "v"), odd);
}

TEST_F(Registry, EmptyStringReadsLikeMissingValue) {
    RegWriteString("corvana_halvern", "corvana_browser_passcode", "", HKEY_CURRENT_USER);
    EXPECT_EQ(read("corvana_halvern", "corvana_browser_passcode"), "");
    EXPECT_EQ(read("corvana_halvern", "never_written"), "");
}

TEST_F(Registry, TypeRules) {
    // Only text types read as text: hex(1) is REG_SZ as bytes, hex(2) comes back unexpanded, and
    // dword and binary values read as empty.
    writeStore("Windows Registry Editor Version 5.00\n\n"
               "[HKEY_CURRENT_USER\\corvana_halvern]\n"
               "\"dw\"=dword:0000002a\n"
               "\"exp\"=hex(2):25,50,41,54,48,25,00\n"
               "\"zero\"=hex(1):\n"
               "\"cut\"=hex(1):61,62,00,63,00\n"
               "\"bin\"=hex:01,02\n");
    EXPECT_EQ(read("corvana_halvern", "dw"), "");
    EXPECT_EQ(read("corvana_halvern", "exp"), "%PATH%"); // unexpanded
    // An empty hex(1) has no bytes at all and reads as empty.
    EXPECT_EQ(read("corvana_halvern", "zero"), "");
    EXPECT_EQ(read("corvana_halvern", "cut"), "ab"); // up to the first zero
    EXPECT_EQ(read("corvana_halvern", "bin"), "");
}

// A read under a missing key creates that key in the file, and the file still loads undamaged.
TEST_F(Registry, ReadingUnderMissingKeyCreatesIt) {
    EXPECT_EQ(read("corvana_halvern", "corvana_browser_userid"), "");
    platform::RegistryStore store(storeFile());
    store.load();
    EXPECT_TRUE(store.hasKey("corvana_halvern"));
    EXPECT_FALSE(store.damaged());
}

// A read from HKEY_LOCAL_MACHINE must not bring the user's store file into being.
TEST_F(Registry, MachineHiveIsNeverCreated) {
    EXPECT_EQ(read("SYSTEM\\CurrentControlSet\\Enum\\USB\\nothing", "PortName", HKEY_LOCAL_MACHINE),
              "");
    EXPECT_FALSE(fs::exists(storeFile()));
}

TEST_F(Registry, FailedWriteRaisesWithTheValueName) {
    // a configuration "directory" that is a plain file: the key cannot be opened
    test::TempDir other;
    // XDG_CONFIG_HOME names a plain file, so the corvana folder cannot be made under it.
    const std::string blocker = other.write("not-a-dir", "x");
    test::ScopedEnv blocked("XDG_CONFIG_HOME", blocker);
    try {
        RegWriteString("corvana_halvern", "corvana_browser_sprache", "DE", HKEY_CURRENT_USER);
        FAIL() << "no error";
    } catch (const ERegistryError& e) {
        EXPECT_STREQ(e.what(), "Fehler beim Setzen der Daten für 'corvana_browser_sprache'");
    }
    // Writes to HKEY_LOCAL_MACHINE fail as well.
    EXPECT_THROW(RegWriteString("SOFTWARE\\x", "v", "d", HKEY_LOCAL_MACHINE), ERegistryError);
}

// The store's flush and rename go through the system-call seam: either failing keeps the old
// store whole, reports the failure and leaves no temporary file behind.
TEST_F(Registry, FailedFlushOrRenameKeepsTheOldStore) {
    RegWriteString("corvana_halvern", "corvana_browser_userid", "old", HKEY_CURRENT_USER);
    const std::string before = ReadWholeFile(storeFile());
    for (const char* call : {"fsync", "rename"}) {
        SCOPED_TRACE(call);
        // The hook returns EIO for the named call and 0 for every other, so exactly that one call
        // fails.
        platform::setFaultHook([&](const char* c) { return std::strcmp(c, call) ? 0 : EIO; });
        EXPECT_THROW(
            RegWriteString("corvana_halvern", "corvana_browser_userid", "new", HKEY_CURRENT_USER),
            ERegistryError);
        // Cleared inside the loop, so the checks and the next round run without faults.
        platform::setFaultHook(nullptr);
        EXPECT_EQ(ReadWholeFile(storeFile()), before);
        size_t files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(home.path() + "/corvana"))
            ++files;
        // Only hkcu.reg may remain; a temporary file left by the failed write would make two.
        EXPECT_EQ(files, 1u);
    }
}

TEST_F(Registry, DamagedStoreReadsEmptyAndIsKeptAsideOnNextWrite) {
    const std::string junk = "\x01\x02 this is not a hive [[[";
    writeStore(junk);
    // An unparseable store reads as empty instead of failing.
    EXPECT_EQ(read("corvana_halvern", "corvana_browser_userid"), "");
    RegWriteString("corvana_halvern", "corvana_browser_userid", "u1", HKEY_CURRENT_USER);
    EXPECT_EQ(read("corvana_halvern", "corvana_browser_userid"), "u1");
    int aside = 0;
    // The write sets the junk aside under a name beginning hkcu.reg.damaged-, with its bytes
    // unchanged, and exactly one such file must exist.
    for (const auto& e : fs::directory_iterator(home.path() + "/corvana"))
        if (e.path().filename().string().rfind("hkcu.reg.damaged-", 0) == 0) {
            ++aside;
            EXPECT_EQ(ReadWholeFile(e.path()), junk);
        }
    EXPECT_EQ(aside, 1);
}

// A store restored from a backup or copied by hand may be open to everyone; start-up only
// reads it, so the read narrows it. Another user's store is not read at all.
TEST_F(Registry, StoreIsNarrowedOnReadAndAnotherUsersIsNotTrusted) {
    const std::string hive = "Windows Registry Editor Version 5.00\n\n"
                             "[HKEY_CURRENT_USER\\corvana_halvern]\n"
                             "\"corvana_browser_userid\"=\"planted\"\n";
    writeStore(hive);
    // Mode 0644 leaves the store readable by everyone.
    ASSERT_EQ(::chmod(storeFile().c_str(), 0644), 0);
    EXPECT_EQ(read("corvana_halvern", "corvana_browser_userid"), "planted");
    struct stat st {};
    ASSERT_EQ(::stat(storeFile().c_str(), &st), 0);
    // The read itself narrowed the mode back to 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    if (::chown(storeFile().c_str(), 65534, 65534) != 0) // "nobody"; only root can give it away
        GTEST_SKIP() << "not root: no store of another user to try";
    // Owned by another user, the store reads as empty. The next write sets that file aside as
    // damaged and makes one owned by this process's user.
    EXPECT_EQ(read("corvana_halvern", "corvana_browser_userid"), "");
    RegWriteString("corvana_halvern", "corvana_browser_userid", "mine", HKEY_CURRENT_USER);
    EXPECT_EQ(read("corvana_halvern", "corvana_browser_userid"), "mine");
    ASSERT_EQ(::stat(storeFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    int aside = 0;
    for (const auto& e : fs::directory_iterator(home.path() + "/corvana"))
        aside += e.path().filename().string().rfind("hkcu.reg.damaged-", 0) == 0;
    EXPECT_EQ(aside, 1);
}

// Relative base directories count as unset; without a home the store is nowhere, never in
// the folder the tool was started from.
TEST_F(Registry, RelativeBaseDirectoriesAndNoHomeAreNoPlaceForTheStore) {
    test::TempDir cwd;
    const fs::path before = fs::current_path();
    // The working directory moves into an empty scratch folder, so any file placed relative to it
    // would show at the end.
    fs::current_path(cwd.path());
    {
        // A relative XDG_CONFIG_HOME counts as unset, so the store falls back to HOME/.config.
        test::ScopedEnv relative("XDG_CONFIG_HOME", "conf");
        test::ScopedEnv homeDir("HOME", home.path());
        RegWriteString("k", "v", "x", HKEY_CURRENT_USER);
        EXPECT_TRUE(fs::exists(home.path() + "/.config/corvana/hkcu.reg"));
        // An empty HOME leaves no place for the store: writes throw and reads return empty.
        test::ScopedEnv noHome("HOME", "");
        EXPECT_THROW(RegWriteString("k", "v", "x", HKEY_CURRENT_USER), ERegistryError);
        EXPECT_EQ(read("k", "v"), "");
        test::ScopedEnv relativeHome("HOME", "here");
        EXPECT_THROW(RegWriteString("k", "v", "x", HKEY_CURRENT_USER), ERegistryError);
    }
    // Restored before the check, so the scratch folder is no longer the working directory when
    // TempDir removes it.
    fs::current_path(before);
    EXPECT_TRUE(fs::is_empty(cwd.path()));
}

// The child writes two 3000-byte values in turn and is killed after 1 ms plus 1.5 ms per round,
// from 1 ms up to 29.5 ms, so the kills land at different points of a write.
TEST_F(Registry, KillDuringWriteLeavesOldOrNewStore) {
    const std::string a(3000, 'a'), b(3000, 'b');
    RegWriteString("corvana_halvern", "v", a, HKEY_CURRENT_USER);
    for (int round = 0; round < 20; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child loops until it is killed and never returns into the test.
        if (child == 0) {
            for (int i = 0;; ++i)
                RegWriteString("corvana_halvern", "v", i % 2 ? a : b, HKEY_CURRENT_USER);
        }
        ::usleep(1000 + 1500 * round);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // Loaded directly, so a half-written file shows as damage instead of merely reading as
        // empty.
        platform::RegistryStore store(storeFile());
        store.load();
        ASSERT_FALSE(store.damaged()) << "round " << round;
        const std::string v = read("corvana_halvern", "v");
        ASSERT_TRUE(v == a || v == b) << "round " << round;
    }
}

// Builds keys in memory with quotes, backslashes, zero bytes and an empty value name, and checks
// that serialize then parse gives back the same types and bytes.
TEST(RegistryText, SerializeParseRoundTrip) {
    using platform::RegistryStore;
    std::map<std::string, platform::RegKey, platform::NoCaseLess> keys;
    keys["a\\b"]["q\"uo\\te"] = {platform::kRegSz, {'x', '"', '\\', 0}};
    keys["a\\b"][""] = {platform::kRegSz, {0}};
    keys["a"]["d"] = {platform::kRegDword, {1, 0, 0, 0x80}};
    keys["a"]["m"] = {platform::kRegMultiSz, {'p', 0, 0}};
    // A type above 9 (a QWORD, 0xb) is written as the parser reads it, in hexadecimal.
    keys["a"]["q"] = {static_cast<platform::RegType>(0xb), {1, 2, 3, 4, 5, 6, 7, 8}};
    const auto back = RegistryStore::parse(RegistryStore::serialize(keys));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->at("a\\b").at("q\"uo\\te").bytes, keys["a\\b"]["q\"uo\\te"].bytes);
    EXPECT_EQ(back->at("a").at("d").type, platform::kRegDword);
    EXPECT_EQ(back->at("a").at("d").bytes, keys["a"]["d"].bytes);
    EXPECT_EQ(back->at("a").at("m").type, platform::kRegMultiSz);
    EXPECT_EQ(back->at("a").at("q").type, 0xbu);
    EXPECT_EQ(back->at("a").at("q").bytes, keys["a"]["q"].bytes);
    // In the text, the type appears as hex(b), lowercase hexadecimal, followed by the bytes.
    EXPECT_NE(RegistryStore::serialize(keys).find("\"q\"=hex(b):01,02"), std::string::npos);
    // Rejected: text without the header, a value before any key, and a dword written with two
    // digits instead of eight.
    for (const char* bad :
         {"nonsense", "Windows Registry Editor Version 5.00\n\"v\"=\"x\"\n",
          "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\k]\n\"v\"=dword:12\n"})
        EXPECT_FALSE(RegistryStore::parse(bad)) << bad;
}
