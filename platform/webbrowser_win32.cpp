#include "platform/webbrowser_win32.h"

#include <docobj.h>
#include <exdispid.h>
#include <mshtmhst.h>
#include <ocidl.h>
#include <oleidl.h>
#include <shellapi.h>

#include <cstdio>

#include "platform/win32util.h"
#include "util/navigationrule.h"

namespace corvana::platform {

std::string oleErrorText(HRESULT hr) {
    // What the error display of the control's users has always shown for these.
    if (hr == E_FAIL)
        return "Unbekannter Fehler";
    char text[32];
    std::snprintf(text, sizeof text, "OLE-Fehler %08lX", static_cast<unsigned long>(hr));
    return text;
}

namespace {

// The argument at `index` in the event's own order (DISPPARAMS holds them last first), with
// by-reference variants followed to what they hold; null when the count is not `count`.
const VARIANT* eventArg(const DISPPARAMS* params, UINT index, UINT count) {
    if (!params || params->cArgs != count || !params->rgvarg)
        return nullptr;
    const VARIANT* v = &params->rgvarg[count - 1 - index];
    while (v && V_VT(v) == (VT_BYREF | VT_VARIANT))
        v = V_VARIANTREF(v);
    return v;
}

std::wstring text(const VARIANT* v) {
    BSTR s = nullptr;
    if (v && V_VT(v) == VT_BSTR)
        s = V_BSTR(v);
    else if (v && V_VT(v) == (VT_BYREF | VT_BSTR) && V_BSTRREF(v))
        s = *V_BSTRREF(v);
    return s ? std::wstring(s, ::SysStringLen(s)) : std::wstring();
}

long number(const VARIANT* v) {
    if (v && V_VT(v) == VT_I4)
        return V_I4(v);
    if (v && V_VT(v) == (VT_BYREF | VT_I4) && V_I4REF(v))
        return *V_I4REF(v);
    return 0;
}

void setCancel(const VARIANT* v) {
    if (v && V_VT(v) == (VT_BYREF | VT_BOOL) && V_BOOLREF(v))
        *V_BOOLREF(v) = VARIANT_TRUE;
}

// The COM identity of `unknown` (its IUnknown), without a reference; null when it has none.
IUnknown* identityOf(IUnknown* unknown) {
    IUnknown* identity = nullptr;
    if (!unknown ||
        FAILED(unknown->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))))
        return nullptr;
    identity->Release(); // the object lives on through the reference the caller holds
    return identity;
}

} // namespace

// ---- the event sink

BrowserEventSink* BrowserEventSink::create() {
    return new BrowserEventSink();
}

void BrowserEventSink::setTopLevel(IUnknown* identity) {
    topLevel_ = identityOf(identity);
}

void BrowserEventSink::detach() {
    OnNavigateComplete2 = nullptr;
    OnBeforeNavigate2 = nullptr;
    OnNavigateError = nullptr;
    OnNewWindow = nullptr;
    topLevel_ = nullptr;
}

HRESULT BrowserEventSink::QueryInterface(REFIID riid, void** out) {
    if (!out)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID_DWebBrowserEvents2) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG BrowserEventSink::AddRef() {
    return static_cast<ULONG>(::InterlockedIncrement(&refs_));
}

