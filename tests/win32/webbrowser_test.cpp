// The OLE container of the WebBrowser control. The sink's dispatch and reference counts are
// checked by invoking it as the control does; the control itself runs under wine, which has
// no HTML engine: it is created, placed and sends its requests and early events, but never
// completes a navigation (NavigateError follows instead).
#include "platform/webbrowser_win32.h"

#include <docobj.h>
#include <exdispid.h>
#include <mshtmhst.h>

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/netsupport/httpstub.h"
#include "tests/support/scratchdir.h"
#include "tests/win32/browserevents.h"

using namespace corvana::platform;
using corvana::test::EventArgs;
using corvana::test::FakeWindow;
using corvana::test::HttpStub;

namespace {

// One NavigateComplete2 as the handler received it: the address, and whether the event's window
// matched the one given to setTopLevel.
struct Completion {
    std::wstring url;
    bool topLevel;
};

// Each test gets a fresh sink whose top-level window is `top`. TearDown's Release must return 0,
// so every AddRef a test makes has to be matched before the test ends.
class SinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        sink = BrowserEventSink::create();
        // Later events compare their window argument against this one to decide topLevel. `frame`
        // is never registered, so its events count as frames.
        sink->setTopLevel(static_cast<IOleWindow*>(&top));
        sink->OnNavigateComplete2 = [this](const std::wstring& url, bool topLevel) {
            completed.push_back({url, topLevel});
        };
    }
    // A result of 0 means the test balanced its own references and the sink kept none beyond the
    // one create() returned.
    void TearDown() override { EXPECT_EQ(sink->Release(), 0u); }

    // FakeWindow exposes a `refs` count, which the tests read to see whether the sink kept a
    // window.
    FakeWindow top, frame;
    BrowserEventSink* sink = nullptr;
    std::vector<Completion> completed;
};

TEST_F(SinkTest, NavigateComplete2TellsTheTopLevelWindowFromAFrame) {
    EventArgs()
        .window(&top)
        .address(L"http://127.0.0.1/order?QYX=1")
        .invokeOn(sink, DISPID_NAVIGATECOMPLETE2);
    EventArgs()
        .window(&frame)
        .address(L"http://127.0.0.1/banner")
        .invokeOn(sink, DISPID_NAVIGATECOMPLETE2);
    // A plain BSTR is taken as well; a missing window is no top level.
    EventArgs().window(&top).bstr(L"about:blank").invokeOn(sink, DISPID_NAVIGATECOMPLETE2);
    // A null window still produces a completion, with topLevel false.
    EventArgs().window(nullptr).address(L"x").invokeOn(sink, DISPID_NAVIGATECOMPLETE2);
    // All four well-formed events are reported, in the order they were fired.
    ASSERT_EQ(completed.size(), 4u);
    EXPECT_EQ(completed[0].url, L"http://127.0.0.1/order?QYX=1");
    EXPECT_TRUE(completed[0].topLevel);
    EXPECT_EQ(completed[1].url, L"http://127.0.0.1/banner");
    EXPECT_FALSE(completed[1].topLevel);
    EXPECT_EQ(completed[2].url, L"about:blank");
    EXPECT_TRUE(completed[2].topLevel);
    EXPECT_FALSE(completed[3].topLevel);
    // The sink holds no reference to the windows it was handed.
    EXPECT_EQ(top.refs, 1u);
    EXPECT_EQ(frame.refs, 1u);
}

// None of these may reach OnNavigateComplete2 or fail the call.
TEST_F(SinkTest, OtherEventsAndMalformedOnesAreIgnored) {
    // Events nobody handles, and a NavigateComplete2 with the wrong number of arguments.
    EventArgs().window(&top).address(L"u").invokeOn(sink, DISPID_DOCUMENTCOMPLETE);
    EventArgs().bstr(L"Fertig").invokeOn(sink, DISPID_STATUSTEXTCHANGE);
    // A window without an address is too few arguments for NavigateComplete2, so no completion is
    // reported.
    EventArgs().window(&top).invokeOn(sink, DISPID_NAVIGATECOMPLETE2);
    // Null DISPPARAMS are answered with S_OK rather than an error, just as an event nobody handles
    // is.
    EXPECT_EQ(sink->Invoke(DISPID_NAVIGATECOMPLETE2, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr,
                           nullptr, nullptr),
              S_OK);
    EXPECT_TRUE(completed.empty());
}

