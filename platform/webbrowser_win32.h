#pragma once
// The platform's WebBrowser control (IWebBrowser2), hosted in a window of ours by a small OLE
// container: a client site that is also the in-place site and frame, and an event sink on
// DWebBrowserEvents2. No toolkit: the Qt browser wrapper hands in its native window handle.
//
//   std::unique_ptr<WebBrowserHost> host;
//   if (HRESULT hr = WebBrowserHost::create(hwnd, host); FAILED(hr)) ...;
//   host->events().OnNavigateComplete2 = [](const std::wstring& url, bool topLevel) { ... };
//   host->setBounds({0, 0, w, h});
//   if (HRESULT hr = host->Navigate(L"http://..."); FAILED(hr))
//       throw EBrowserError(oleErrorText(hr));
//
// OLE is the caller's: OleInitialize must have run on this thread (Qt's Windows plugin does
// so on the GUI thread), and the host lives and is destroyed on that thread, before its parent
// window. Every operation returns the control's HRESULT; events arrive on this thread, from
// the message loop. A callback must not destroy the host; exceptions it lets out are dropped
// at the COM boundary.

#include <windows.h>

#include <exdisp.h>
#include <ole2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "util/navigationrule.h"

namespace corvana::platform {

// The text a failed HRESULT shows in the error display ("Unbekannter Fehler" for E_FAIL,
// the control's answer to GoBack/GoForward with no page in that direction).
std::string oleErrorText(HRESULT hr);

// The control's feature controls for this program, under HKEY_CURRENT_USER (no administrator
// needed), as the control reads them when it first loads in a process: IE11's document mode,
// local machine lockdown, pop-up management, downloads only on the user's request, no zone
// elevation. create() sets them once per process.
struct FeatureControl {
    const wchar_t* name; // the key under ...\Internet Explorer\Main\FeatureControl
    unsigned long value;
};
const std::vector<FeatureControl>& featureControls();
// Writes them for `program` (a file name; empty: this program's). The registry's error code.
LONG setFeatureControls(const std::wstring& program = {});

// The control's events, as the host hands them on. The sink holds no reference to the control:
// `topLevel` compares the event's window with the identity it was given (none: never top).
// COM objects go through Release(), never through a base pointer's delete.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class BrowserEventSink final : public IDispatch {
public:
    std::function<void(const std::wstring& url, bool topLevel)> OnNavigateComplete2;
    // Setting `cancel` stops the navigation before any request leaves.
    std::function<void(const std::wstring& url, bool topLevel, bool& cancel)> OnBeforeNavigate2;
    // A failed navigation; `status` is the HRESULT or HTTP status the control reports.
    std::function<void(const std::wstring& url, bool topLevel, long status)> OnNavigateError;
    // A page asks for a new window. The sink always cancels it (a window outside the host
    // would never report its navigations); the handler may load the address here instead.
    // `userStarted`: the control says a click of the user's asked for it, not a script.
    std::function<void(const std::wstring& url, bool userStarted)> OnNewWindow;

    // A new sink with one reference, the caller's.
    static BrowserEventSink* create();
    // The top-level browser's identity (its IUnknown); the caller keeps it alive while set.
    void setTopLevel(IUnknown* identity);
    // Drops the callbacks and the identity: events that still arrive are ignored.
    void detach();

    // IUnknown / IDispatch: the events are dispatched by DISPID through Invoke.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO*, UINT*) override;

private:
    BrowserEventSink() = default;
    ~BrowserEventSink() = default;
    bool isTopLevel(const VARIANT& window) const;

    LONG refs_ = 1;
    IUnknown* topLevel_ = nullptr;
};
#pragma GCC diagnostic pop

class WebBrowserHost {
public:
    // Creates the control as a child of `parent`, in place and visible, filling `parent`'s
    // client area until setBounds says otherwise. On failure `out` stays empty and every
    // object made so far is released again.
    static HRESULT create(HWND parent, std::unique_ptr<WebBrowserHost>& out);
    // Tears the control down (its window included); `parent` must still exist.
    ~WebBrowserHost();
    WebBrowserHost(const WebBrowserHost&) = delete;
    WebBrowserHost& operator=(const WebBrowserHost&) = delete;

    // `flags`: the control's BrowserNavConstants (navNoHistory, navNoWriteToCache ...).
    HRESULT Navigate(const std::wstring& url, long flags = 0);
    HRESULT GoBack();
    HRESULT GoForward();
    HRESULT Refresh();
    HRESULT ExecWB(int cmdID, int cmdexecopt);
    HRESULT LocationURL(std::wstring& url) const;

    // The control's rectangle in `parent`'s client coordinates.
    HRESULT setBounds(const RECT& bounds);
    // The control's own window (a child of `parent`), null when it has none.
    HWND controlWindow() const;
    // Lets the control handle its keys (Tab, accelerators) first: true when it took `msg`.
    bool translateAccelerator(MSG* msg);

    // The control's events (NavigateComplete2, BeforeNavigate2, ...), to attach handlers to.
    // The host attaches its own to BeforeNavigate2 and new windows: the portal window's rule
    // (util/navigationrule.h), which cancels what may not load and hands a foreign host to
    // the user's default browser. Replacing them takes the rule away (tests of the mechanics).
    BrowserEventSink& events() { return *sink_; }

    // How an address goes to the user's default browser (the shell's "open"); a test puts an
    // observer here.
    std::function<void(const std::wstring& url)> openExternally;

    // For tests: the client site the control holds, and the control itself.
    IOleClientSite* clientSite() const;
    IWebBrowser2* browser() const { return browser_; }

private:
    class Site;
    WebBrowserHost(HWND parent, Site* site, BrowserEventSink* sink);
    HRESULT start();
    void stop();
    // The portal's rule for `url`: true to let it load here; a foreign host is handed to the
    // user's browser.
    bool stays(const std::wstring& url, NavigationKind kind, bool userStarted);

    HWND parent_;
    Site* site_;
    BrowserEventSink* sink_;
    IOleObject* object_ = nullptr;
    IWebBrowser2* browser_ = nullptr;
    IConnectionPoint* events_ = nullptr;
    DWORD cookie_ = 0;
};

} // namespace corvana::platform
