// The site's overrides: only a loopback address may stand in for the portal or the code
// server; any other value is refused with a line on standard error, and the built-in holds.
#include <gtest/gtest.h>

#include "tests/support/scratchdir.h"
#include "util/settings.h"

namespace corvana {
namespace {

using test::ScopedEnv;

// Each case pairs a host value with whether isLoopbackHost takes it. The taken ones are the 127
// block spelt as four decimal parts, localhost in any letter case, and bracketed ::1, each with or
// without a port; ports 0 and 65536 are refused.
TEST(SiteOverrides, OnlyLoopbackHostsAreTaken) {
    const struct {
        const char* value;
        bool taken;
    } cases[] = {
        {"127.0.0.1", true},
        {"127.0.0.1:8080", true},
        {"127.255.3.4:1", true},
        {"localhost:9", true},
        {"LocalHost", true},
        {"[::1]:8080", true},
        {"[::1]", true},
        {"192.0.2.1:9", false},
        {"www.corvana-halvern.com", false},
        {"128.0.0.1", false},
        {"10.127.0.1", false},
        {"127.0.0.1.example.com", false},
        {"localhost.example.com", false},
        {"127.1", false},      // a resolver's short form: spelt out only
        {"0x7f.0.0.1", false}, // nor hexadecimal
        {"0127.0.0.1", false}, // nor octal
        {"127.0.0.1@evil.test", false},
        {"evil.test#127.0.0.1", false},
        {"127.0.0.1:0", false},
        {"127.0.0.1:65536", false},
        {"127.0.0.1:80/path", false},
        {"127.0.0.1:", false},
        {"[::2]:80", false},
        {"[::1", false},
        {"[::1]x", false},
        {"::1", false}, // a bare v6 address is no host:port
        {"", false},
    };
    // The value is streamed after the check, so a failure names the case that broke.
    for (const auto& c : cases)
        EXPECT_EQ(settings::isLoopbackHost(c.value), c.taken) << c.value;
}

// Looks up a setting's built-in value by its variable name in siteSettings(); an unknown name
// yields an empty string rather than a failure here.
std::string builtIn(const char* variable) {
    for (const auto& s : settings::siteSettings())
        if (std::string(s.variable) == variable)
            return s.builtIn;
    return {};
}

// Two foreign overrides, an address outside loopback and a named host: each lookup falls back to
// its built-in and writes one refusal line.
TEST(SiteOverrides, AForeignPortalHostIsRefusedWithALineOnStandardError) {
    const std::string fixedInt = builtIn("CORVANA_PORTAL_HOST_INT");
    const std::string fixedDe = builtIn("CORVANA_PORTAL_HOST_DE");
    ScopedEnv intl("CORVANA_PORTAL_HOST_INT", "192.0.2.1:9");
    ScopedEnv de("CORVANA_PORTAL_HOST_DE", "portal.test:8080");
    // Capture begins before the first lookup, so every line the lookups below write is collected.
    testing::internal::CaptureStderr();
    EXPECT_EQ(settings::portalHostInternational(), fixedInt);
    EXPECT_EQ(settings::portalHostGerman(), fixedDe);
    // Asking again for the refused value adds no line: the expected text below holds INT's refusal
    // once.
    EXPECT_EQ(settings::portalHostInternational(), fixedInt); // said once
    const std::string err = testing::internal::GetCapturedStderr();
    // INT's line comes before DE's, in the order of the calls above.
    EXPECT_EQ(err, "corvana: CORVANA_PORTAL_HOST_INT=192.0.2.1:9 refused: only a loopback "
                   "address may stand in for it; using " +
                       fixedInt +
                       "\ncorvana: CORVANA_PORTAL_HOST_DE=portal.test:8080 refused: only a "
                       "loopback address may stand in for it; using " +
                       fixedDe + "\n");
}

// A loopback address with a port comes back exactly as given, with nothing written to standard
// error.
TEST(SiteOverrides, ALoopbackPortalHostIsTakenSilently) {
    ScopedEnv intl("CORVANA_PORTAL_HOST_INT", "127.0.0.1:8080");
    testing::internal::CaptureStderr();
    EXPECT_EQ(settings::portalHostInternational(), "127.0.0.1:8080");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(SiteOverrides, TheCodeServerMovesOnlyToLoopbackAndItsPortOnlyWithIt) {
    {
        // The inner block ends these overrides before the refused cases below set their own.
        ScopedEnv host("CORVANA_CODE_SERVER", "127.0.0.5");
        ScopedEnv port("CORVANA_CODE_SERVER_PORT", "2121");
        EXPECT_EQ(settings::codeServerHost(), "127.0.0.5");
        EXPECT_EQ(settings::codeServerPort(), 2121);
    }
    const std::string fixed = builtIn("CORVANA_CODE_SERVER");
    // Refused here: a foreign address, the name localhost, and a loopback address carrying a port.
    for (const char* foreign : {"198.51.100.7", "localhost", "127.0.0.1:21"}) {
        ScopedEnv host("CORVANA_CODE_SERVER", foreign);
        ScopedEnv port("CORVANA_CODE_SERVER_PORT", "2121");
        testing::internal::CaptureStderr();
        EXPECT_EQ(settings::codeServerHost(), fixed) << foreign;
        // The real server on another port is no stand-in either.
        EXPECT_EQ(settings::codeServerPort(), 21) << foreign;
        const std::string err = testing::internal::GetCapturedStderr();
        // Only the start of the refusal line is checked, not its full text.
        EXPECT_NE(err.find(std::string("CORVANA_CODE_SERVER=") + foreign + " refused"),
                  std::string::npos)
            << err;
    }
}

} // namespace
} // namespace corvana
