#pragma once
// The WebBrowser control's events as the control raises them, for tests that invoke an event
// sink directly: wine's control never completes a navigation, so NavigateComplete2 is
// delivered this way.
//
//   EventArgs().window(host->browser()).address(L"http://...").invokeOn(&host->events(),
//                                                                   DISPID_NAVIGATECOMPLETE2);

#include <windows.h>

#include <oaidl.h>
#include <oleidl.h>

#include <functional>
#include <vector>

namespace corvana::test {

// A window object whose IDispatch is not its IUnknown, as in the control: the top-level test
// must compare identities, not the pointers the event hands over. Counted, never deleted: it
// lives on the test's stack.
// COM objects go through Release(), never through a base pointer's delete.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class FakeWindow final : public IOleWindow, public IDispatch {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IOleWindow)
            *out = static_cast<IOleWindow*>(this);
        else if (riid == IID_IDispatch)
            *out = static_cast<IDispatch*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetWindow(HWND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }
    ULONG refs = 1;
};
#pragma GCC diagnostic pop

// An event's arguments as the control builds them: in the event's order here, last first in
// DISPPARAMS; addresses as a by-reference variant holding a BSTR, flags as a by-reference bool.
class EventArgs {
public:
    EventArgs& window(IDispatch* d) {
        return add([&](VARIANT& v) {
            V_VT(&v) = VT_DISPATCH, V_DISPATCH(&v) = d;
            if (d)
                d->AddRef(); // the variant's own reference, as the control's are
        });
    }
    EventArgs& address(const wchar_t* text) {
        inner_.emplace_back();
        VARIANT& held = inner_.back();
        V_VT(&held) = VT_BSTR;
        V_BSTR(&held) = ::SysAllocString(text);
        return add([&](VARIANT& v) { V_VT(&v) = VT_BYREF | VT_VARIANT, V_VARIANTREF(&v) = &held; });
    }
    EventArgs& bstr(const wchar_t* text) {
        return add([&](VARIANT& v) { V_VT(&v) = VT_BSTR, V_BSTR(&v) = ::SysAllocString(text); });
    }
    EventArgs& status(long code) {
        inner_.emplace_back();
        VARIANT& held = inner_.back();
        V_VT(&held) = VT_I4;
        V_I4(&held) = code;
        return add([&](VARIANT& v) { V_VT(&v) = VT_BYREF | VT_VARIANT, V_VARIANTREF(&v) = &held; });
    }
    EventArgs& flag() {
        return add([&](VARIANT& v) { V_VT(&v) = VT_BYREF | VT_BOOL, V_BOOLREF(&v) = &cancel; });
    }
    EventArgs& empty() {
        return add([](VARIANT&) {});
    }
    ~EventArgs() {
        for (auto& v : args_)
            ::VariantClear(&v);
        for (auto& v : inner_)
            ::VariantClear(&v);
    }
    HRESULT invokeOn(IDispatch* sink, DISPID id) {
        std::vector<VARIANT> reversed(args_.rbegin(), args_.rend());
        DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        return sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                            nullptr, nullptr);
    }
    VARIANT_BOOL cancel = VARIANT_FALSE;

private:
    EventArgs& add(const std::function<void(VARIANT&)>& fill) {
        args_.emplace_back();
        ::VariantInit(&args_.back());
        fill(args_.back());
        return *this;
    }
    // Stable addresses: the by-reference variants point into these.
    std::vector<VARIANT> args_;
    std::vector<VARIANT> inner_ = [] {
        std::vector<VARIANT> v;
        v.reserve(8);
        return v;
    }();
};

} // namespace corvana::test