ULONG BrowserEventSink::Release() {
    const LONG left = ::InterlockedDecrement(&refs_);
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

HRESULT BrowserEventSink::GetTypeInfoCount(UINT* count) {
    if (count)
        *count = 0;
    return S_OK;
}

HRESULT BrowserEventSink::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

HRESULT BrowserEventSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

bool BrowserEventSink::isTopLevel(const VARIANT& window) const {
    IUnknown* unknown = nullptr;
    if (V_VT(&window) == VT_DISPATCH)
        unknown = V_DISPATCH(&window);
    else if (V_VT(&window) == VT_UNKNOWN)
        unknown = V_UNKNOWN(&window);
    return topLevel_ && unknown && identityOf(unknown) == topLevel_;
}

HRESULT BrowserEventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                 EXCEPINFO*, UINT*) {
    // A handler may run a modal loop, drop its own host's handlers or let the last other
    // reference go: the sink stays until the event is through, and calls a copy.
    AddRef();
    try {
        switch (id) {
        case DISPID_BEFORENAVIGATE2: // pDisp, URL, Flags, TargetFrameName, PostData, Headers,
                                     // Cancel
            if (auto handler = OnBeforeNavigate2; handler && eventArg(params, 0, 7)) {
                bool cancel = false;
                handler(text(eventArg(params, 1, 7)), isTopLevel(*eventArg(params, 0, 7)), cancel);
                if (cancel)
                    setCancel(eventArg(params, 6, 7));
            }
            break;
        case DISPID_NAVIGATECOMPLETE2: // pDisp, URL
            if (auto handler = OnNavigateComplete2; handler && eventArg(params, 0, 2))
                handler(text(eventArg(params, 1, 2)), isTopLevel(*eventArg(params, 0, 2)));
            break;
        case DISPID_NAVIGATEERROR: // pDisp, URL, Frame, StatusCode, Cancel
            if (auto handler = OnNavigateError; handler && eventArg(params, 0, 5))
                handler(text(eventArg(params, 1, 5)), isTopLevel(*eventArg(params, 0, 5)),
                        number(eventArg(params, 3, 5)));
            break;
        case DISPID_NEWWINDOW2: // ppDisp, Cancel: the older event, raised first; no window
            if (eventArg(params, 0, 2))
                setCancel(eventArg(params, 1, 2));
            break;
        case DISPID_NEWWINDOW3: // ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl
            if (eventArg(params, 0, 5)) {
                setCancel(eventArg(params, 1, 5));
                const long kUserInitiated = 0x2; // NWMF_USERINITIATED
                if (auto handler = OnNewWindow)
                    handler(text(eventArg(params, 4, 5)),
                            (number(eventArg(params, 2, 5)) & kUserInitiated) != 0);
            }
            break;
        default:
            break;
        }
    } catch (...) {
        // Nothing may unwind into the control; the handlers report their own errors.
    }
    Release();
    return S_OK;
}

// ---- the client site, which is also the in-place site and the frame