TEST_F(SinkTest, BeforeNavigate2ReportsTheAddressAndCancelsOnRequest) {
    std::vector<std::wstring> seen;
    // The handler cancels any address containing "stop" and lets the others go.
    sink->OnBeforeNavigate2 = [&](const std::wstring& url, bool topLevel, bool& cancel) {
        seen.push_back(url);
        EXPECT_TRUE(topLevel);
        cancel = url.find(L"stop") != std::wstring::npos;
    };
    auto before = [&](const wchar_t* url) {
        EventArgs args;
        // These are the seven arguments of BeforeNavigate2: window, address, four empty ones, and
        // the cancel flag the sink writes back through.
        args.window(&top).address(url).empty().empty().empty().empty().flag();
        args.invokeOn(sink, DISPID_BEFORENAVIGATE2);
        // The VARIANT_BOOL that the sink stored through the flag argument.
        return args.cancel;
    };
    // "/go" has no "stop", so the flag stays VARIANT_FALSE. "/stop" sets it to VARIANT_TRUE.
    EXPECT_EQ(before(L"http://127.0.0.1/go"), VARIANT_FALSE);
    EXPECT_EQ(before(L"http://127.0.0.1/stop"), VARIANT_TRUE);
    // Both addresses reached the handler, the cancelled one included.
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"http://127.0.0.1/go", L"http://127.0.0.1/stop"}));
}

TEST_F(SinkTest, NavigateErrorAndNewWindow) {
    long status = 0;
    sink->OnNavigateError = [&](const std::wstring&, bool, long code) { status = code; };
    // The arguments are the window, the address, an empty target frame, the status code and the
    // cancel flag.
    EventArgs().window(&top).address(L"u").bstr(L"").status(404).flag().invokeOn(
        sink, DISPID_NAVIGATEERROR);
    EXPECT_EQ(status, 404);

    // A new window is always refused; its address goes to the handler, with whether the user
    // started it (NWMF_USERINITIATED).
    std::wstring asked;
    bool user = true;
    sink->OnNewWindow = [&](const std::wstring& url, bool userStarted) {
        asked = url;
        user = userStarted;
    };
    EventArgs args;
    // NewWindow3's arguments: an empty window slot, the cancel flag, the flags value (0 here), the
    // context address and the new address.
    args.empty().flag().status(0).bstr(L"http://127.0.0.1/").bstr(L"http://127.0.0.1/new");
    args.invokeOn(sink, DISPID_NEWWINDOW3);
    // The flag is set even though the handler does not touch it.
    EXPECT_EQ(args.cancel, VARIANT_TRUE);
    // The handler gets the last address (the new one), not the context address before it.
    EXPECT_EQ(asked, L"http://127.0.0.1/new");
    // Flags 0 carry no NWMF_USERINITIATED bit, so userStarted is false.
    EXPECT_FALSE(user);
    EventArgs clicked;
    // 0x2 is the bit the comment above names, so userStarted becomes true.
    clicked.empty().flag().status(0x2).bstr(L"http://127.0.0.1/").bstr(L"http://127.0.0.1/c");
    clicked.invokeOn(sink, DISPID_NEWWINDOW3);
    EXPECT_TRUE(user);
    // The older event, raised before it, is refused too.
    EventArgs older;
    // NewWindow2 takes only a window slot and the cancel flag.
    older.empty().flag().invokeOn(sink, DISPID_NEWWINDOW2);
    EXPECT_EQ(older.cancel, VARIANT_TRUE);
}

