// The registry routines on the Windows registry of the test's wine prefix.
#include "util/registry.h"

#include <cstdint>

// The routines' root numbers, taken before the Windows headers make the names macros.
namespace {
// The routines take their root as a plain number, so these constants go to RegWriteString and
// RegReadString, while kUserKey and kMachineKey below serve the direct Win32 calls that check the
// outcome.
constexpr int64_t kCurrentUser = corvana::HKEY_CURRENT_USER;
constexpr int64_t kLocalMachine = corvana::HKEY_LOCAL_MACHINE;
} // namespace

#include <windows.h>

#include <gtest/gtest.h>
#include <string>

#include "tests/support/userregistry.h"
#include "util/errors.h"

using namespace corvana;

namespace {
// The system's root keys as HKEY values (the tool's header put their macros away).
const HKEY kUserKey = platform::systemCurrentUserKey();
const HKEY kMachineKey = platform::systemLocalMachineKey();
} // namespace

namespace {

// A key of this test process's own, removed with everything below it afterwards.
class WinRegistry : public ::testing::Test {
protected:
    // The process id keeps the key name distinct per process; the same name is used directly under
    // the current-user root and under SOFTWARE of the local-machine root.
    WinRegistry() : key("corvana_test_" + std::to_string(::GetCurrentProcessId())) {}
    // RegDeleteTreeA removes each key with all subkeys, and its result is ignored, so teardown
    // stays quiet for tests that never created one of the two keys.
    ~WinRegistry() override {
        ::RegDeleteTreeA(kUserKey, key.c_str());
        ::RegDeleteTreeA(kMachineKey, ("SOFTWARE\\" + key).c_str());
    }