// COM objects go through Release(), never through a base pointer's delete.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class WebBrowserHost::Site final : public IOleClientSite,
                                   public IOleInPlaceSite,
                                   public IOleInPlaceFrame,
                                   public IDocHostUIHandler,
                                   public IOleCommandTarget {
public:
    explicit Site(HWND parent) : parent_(parent) { ::GetClientRect(parent, &bounds_); }

    RECT bounds_{};

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IOleClientSite)
            *out = static_cast<IOleClientSite*>(this);
        else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite)
            *out = static_cast<IOleInPlaceSite*>(this);
        else if (riid == IID_IOleInPlaceUIWindow || riid == IID_IOleInPlaceFrame)
            *out = static_cast<IOleInPlaceFrame*>(this);
        else if (riid == IID_IDocHostUIHandler)
            *out = static_cast<IDocHostUIHandler*>(this);
        else if (riid == IID_IOleCommandTarget)
            *out = static_cast<IOleCommandTarget*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return static_cast<ULONG>(::InterlockedIncrement(&refs_));
    }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = ::InterlockedDecrement(&refs_);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    // IOleClientSite
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** out) override {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** out) override {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (shared by the in-place site and the frame)
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* out) override {
        if (!out)
            return E_POINTER;
        *out = parent_;
        return parent_ ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return parent_ ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc,
                                               LPRECT pos, LPRECT clip,
                                               LPOLEINPLACEFRAMEINFO info) override {
        if (!frame || !doc || !pos || !clip || !info)
            return E_POINTER;
        *frame = static_cast<IOleInPlaceFrame*>(this);
        AddRef();
        *doc = nullptr;
        *pos = bounds_;
        *clip = bounds_;
        info->cb = sizeof *info;
        info->fMDIApp = FALSE;
        info->hwndFrame = parent_ ? ::GetAncestor(parent_, GA_ROOT) : nullptr;
        info->haccel = nullptr;
        info->cAccelEntries = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return S_OK; }
    // The control's size is the window's to decide; setBounds passes it on.
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleInPlaceUIWindow / IOleInPlaceFrame: no menus, toolbars or status bar of the control's.
    HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override {
        return INPLACE_E_NOTOOLSPACE;
    }
    HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
    // Shared with IDocHostUIHandler.
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    // IDocHostUIHandler: the control's own menu stays shut (it offers "View source", "Save
    // target as", "Properties"); everything else as the control does it by itself.
    HRESULT STDMETHODCALLTYPE ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override {
        return S_OK; // shown by us: that is, not at all
    }
    HRESULT STDMETHODCALLTYPE GetHostInfo(DOCHOSTUIINFO*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*,
                                     IOleInPlaceFrame*, IOleInPlaceUIWindow*) override {
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE HideUI() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE UpdateUI() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, const GUID*, DWORD) override {
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE GetOptionKeyPath(LPOLESTR* key, DWORD) override {
        if (key)
            *key = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget*, IDropTarget** out) override {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetExternal(IDispatch** out) override {
        if (out)
            *out = nullptr;
        return S_FALSE; // window.external is nothing of ours
    }
    HRESULT STDMETHODCALLTYPE TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override {
        if (out)
            *out = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE FilterDataObject(IDataObject*, IDataObject** out) override {
        if (out)
            *out = nullptr;
        return S_FALSE;
    }

    // IOleCommandTarget: a script error on a page goes unseen by the user (the control would
    // ask whether to go on, in a dialog of its own), and the page's scripts go on.
    HRESULT STDMETHODCALLTYPE QueryStatus(const GUID*, ULONG, OLECMD*, OLECMDTEXT*) override {
        return OLECMDERR_E_UNKNOWNGROUP;
    }
    HRESULT STDMETHODCALLTYPE Exec(const GUID* group, DWORD id, DWORD, VARIANT*,
                                   VARIANT* out) override {
        // CGID_DocHostCommandHandler, which mingw's headers declare but do not define.
        static const GUID kDocHostCommandHandler = {
            0xf38bc242, 0xb950, 0x11d1, {0x89, 0x18, 0x00, 0xc0, 0x4f, 0xc2, 0xc8, 0x36}};
        if (!group || *group != kDocHostCommandHandler)
            return OLECMDERR_E_UNKNOWNGROUP;
        if (id != OLECMDID_SHOWSCRIPTERROR)
            return OLECMDERR_E_NOTSUPPORTED;
        if (out) {
            ::VariantClear(out);
            V_VT(out) = VT_BOOL;
            V_BOOL(out) = VARIANT_TRUE; // go on running the page's scripts
        }
        return S_OK;
    }

    // After teardown the control may still hold on to the site for a while: it then gets
    // no window to place itself in.
    void detach() { parent_ = nullptr; }

private:
    ~Site() = default;
    LONG refs_ = 1;
    HWND parent_;
};
#pragma GCC diagnostic pop

// ---- the feature controls

namespace {

std::wstring programFileName() {
    wchar_t path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return {};
    const std::wstring full(path, n);
    const size_t sep = full.find_last_of(L"\\/");
    return sep == std::wstring::npos ? full : full.substr(sep + 1);
}

} // namespace

const std::vector<FeatureControl>& featureControls() {
    static const std::vector<FeatureControl> controls = {
        {L"FEATURE_BROWSER_EMULATION", 11001}, // IE11's document mode and script engine
        {L"FEATURE_LOCALMACHINE_LOCKDOWN", 1}, // no script from the local machine zone
        {L"FEATURE_WEBOC_POPUPMANAGEMENT", 1}, // IE's pop-up blocker in the control
        {L"FEATURE_RESTRICT_FILEDOWNLOAD", 1}, // no download a page starts by itself
        {L"FEATURE_ZONE_ELEVATION", 1},        // no page moves into a more trusted zone
    };
    return controls;
}

LONG setFeatureControls(const std::wstring& program) {
    const std::wstring name = program.empty() ? programFileName() : program;
    if (name.empty())
        return ERROR_FILE_NOT_FOUND;
    const std::wstring base = L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\";
    for (const auto& control : featureControls()) {
        HKEY key = nullptr;
        LONG rc = ::RegCreateKeyExW(HKEY_CURRENT_USER, (base + control.name).c_str(), 0, nullptr, 0,
                                    KEY_SET_VALUE, nullptr, &key, nullptr);
        if (rc != ERROR_SUCCESS)
            return rc;
        const DWORD value = control.value;
        rc = ::RegSetValueExW(key, name.c_str(), 0, REG_DWORD,
                              reinterpret_cast<const BYTE*>(&value), sizeof value);
        ::RegCloseKey(key);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    return ERROR_SUCCESS;
}

// ---- the host

HRESULT WebBrowserHost::create(HWND parent, std::unique_ptr<WebBrowserHost>& out) {
    out.reset();
    if (!parent || !::IsWindow(parent))
        return E_INVALIDARG;
    // Read by the control once per process, when it first loads: set before it is made. A
    // failure leaves the control's defaults, which still show the portal.
    static const LONG features = setFeatureControls();
    (void)features;
    std::unique_ptr<WebBrowserHost> host(
        new WebBrowserHost(parent, new Site(parent), BrowserEventSink::create()));
    const HRESULT hr = host->start();
    if (FAILED(hr))
        return hr; // the destructor releases what start() made
    out = std::move(host);
    return S_OK;
}

WebBrowserHost::WebBrowserHost(HWND parent, Site* site, BrowserEventSink* sink)
    : parent_(parent), site_(site), sink_(sink) {
    openExternally = [](const std::wstring& url) {
        ::ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    };
    // Decided before any request leaves: a UNC target would hand the user's network password
    // hash to whoever names it.
    sink_->OnBeforeNavigate2 = [this](const std::wstring& url, bool topLevel, bool& cancel) {
        cancel = !stays(url, topLevel ? NavigationKind::TopLevel : NavigationKind::Frame, false);
    };
    // The portal's "new window" links stay in this control, where its navigations are seen;
    // only those the user started, and a foreign host goes to the user's browser.
    sink_->OnNewWindow = [this](const std::wstring& url, bool userStarted) {
        if (stays(url, NavigationKind::NewWindow, userStarted))
            Navigate(url);
    };
}

bool WebBrowserHost::stays(const std::wstring& url, NavigationKind kind, bool userStarted) {
    switch (judgeNavigation({utf8Path(url), kind, userStarted})) {
    case NavigationVerdict::Stay:
        return true;
    case NavigationVerdict::OpenInDefaultBrowser:
        if (openExternally)
            openExternally(url);
        return false;
    case NavigationVerdict::Cancel:
        return false;
    }
    return false;
}

WebBrowserHost::~WebBrowserHost() {
    stop();
    site_->detach();
    site_->Release();
    sink_->Release();
}

HRESULT WebBrowserHost::start() {
    HRESULT hr = ::CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                    reinterpret_cast<void**>(&object_));
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = object_->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser_))))
        return hr;
    // The events first: nothing the control does from here on goes unseen.
    IConnectionPointContainer* points = nullptr;
    hr = browser_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points));
    if (FAILED(hr))
        return hr;
    hr = points->FindConnectionPoint(DIID_DWebBrowserEvents2, &events_);
    points->Release();
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = events_->Advise(sink_, &cookie_)))
        return hr;
    sink_->setTopLevel(browser_);

    if (FAILED(hr = object_->SetClientSite(site_)))
        return hr;
    RECT bounds = site_->bounds_;
    if (FAILED(hr = object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_, 0, parent_, &bounds)))
        return hr;
    return setBounds(bounds);
}

