// tests/click_agent/BrowserStandIns.h
#pragma once
// Stand-ins for what Wine does not have: the shell's collection of browser windows with its
// registered and revoked notifications, and browsers built on the Internet Explorer control with
// their navigation events and documents.  The test owns every object; counts only watch.
#include "tests/click_agent/BrowserInterfaceStubs.h"
#include <ocidl.h>
#include <string>
#include <vector>

namespace orxtest {

inline HRESULT GiveText(const std::wstring& text, BSTR* out)
{
    *out = SysAllocString(text.c_str());
    return S_OK;
}

// One outgoing interface: who is advised, and how often advise and unadvise were called.
class EventPointStandIn : public IConnectionPoint {
public:
    EventPointStandIn(IConnectionPointContainer* owner, REFIID events) : m_owner(owner), m_events(events) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = NULL;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP GetConnectionInterface(IID* iid) override
    {
        *iid = m_events;
        return S_OK;
    }
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** owner) override
    {
        *owner = m_owner;
        m_owner->AddRef();
        return S_OK;
    }
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override
    {
        ++advises;
        IDispatch* events = NULL;
        if (!sink || FAILED(sink->QueryInterface(m_events, reinterpret_cast<void**>(&events))))
            return CONNECT_E_CANNOTCONNECT;
        sinks.push_back(events);
        *cookie = static_cast<DWORD>(sinks.size());
        return S_OK;
    }
    STDMETHODIMP Unadvise(DWORD cookie) override
    {
        ++unadvises;
        if (cookie == 0 || cookie > sinks.size() || !sinks[cookie - 1])
            return CONNECT_E_NOCONNECTION;
        sinks[cookie - 1]->Release();
        sinks[cookie - 1] = NULL;
        return S_OK;
    }
    STDMETHODIMP EnumConnections(IEnumConnections** connections) override
    {
        *connections = NULL;
        return E_NOTIMPL;
    }
    int Connected() const
    {
        int n = 0;
        for (IDispatch* s : sinks)
            n += s != NULL;
        return n;
    }
    // Calls every advised sink's member with the arguments (last first, as COM passes them).
    void Fire(DISPID member, std::vector<VARIANTARG> args)
    {
        DISPPARAMS params = {args.empty() ? NULL : &args[0], NULL, static_cast<UINT>(args.size()), 0};
        std::vector<IDispatch*> now = sinks;
        for (IDispatch* s : now)
            if (s)
                s->Invoke(member, IID_NULL, 0, DISPATCH_METHOD, &params, NULL, NULL, NULL);
    }

    ULONG refs = 0;
    int advises = 0;
    int unadvises = 0;
    std::vector<IDispatch*> sinks;

private:
    IConnectionPointContainer* m_owner;
    IID m_events;
};

// A container with the one connection point of `events`.
template <typename Interface> class WithEvents : public Interface, public IConnectionPointContainer {
public:
    WithEvents(REFIID self, REFIID events) : point(this, events), m_self(self), m_events(events) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == m_self)
            *object = static_cast<Interface*>(this);
        else if (iid == IID_IConnectionPointContainer)
            *object = static_cast<IConnectionPointContainer*>(this);
        else {
            *object = NULL;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override
    {
        *points = NULL;
        return E_NOTIMPL;
    }
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** found) override
    {
        if (iid != m_events || !offersEvents) {
            *found = NULL;
            return CONNECT_E_NOCONNECTION;
        }
        *found = &point;
        point.AddRef();
        return S_OK;
    }

    ULONG refs = 0;
    bool offersEvents = true;
    EventPointStandIn point;

private:
    IID m_self;
    IID m_events;
};

// A page object the test owns: it answers IUnknown, IDispatch and its own interface.
template <typename Stub> class PageObject : public Stub {
public:
    explicit PageObject(REFIID own) : m_own(own) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        *object = iid == IID_IUnknown || iid == IID_IDispatch || iid == m_own ? this : NULL;
        return *object ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

private:
    IID m_own;
};

class NavigatorStandIn : public PageObject<OmNavigatorStub> {
public:
    NavigatorStandIn() : PageObject<OmNavigatorStub>(IID_IDispatch) {}
    STDMETHODIMP get_userAgent(BSTR* text) override { return GiveText(userAgent, text); }
    std::wstring userAgent;
};

class WindowStandIn : public PageObject<HTMLWindow2Stub> {
public:
    WindowStandIn() : PageObject<HTMLWindow2Stub>(IID_IHTMLWindow2) {}
    STDMETHODIMP get_navigator(IOmNavigator** found) override
    {
        *found = &navigator;
        return S_OK;
    }
    NavigatorStandIn navigator;
};

// A page: its cookies, its charset, its window's user agent.
class DocumentStandIn : public PageObject<HTMLDocument2Stub> {
public:
    DocumentStandIn() : PageObject<HTMLDocument2Stub>(IID_IHTMLDocument2) {}
    STDMETHODIMP get_cookie(BSTR* text) override { return GiveText(cookie, text); }
    STDMETHODIMP get_charset(BSTR* text) override { return GiveText(charset, text); }
    STDMETHODIMP get_parentWindow(IHTMLWindow2** found) override
    {
        *found = &window;
        return S_OK;
    }
    std::wstring cookie;
    std::wstring charset;
    WindowStandIn window;
};

// A browser window: its program, name, frame window, address and page, and its navigation events.
class BrowserStandIn : public WithEvents<WebBrowser2Stub> {
public:
    BrowserStandIn(const wchar_t* program, const wchar_t* title, HWND window = NULL)
        : WithEvents<WebBrowser2Stub>(IID_IWebBrowser2, DIID_DWebBrowserEvents2), fullName(program), name(title),
          frame(window)
    {
    }
    STDMETHODIMP get_FullName(BSTR* text) override { return GiveText(fullName, text); }
    STDMETHODIMP get_Name(BSTR* text) override { return GiveText(name, text); }
    STDMETHODIMP get_HWND(SHANDLE_PTR* window) override
    {
        *window = reinterpret_cast<SHANDLE_PTR>(frame);
        return S_OK;
    }
    STDMETHODIMP get_LocationURL(BSTR* text) override { return GiveText(location, text); }
    STDMETHODIMP get_Document(IDispatch** page) override
    {
        *page = &document;
        return S_OK;
    }
    std::wstring fullName;
    std::wstring name;
    HWND frame;
    std::wstring location;
    DocumentStandIn document;
};

// The shell's collection: count, item by index, and the registered (200) and revoked (201)
// notifications.
class ShellWindowsStandIn : public WithEvents<ShellWindowsStub> {
public:
    ShellWindowsStandIn() : WithEvents<ShellWindowsStub>(IID_IShellWindows, DIID_DShellWindowsEvents) {}
    STDMETHODIMP get_Count(LONG* count) override
    {
        ++countsAsked;
        *count = static_cast<LONG>(browsers.size());
        return S_OK;
    }
    STDMETHODIMP Item(VARIANT index, IDispatch** found) override
    {
        *found = NULL;
        if (index.vt != VT_I4 || index.lVal < 0 || index.lVal >= static_cast<LONG>(browsers.size()))
            return S_FALSE;
        *found = static_cast<IWebBrowser2*>(browsers[index.lVal]);
        (*found)->AddRef();
        return S_OK;
    }
    void Notify(DISPID member)
    {
        VARIANTARG cookie;
        VariantInit(&cookie);
        cookie.vt = VT_I4;
        cookie.lVal = 7;
        point.Fire(member, {cookie});
    }
    std::vector<BrowserStandIn*> browsers;
    int countsAsked = 0;
};

} // namespace orxtest