TEST_F(SinkTest, ReferenceCountsBalanceAndNothingEscapesTheSink) {
    // create() hands the sink out with one reference, so the first AddRef returns 2.
    EXPECT_EQ(sink->AddRef(), 2u);
    IDispatch* asEvents = nullptr;
    // A successful QueryInterface adds a reference (3 in all). The Release below brings it back to
    // 2.
    ASSERT_EQ(sink->QueryInterface(DIID_DWebBrowserEvents2, reinterpret_cast<void**>(&asEvents)),
              S_OK);
    EXPECT_EQ(asEvents->Release(), 2u);
    EXPECT_EQ(sink->Release(), 1u);
    IUnknown* none = nullptr;
    // An interface the sink does not implement is refused, and the out pointer is set to null.
    EXPECT_EQ(sink->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);

    // A handler that throws, and one that lets the last other reference go mid-event.
    sink->OnNavigateComplete2 = [](const std::wstring&, bool) { throw std::runtime_error("x"); };
    // The exception does not leave Invoke, which still returns S_OK.
    EXPECT_EQ(EventArgs().window(&top).address(L"u").invokeOn(sink, DISPID_NAVIGATECOMPLETE2),
              S_OK);
    // This is the extra reference the next handler gives up while the event is still running.
    sink->AddRef();
    sink->OnNavigateComplete2 = [this](const std::wstring&, bool) { sink->Release(); };
    EventArgs().window(&top).address(L"u").invokeOn(sink, DISPID_NAVIGATECOMPLETE2);
    // A result of 2 shows the count was back at 1 after the event: the handler's Release matched
    // the AddRef above, and the dispatch kept nothing.
    EXPECT_EQ(sink->AddRef(), 2u);
    sink->Release();

    // Detached, it reports nothing.
    completed.clear();
    sink->OnNavigateComplete2 = [this](const std::wstring& url, bool t) {
        completed.push_back({url, t});
    };
    // After detach, events are still accepted but no handler is called, even one set before.
    sink->detach();
    EventArgs().window(&top).address(L"u").invokeOn(sink, DISPID_NAVIGATECOMPLETE2);
    EXPECT_TRUE(completed.empty());
}

// E_FAIL has a German text of its own. Other codes become "OLE-Fehler" plus eight uppercase hex
// digits, e.g. E_NOINTERFACE gives 80004002.
TEST(OleErrorText, TheTextsOfTheControlsFailures) {
    EXPECT_EQ(oleErrorText(E_FAIL), "Unbekannter Fehler");
    EXPECT_EQ(oleErrorText(static_cast<HRESULT>(0x80040100)), "OLE-Fehler 80040100");
    EXPECT_EQ(oleErrorText(E_NOINTERFACE), "OLE-Fehler 80004002");
}

// ---- the control under wine

// Runs the thread's messages until `done` holds or `ms` ran out.
bool pumpUntil(const std::function<bool()>& done, int ms = 15000) {
    // The deadline is fixed once, so time spent dispatching counts against `ms`.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is tested before any pumping, so one that already holds returns true at once.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        MSG msg;
        // The whole queue is drained each round, since the control runs on this thread's messages
        // and fires its events from them.
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

// Each test initialises OLE, makes a visible 640x480 parent and a WebBrowserHost in it. TearDown
// undoes this in reverse order.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // OLE must be up on this thread before create(). HostCreation below shows that create()
        // fails without it.
        ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
        parent = ::CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                   640, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
        const HRESULT hr = WebBrowserHost::create(parent, host);
        // On failure the HRESULT is printed in hex.
        ASSERT_EQ(hr, S_OK) << std::hex << hr;
    }
    void TearDown() override {
        // The host goes first, while its parent window and OLE still exist.
        host.reset();
        ::DestroyWindow(parent);
        ::OleUninitialize();
    }
    std::wstring location() {
        std::wstring url;
        EXPECT_EQ(host->LocationURL(url), S_OK);
        return url;
    }
    // Widens byte by byte, which is only right for ASCII. The addresses built here are ASCII.
    static std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

    HWND parent = nullptr;
    std::unique_ptr<WebBrowserHost> host;
};

TEST_F(HostTest, TheControlIsInPlaceInTheWindowAndFollowsItsSize) {
    const HWND control = host->controlWindow();
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(::IsChild(parent, control));
    EXPECT_TRUE(::IsWindowVisible(control));

    // setBounds takes left, top, right, bottom: {10, 40, 410, 340} should give a 400 x 300 control
    // at (10, 40) in the parent.
    ASSERT_EQ(host->setBounds({10, 40, 410, 340}), S_OK);
    RECT r;
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.right - r.left, 400);
    EXPECT_EQ(r.bottom - r.top, 300);
}