void WebBrowserHost::stop() {
    sink_->detach();
    if (browser_)
        browser_->Stop();
    if (events_) {
        if (cookie_)
            events_->Unadvise(cookie_);
        cookie_ = 0;
        events_->Release();
        events_ = nullptr;
    }
    if (object_) {
        IOleInPlaceObject* inPlace = nullptr;
        if (SUCCEEDED(object_->QueryInterface(IID_IOleInPlaceObject,
                                              reinterpret_cast<void**>(&inPlace)))) {
            inPlace->InPlaceDeactivate();
            inPlace->Release();
        }
        object_->Close(OLECLOSE_NOSAVE);
        object_->SetClientSite(nullptr);
    }
    if (browser_) {
        browser_->Release();
        browser_ = nullptr;
    }
    if (object_) {
        object_->Release();
        object_ = nullptr;
    }
}

HRESULT WebBrowserHost::Navigate(const std::wstring& url, long flags) {
    BSTR address = ::SysAllocStringLen(url.data(), static_cast<UINT>(url.size()));
    if (!address)
        return E_OUTOFMEMORY;
    // Target frame, post data and headers: all empty.
    VARIANT empty;
    ::VariantInit(&empty);
    VARIANT navFlags;
    ::VariantInit(&navFlags);
    if (flags != 0) {
        V_VT(&navFlags) = VT_I4;
        V_I4(&navFlags) = flags;
    }
    const HRESULT hr = browser_->Navigate(address, &navFlags, &empty, &empty, &empty);
    ::SysFreeString(address);
    return hr;
}

