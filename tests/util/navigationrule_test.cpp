// The portal window's navigation rule, one row per case: where the window may go, what goes to
// the user's default browser, and what is never loaded.
#include <gtest/gtest.h>

#include "util/navigationrule.h"

namespace corvana {
namespace {

constexpr auto Top = NavigationKind::TopLevel;
constexpr auto Frame = NavigationKind::Frame;
constexpr auto New = NavigationKind::NewWindow;
constexpr auto Stay = NavigationVerdict::Stay;
constexpr auto Browser = NavigationVerdict::OpenInDefaultBrowser;
constexpr auto Cancel = NavigationVerdict::Cancel;

const char* name(NavigationVerdict v) {
    return v == Stay ? "Stay" : v == Browser ? "OpenInDefaultBrowser" : "Cancel";
}

TEST(NavigationRule, Table) {
    const std::vector<std::string> portal = {"www.corvana-halvern.de",
                                             "www.corvana-halvern.com:8080"};
    const struct {
        const char* url;
        NavigationKind kind;
        bool user;
        NavigationVerdict verdict;
    } cases[] = {
        // The portal's hosts, by name: any port, either scheme, any case.
        {"http://www.corvana-halvern.com/Login.aspx?SPK=DE&userid=a&passcode=b", Top, false, Stay},
        {"http://www.corvana-halvern.com:8080/x", Top, false, Stay},
        {"https://WWW.Corvana-Halvern.DE/Corvana/(S(abc))/DownloadFB.aspx", Top, false, Stay},
        {"http://www.corvana-halvern.de:81/", Top, false, Stay},
        {"http://www.corvana-halvern.de./", Top, false, Stay},
        {"http:\\\\www.corvana-halvern.de\\x", Top, false, Stay},
        // Another host at the top goes to the user's browser.
        {"http://evil.example/", Top, false, Browser},
        {"https://www.corvana-halvern.de.evil.example/", Top, false, Browser},
        {"http://www.corvana-halvern.de@evil.example/", Top, false, Browser},
        {"http://evil.example/?www.corvana-halvern.de", Top, false, Browser},
        {"http://evil.example#@www.corvana-halvern.de", Top, false, Browser},
        {"http://corvana-halvern.de/", Top, false, Browser},
        {"http://127.0.0.1:9/", Top, false, Browser},
        // Frames of other hosts load; they cannot move the top window (that is judged at top).
        {"https://maps.example/embed", Frame, false, Stay},
        {"http://www.corvana-halvern.de/frame", Frame, false, Stay},
        // Every other scheme: never loaded, frames included.
        {"file:///C:/Windows/win.ini", Top, false, Cancel},
        {"file://server/share/x.html", Frame, false, Cancel},
        {"FILE://server/share", Top, false, Cancel},
        {"\\\\server\\share\\x.html", Top, false, Cancel},
        {"//server/share", Top, false, Cancel},
        {"C:\\Users\\x.html", Top, false, Cancel},
        {"mailto:a@b.example", Top, false, Cancel},
        {"ms-settings:privacy", Top, false, Cancel},
        {"search-ms:query=x", Frame, false, Cancel},
        {"ftp://evil.example/x", Top, false, Cancel},
        {"res://ieframe.dll/navcancl.htm", Top, false, Cancel},
        {"http:evil.example", Top, false, Cancel},
        {"http://", Top, false, Cancel},
        {"", Top, false, Cancel},
        // Script in the page and the empty page load nothing from anywhere.
        {"javascript:__doPostBack('x','')", Top, false, Stay},
        {"about:blank", Frame, false, Stay},
        // New windows: only those the user started, then as a top-level navigation.
        {"http://www.corvana-halvern.de/popup", New, false, Cancel},
        {"http://www.corvana-halvern.de/popup", New, true, Stay},
        {"http://evil.example/", New, false, Cancel},
        {"http://evil.example/", New, true, Browser},
        {"file:///C:/x", New, true, Cancel},
        {"javascript:alert(1)", New, true, Cancel},
        {"about:blank", New, true, Cancel},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(name(judgeNavigation({c.url, c.kind, c.user}, portal)), name(c.verdict))
            << c.url
            << (c.kind == Top     ? " (top)"
                : c.kind == Frame ? " (frame)"
                                  : " (new window)")
            << (c.user ? " user" : "");
}

} // namespace
} // namespace corvana