TEST_F(HostTest, NavigateSendsTheRequestAndReportsTheAddress) {
    HttpStub portal;
    // The body `<p>Login</p>\n` is 13 bytes, which matches Content-Length.
    portal.respond("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 13\r\n"
                   "Connection: close\r\n\r\n<p>Login</p>\n",
                   HttpStub::Then::Close);
    const std::string path = "/Login.aspx?SPK=de&userid=K10422&passcode=geheim";
    const std::wstring address = wide("http://" + portal.hostPort() + path);
    std::vector<std::pair<std::wstring, bool>> before;
    host->events().OnBeforeNavigate2 = [&](const std::wstring& url, bool topLevel, bool&) {
        before.emplace_back(url, topLevel);
    };
    // The navigation ends in a completion, or under wine (no HTML engine) in an error.
    bool ended = false;
    host->events().OnNavigateComplete2 = [&](const std::wstring&, bool topLevel) {
        // Only a top-level completion or error ends the wait. Events from frames leave `ended` as
        // it was.
        ended = ended || topLevel;
    };
    host->events().OnNavigateError = [&](const std::wstring&, bool topLevel, long) {
        ended = ended || topLevel;
    };

    ASSERT_EQ(host->Navigate(address), S_OK);
    // The first request arriving at the stub shows the control really went to the network.
    ASSERT_TRUE(pumpUntil([&] { return !portal.requests().empty(); }));
    const std::string request = portal.requests().front().raw;
    // The request line must carry the path and query string exactly as given.
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET " + path + " HTTP/1.1");
    // The Host header must include the stub's port.
    EXPECT_NE(request.find("\r\nHost: " + portal.hostPort() + "\r\n"), std::string::npos)
        << request;
    ASSERT_FALSE(before.empty());
    // The first BeforeNavigate2 carries the full address and is marked top level.
    EXPECT_EQ(before.front(), std::make_pair(address, true));
    // LocationURL reports the address already, before any completion or error.
    EXPECT_EQ(location(), address);
    EXPECT_TRUE(pumpUntil([&] { return ended; }));
}

TEST_F(HostTest, ANavigationCancelledBeforeItStartsSendsNothing) {
    HttpStub portal;
    bool asked = false;
    host->events().OnBeforeNavigate2 = [&](const std::wstring&, bool, bool& cancel) {
        asked = true;
        cancel = true;
    };
    ASSERT_EQ(host->Navigate(wide("http://" + portal.hostPort() + "/")), S_OK);
    // The handler has run once the flag is set, so the cancellation has been answered.
    ASSERT_TRUE(pumpUntil([&] { return asked; }));
    // Pump for another half second so that a late connection would still be seen. The result is
    // ignored, since the condition never holds.
    pumpUntil([] { return false; }, 500);
    EXPECT_EQ(portal.connections(), 0);
}

TEST_F(HostTest, NoHistoryIsAnError) {
    // With no history, GoBack fails, and its code maps to the generic text.
    const HRESULT back = host->GoBack();
    EXPECT_TRUE(FAILED(back));
    EXPECT_EQ(oleErrorText(back), "Unbekannter Fehler");
    EXPECT_TRUE(FAILED(host->GoForward()));
}

TEST_F(HostTest, TheSinkKnowsTheControlAsTopLevel) {
    std::vector<Completion> completed;
    host->events().OnNavigateComplete2 = [&](const std::wstring& url, bool topLevel) {
        completed.push_back({url, topLevel});
    };
    FakeWindow frame;
    // The host's own browser object as the event window is recognised as top level.
    EventArgs()
        .window(host->browser())
        .address(L"http://127.0.0.1/o")
        .invokeOn(&host->events(), DISPID_NAVIGATECOMPLETE2);
    EventArgs()
        .window(&frame)
        .address(L"http://127.0.0.1/f")
        .invokeOn(&host->events(), DISPID_NAVIGATECOMPLETE2);
    ASSERT_EQ(completed.size(), 2u);
    EXPECT_TRUE(completed[0].topLevel);
    EXPECT_FALSE(completed[1].topLevel);
}