    // The raw value as the registry holds it.
    static bool raw(HKEY root, const std::string& path, const std::string& name, DWORD& type,
                    std::string& bytes) {
        HKEY k;
        if (::RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
            return false;
        DWORD size = 0;
        // The first query passes no buffer and only learns the type and size; a missing value or
        // key fails here and raw returns false.
        LONG r = ::RegQueryValueExA(k, name.c_str(), nullptr, &type, nullptr, &size);
        // The buffer is sized to the reported byte count, so the second query copies the value
        // unchanged, including any zero bytes it holds.
        bytes.assign(size, '\0');
        if (r == ERROR_SUCCESS)
            r = ::RegQueryValueExA(k, name.c_str(), nullptr, &type,
                                   reinterpret_cast<BYTE*>(bytes.data()), &size);
        ::RegCloseKey(k);
        return r == ERROR_SUCCESS;
    }

    // Stores bytes exactly as given with any type, so tests can plant values RegWriteString would
    // never write, such as text without a terminating zero, text with an inner zero, or a
    // non-string type; ASSERT_EQ here returns only from setRaw, not from the test.
    void setRaw(const std::string& name, DWORD type, const std::string& bytes) {
        HKEY k;
        ASSERT_EQ(::RegCreateKeyExA(kUserKey, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                    &k, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(::RegSetValueExA(k, name.c_str(), 0, type,
                                   reinterpret_cast<const BYTE*>(bytes.data()),
                                   static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
        ::RegCloseKey(k);
    }

    // Opens for reading only, so checking never creates the key.
    static bool keyExists(HKEY root, const std::string& path) {
        HKEY k;
        if (::RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
            return false;
        ::RegCloseKey(k);
        return true;
    }

    std::string read(const std::string& name) {
        // Starting from "stale" means an expected "" proves RegReadString overwrote data instead
        // of leaving it alone.
        std::string data = "stale";
        RegReadString(key, name, data, kCurrentUser);
        return data;
    }

    std::string key;
};

TEST_F(WinRegistry, WriteStoresARegSzWithOneTerminatingZero) {
    // "kunde 42" has 8 characters, so the stored size must be 9: the text plus exactly one zero,
    // with no second terminator.
    RegWriteString(key + "\\deeper\\level", "corvana_browser_userid", "kunde 42", kCurrentUser);
    DWORD type = 0;
    std::string bytes;
    ASSERT_TRUE(raw(kUserKey, key + "\\deeper\\level", "corvana_browser_userid", type, bytes));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(bytes, std::string("kunde 42\0", 9));
    std::string back;
    RegReadString(key + "\\deeper\\level", "corvana_browser_userid", back, kCurrentUser);
    EXPECT_EQ(back, "kunde 42");
}

TEST_F(WinRegistry, WriteReplacesAnEarlierValueOfAnyType) {
    // Four little-endian bytes form a REG_DWORD of 1; the string write must replace it instead of
    // failing on the type.
    setRaw("v", REG_DWORD, std::string("\x01\0\0\0", 4));
    RegWriteString(key, "v", "neu", kCurrentUser);
    EXPECT_EQ(read("v"), "neu");
}

// The table shows the rules: REG_SZ and REG_EXPAND_SZ yield the text up to the first zero or the
// end of the data ("DE\0xx\0" gives "DE", unterminated "EN" gives "EN"), references like %TEMP%
// stay unexpanded, and every other type yields "".
TEST_F(WinRegistry, ReadFollowsTheTypeRules) {
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
        const char* want;
    } cases[] = {
        {"sz", REG_SZ, std::string("Deutsch\0", 8), "Deutsch"},
        {"empty", REG_SZ, std::string("\0", 1), ""},
        {"zerosize", REG_SZ, "", ""},
        {"inner_zero", REG_SZ, std::string("DE\0xx\0", 6), "DE"},
        {"unterminated", REG_SZ, "EN", "EN"},
        {"expand", REG_EXPAND_SZ, std::string("%TEMP%\\x\0", 9), "%TEMP%\\x"},
        {"dword", REG_DWORD, std::string("\x2a\0\0\0", 4), ""},
        {"binary", REG_BINARY, "DE", ""},
        {"multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setRaw(c.name, c.type, c.bytes);
        EXPECT_EQ(read(c.name), c.want);
    }
    // A value that was never written also replaces "stale" with "".
    EXPECT_EQ(read("absent"), "");
}

TEST_F(WinRegistry, ReadingUnderAMissingCurrentUserKeyCreatesIt) {
    ASSERT_FALSE(keyExists(kUserKey, key));
    // Reading under the current-user root creates the missing key as a side effect.
    EXPECT_EQ(read("corvana_browser_sprache"), "");
    EXPECT_TRUE(keyExists(kUserKey, key));
}

TEST_F(WinRegistry, LocalMachineIsReadWithoutCreatingAnything) {
    const std::string path = "SOFTWARE\\" + key + "\\Device Parameters";
    std::string data = "stale";
    // The local-machine root behaves differently: a missing key empties data and leaves nothing
    // behind.
    RegReadString(path, "PortName", data, kLocalMachine);
    EXPECT_EQ(data, "");
    EXPECT_FALSE(keyExists(kMachineKey, "SOFTWARE\\" + key));

    HKEY k;
    ASSERT_EQ(::RegCreateKeyExA(kMachineKey, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &k, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExA(k, "PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>("COM12"), 6);
    ::RegCloseKey(k);
    // Size 6 above counts "COM12" and its zero; once the key exists, the same read returns the
    // value.
    RegReadString(path, "PortName", data, kLocalMachine);
    EXPECT_EQ(data, "COM12");
}

TEST_F(WinRegistry, AWriteIntoAKeyThatCannotBeOpenedRaisesWithTheValueName) {
    // No predefined root key has this number, so no key opens under it.
    const int64_t noRoot = 0x80000010LL;
    try {
        RegWriteString(key, "corvana_browser_passcode", "geheim", noRoot);
        ADD_FAILURE() << "no error";
    } catch (const ERegistryError& e) {
        // The German message names the value that could not be set.
        EXPECT_STREQ(e.what(), "Fehler beim Setzen der Daten für 'corvana_browser_passcode'");
    }
    std::string data = "stale";
    // A read under the same unusable root does not throw; it empties data.
    RegReadString(key, "corvana_browser_passcode", data, noRoot);
    EXPECT_EQ(data, "");
}

// The window tests store through the routines into a scratch key that stands in for
// kUserKey: nothing reaches the user's own key, and nothing is left.
TEST_F(WinRegistry, AScratchUserRegistryKeepsTheUsersOwnKeyUntouched) {
    {
        // While scratch lives, current-user reads and writes land in the scratch key, and its
        // static keyExists and deleteKey look inside it; the second write leaves something for its
        // destructor to remove.
        test::ScratchUserRegistry scratch;
        RegWriteString(key, "v", "in scratch", kCurrentUser);
        EXPECT_EQ(read("v"), "in scratch");
        EXPECT_TRUE(test::ScratchUserRegistry::keyExists(key));
        test::ScratchUserRegistry::deleteKey(key);
        EXPECT_FALSE(test::ScratchUserRegistry::keyExists(key));
        RegWriteString(key, "v", "in scratch", kCurrentUser);
    }
    EXPECT_FALSE(keyExists(kUserKey, key));
    EXPECT_EQ(read("v"), "");
    // The scratch key name is built from the process id, and it must be gone once scratch is
    // destroyed.
    const std::string scratchKey =
        "Software\\corvana-test-" + std::to_string(::GetCurrentProcessId());
    EXPECT_FALSE(keyExists(kUserKey, scratchKey));
}

} // namespace