HRESULT WebBrowserHost::GoBack() {
    return browser_->GoBack();
}

HRESULT WebBrowserHost::GoForward() {
    return browser_->GoForward();
}

HRESULT WebBrowserHost::Refresh() {
    return browser_->Refresh();
}

HRESULT WebBrowserHost::ExecWB(int cmdID, int cmdexecopt) {
    return browser_->ExecWB(static_cast<OLECMDID>(cmdID), static_cast<OLECMDEXECOPT>(cmdexecopt),
                            nullptr, nullptr);
}

HRESULT WebBrowserHost::LocationURL(std::wstring& url) const {
    url.clear();
    BSTR address = nullptr;
    const HRESULT hr = browser_->get_LocationURL(&address);
    if (SUCCEEDED(hr) && address)
        url.assign(address, ::SysStringLen(address));
    ::SysFreeString(address);
    return hr;
}

HRESULT WebBrowserHost::setBounds(const RECT& bounds) {
    site_->bounds_ = bounds;
    IOleInPlaceObject* inPlace = nullptr;
    HRESULT hr = object_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace));
    if (FAILED(hr))
        return hr;
    hr = inPlace->SetObjectRects(&bounds, &bounds);
    inPlace->Release();
    return hr;
}

HWND WebBrowserHost::controlWindow() const {
    IOleInPlaceObject* inPlace = nullptr;
    HWND window = nullptr;
    if (SUCCEEDED(
            object_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
        if (FAILED(inPlace->GetWindow(&window)))
            window = nullptr;
        inPlace->Release();
    }
    return window;
}

bool WebBrowserHost::translateAccelerator(MSG* msg) {
    IOleInPlaceActiveObject* active = nullptr;
    if (!msg || FAILED(object_->QueryInterface(IID_IOleInPlaceActiveObject,
                                               reinterpret_cast<void**>(&active))))
        return false;
    const bool taken = active->TranslateAccelerator(msg) == S_OK;
    active->Release();
    return taken;
}

IOleClientSite* WebBrowserHost::clientSite() const {
    return site_;
}

} // namespace corvana::platform