TEST_F(HostTest, TeardownReleasesTheSiteAndTheSinkAndRemovesTheControlsWindow) {
    // Our own references on all three: once the host is gone, they must be the last ones.
    IOleClientSite* site = host->clientSite();
    site->AddRef();
    IDispatch* sink = &host->events();
    sink->AddRef();
    IWebBrowser2* browser = host->browser();
    browser->AddRef();
    const HWND control = host->controlWindow();
    ASSERT_NE(control, nullptr);
    // Destroying the host must release everything it held.
    host.reset();
    // The control's window is destroyed with the host; the parent it lived in stays.
    EXPECT_FALSE(::IsWindow(control));
    EXPECT_TRUE(::IsWindow(parent));
    // A result of 0 means the host dropped every reference it held on the sink.
    EXPECT_EQ(sink->Release(), 0u);
    EXPECT_EQ(site->Release(), 0u);
    EXPECT_EQ(browser->Release(), 0u); // the host kept none of the control's references
}

TEST(HostCreation, FailsCleanlyWithoutAWindowOrWithoutOle) {
    std::unique_ptr<WebBrowserHost> host;
    // A null parent is refused with E_INVALIDARG before anything is made, and `host` stays empty.
    EXPECT_EQ(WebBrowserHost::create(nullptr, host), E_INVALIDARG);
    EXPECT_FALSE(host);
    // Without OLE on this thread the control cannot be made; nothing is left behind.
    const HWND parent = ::CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                          100, nullptr, nullptr, nullptr, nullptr);
    // This test does not call OleInitialize, so create() must fail and leave `host` empty.
    EXPECT_TRUE(FAILED(WebBrowserHost::create(parent, host)));
    EXPECT_FALSE(host);
    ::DestroyWindow(parent);
}

} // namespace

namespace {

// The portal window's rule, as the host attaches it to the control's events: the portal is
// "localhost" here, so 127.0.0.1, the same server, counts as another host.
class RuleTest : public HostTest {
protected:
    // If HostTest::SetUp failed an ASSERT, `host` is null, hence the check before setting
    // openExternally.
    void SetUp() override {
        HostTest::SetUp();
        if (host)
            host->openExternally = [this](const std::wstring& url) { handedOn.push_back(url); };
    }
    // BeforeNavigate2 fired into the control's sink as the control fires it: true if cancelled.
    bool before(const wchar_t* url, bool topLevel = true) {
        FakeWindow frame;
        EventArgs args;
        // A top-level event uses the control's browser object as its window; otherwise the local
        // FakeWindow acts as a frame.
        args.window(topLevel ? host->browser() : static_cast<IDispatch*>(&frame))
            .address(url)
            .status(0)
            .bstr(L"")
            .empty()
            .bstr(L"")
            .flag();
        // The arguments here are the window, the address, flags 0, empty target frame, empty post
        // data, empty headers and the cancel flag.
        args.invokeOn(&host->events(), DISPID_BEFORENAVIGATE2);
        return args.cancel == VARIANT_TRUE;
    }
    bool newWindow(const wchar_t* url, bool clicked) {
        EventArgs args;
        // 0x2 marks the new window as started by a click.
        args.empty().flag().status(clicked ? 0x2 : 0).bstr(L"").bstr(url);
        args.invokeOn(&host->events(), DISPID_NEWWINDOW3);
        return args.cancel == VARIANT_TRUE;
    }

    // `portal` is declared before the two ScopedEnv members, so it exists when their initialisers
    // call port().
    HttpStub portal;
    // Both portal host variables are set to localhost with the stub's port.
    corvana::test::ScopedEnv portalInt{"CORVANA_PORTAL_HOST_INT", "localhost:" + port()};
    corvana::test::ScopedEnv portalDe{"CORVANA_PORTAL_HOST_DE", "localhost:" + port()};
    std::vector<std::wstring> handedOn;

private:
    std::string port() const { return portal.hostPort().substr(portal.hostPort().find(':') + 1); }
};

TEST_F(RuleTest, BeforeNavigate2CancelsFilesSharesAndProtocolsAndHandsForeignHostsOn) {
    // Only the host is compared, not the port: localhost:1 is allowed although the stub listens
    // elsewhere.
    EXPECT_FALSE(before(L"http://localhost:1/Login.aspx"));
    // Host names are matched case-insensitively.
    EXPECT_FALSE(before(L"https://LOCALHOST/x"));
    // File addresses, UNC paths and unknown protocols are cancelled. None of them is handed on, as
    // the check below shows.
    EXPECT_TRUE(before(L"file:///C:/windows/win.ini"));
    EXPECT_TRUE(before(L"file://attacker/share/x.html"));
    EXPECT_TRUE(before(L"\\\\attacker\\share\\x.html"));
    EXPECT_TRUE(before(L"search-ms:query=x"));
    EXPECT_TRUE(before(L"\\\\attacker\\share\\frame.html", false));
    EXPECT_EQ(handedOn, std::vector<std::wstring>{});

    // A top-level address on another host is cancelled and handed to openExternally instead.
    EXPECT_TRUE(before(L"http://shop.example/offer"));
    EXPECT_EQ(handedOn, std::vector<std::wstring>{L"http://shop.example/offer"});
    // A frame of another host loads where it is.
    EXPECT_FALSE(before(L"http://maps.example/embed", false));
    EXPECT_EQ(handedOn.size(), 1u);
}

TEST_F(RuleTest, ANewWindowWithoutAClickIsRefused) {
    // Without a click, every new window is refused and handed on nowhere, whether or not it is on
    // the portal's host.
    EXPECT_TRUE(newWindow(L"http://shop.example/popup", false));
    EXPECT_TRUE(newWindow(L"http://localhost:1/popup", false));
    EXPECT_EQ(handedOn, std::vector<std::wstring>{});
    std::wstring shown;
    host->LocationURL(shown);
    EXPECT_EQ(shown, L""); // nothing was navigated

    // A clicked new window on another host is refused in the control but handed on.
    EXPECT_TRUE(newWindow(L"http://shop.example/clicked", true));
    EXPECT_EQ(handedOn, std::vector<std::wstring>{L"http://shop.example/clicked"});
    // A clicked file address is refused and not handed on.
    EXPECT_TRUE(newWindow(L"file:///C:/clicked", true));
    EXPECT_EQ(handedOn.size(), 1u);
}

// The control's own BeforeNavigate2, not ours: the address of another host never reaches the
// network from the control, the user's browser gets it.
TEST_F(RuleTest, TheControlsOwnNavigationToAnotherHostSendsNothing) {
    const std::wstring foreign = wide("http://" + portal.hostPort() + "/offer");
    // Navigate reports S_OK although the rule then cancels the navigation.
    ASSERT_EQ(host->Navigate(foreign), S_OK);
    ASSERT_TRUE(pumpUntil([&] { return !handedOn.empty(); }));
    EXPECT_EQ(handedOn, std::vector<std::wstring>{foreign});
    // Pump for another half second so that any connection made after the hand-over would be
    // counted.
    pumpUntil([] { return false; }, 500);
    EXPECT_EQ(portal.connections(), 0);
}

// The login address is kept out of the history and the disk cache; the request is the same.
TEST_F(HostTest, NavigatingWithoutHistoryAndCacheSendsTheSameRequest) {
    std::vector<std::string> sent;
    // The first round uses no flags, the second navNoHistory together with navNoWriteToCache.
    for (const long flags : {0L, static_cast<long>(navNoHistory | navNoWriteToCache)}) {
        // Each round gets its own stub, and so its own port.
        HttpStub portal;
        portal.respond("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
                       HttpStub::Then::Close);
        // No BeforeNavigate2 handler is set, so nothing cancels the navigation.
        host->events().OnBeforeNavigate2 = nullptr;
        const std::string path = "/Login.aspx?SPK=de&userid=K10422&passcode=geheim";
        ASSERT_EQ(host->Navigate(wide("http://" + portal.hostPort() + path), flags), S_OK);
        ASSERT_TRUE(pumpUntil([&] { return !portal.requests().empty(); }));
        std::string raw = portal.requests().front().raw;
        const std::string host = "Host: " + portal.hostPort();
        // Put the same Host text in both requests so that only the rest of them is compared.
        raw.replace(raw.find(host), host.size(), "Host: portal"); // the stubs' ports differ
        sent.push_back(raw);
    }
    EXPECT_EQ(sent[0], sent[1]);
}

} // namespace

namespace {

// Written where the control reads them for this program, in HKEY_CURRENT_USER (a scratch key
// stands in for it here).
TEST(FeatureControls, AreWrittenForTheProgramUnderTheUsersKey) {
    HKEY scratch = nullptr;
    // The process ID in the name keeps concurrent runs from sharing the key.
    const std::wstring path =
        L"Software\\corvana-test-features-" + std::to_wstring(::GetCurrentProcessId());
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &scratch, nullptr),
              ERROR_SUCCESS);
    // From here on, this process's HKEY_CURRENT_USER points at the scratch key, so
    // setFeatureControls writes under it.
    ASSERT_EQ(::RegOverridePredefKey(HKEY_CURRENT_USER, scratch), ERROR_SUCCESS);
    const LONG written = setFeatureControls(L"pcorvanabrowser.exe");
    std::vector<std::pair<std::wstring, DWORD>> read;
    for (const wchar_t* name : {L"FEATURE_BROWSER_EMULATION", L"FEATURE_LOCALMACHINE_LOCKDOWN",
                                L"FEATURE_WEBOC_POPUPMANAGEMENT", L"FEATURE_RESTRICT_FILEDOWNLOAD",
                                L"FEATURE_ZONE_ELEVATION"}) {
        // A value that is missing or not a DWORD is skipped, which leaves it out of `read` and
        // fails the comparison below.
        DWORD value = 0, size = sizeof value, type = 0;
        const std::wstring key =
            L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\" + std::wstring(name);
        if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"pcorvanabrowser.exe", RRF_RT_REG_DWORD,
                           &type, &value, &size) == ERROR_SUCCESS)
            read.emplace_back(name, value);
    }
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    ::RegCloseKey(scratch);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
    // The results are checked only after the override is undone and the scratch key is deleted.
    EXPECT_EQ(written, ERROR_SUCCESS);
    EXPECT_EQ(read,
              (std::vector<std::pair<std::wstring, DWORD>>{{L"FEATURE_BROWSER_EMULATION", 11001},
                                                           {L"FEATURE_LOCALMACHINE_LOCKDOWN", 1},
                                                           {L"FEATURE_WEBOC_POPUPMANAGEMENT", 1},
                                                           {L"FEATURE_RESTRICT_FILEDOWNLOAD", 1},
                                                           {L"FEATURE_ZONE_ELEVATION", 1}}));
}

// What the control asks its site before it shows its context menu or a script error dialog.
TEST_F(HostTest, TheSiteSuppressesTheContextMenuAndScriptErrorDialogs) {
    IDocHostUIHandler* ui = nullptr;
    ASSERT_EQ(
        host->clientSite()->QueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void**>(&ui)),
        S_OK);
    POINT at{10, 10};
    // S_OK tells the control that its host has shown the menu, so the control shows none itself.
    EXPECT_EQ(ui->ShowContextMenu(0, &at, nullptr, nullptr), S_OK); // S_OK: the host showed it
    // `external` starts as a non-null value, so that GetExternal can be seen to write null.
    IDispatch* external = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(ui->GetExternal(&external), S_FALSE);
    EXPECT_EQ(external, nullptr);
    ui->Release();

    IOleCommandTarget* commands = nullptr;
    ASSERT_EQ(host->clientSite()->QueryInterface(IID_IOleCommandTarget,
                                                 reinterpret_cast<void**>(&commands)),
              S_OK);
    // This is the command group the control uses for the script-error query below.
    const GUID docHost = {
        0xf38bc242, 0xb950, 0x11d1, {0x89, 0x18, 0x00, 0xc0, 0x4f, 0xc2, 0xc8, 0x36}};
    VARIANT goOn;
    ::VariantInit(&goOn);
    // Answering TRUE in goOn tells the control to keep running the page's scripts instead of
    // showing its dialog.
    EXPECT_EQ(commands->Exec(&docHost, OLECMDID_SHOWSCRIPTERROR, 0, nullptr, &goOn), S_OK);
    EXPECT_EQ(V_VT(&goOn), VT_BOOL);
    EXPECT_EQ(V_BOOL(&goOn), VARIANT_TRUE);
    // A command outside any group is refused as an unknown group.
    EXPECT_EQ(commands->Exec(nullptr, OLECMDID_PRINT, 0, nullptr, nullptr),
              OLECMDERR_E_UNKNOWNGROUP);
    commands->Release();
}

} // namespace
