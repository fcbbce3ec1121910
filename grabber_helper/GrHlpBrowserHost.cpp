// grabber_helper/GrHlpBrowserHost.cpp
#include "grabber_helper/GrHlpBrowserHost.h"
#include "grabber_helper/CPumpDlg.h"
#include "grabber_helper/GrHlpChannelEnd.h"
#include "grabber_helper/GrHlpControlDocument.h"
#include "grabber_helper/GrHlpPageBind.h"
#include "grabber_helper/GrHlpText.h"
#include "grabber_helper/PageLinkExtraction.h"
#include "platform/TextHelpers.h"
#include <shlwapi.h>
#include <mshtmdid.h>
#include <urlmon.h>

namespace {

// The host that callbacks of binds and timers may still reach: one per helper at a time, and a
// bind that ends after a teardown or a restart finds another generation and does nothing.
GrHlpBrowserHost* g_host = nullptr;
unsigned g_generation = 0;

const DWORD kMaxUrl = 2084;

// A frame's address against the page's; only what the page-serving protocol takes is bound.
bool FrameAddress(const std::wstring& page, const CString& src, std::wstring* address)
{
    wchar_t combined[kMaxUrl];
    DWORD size = kMaxUrl;
    if (src.IsEmpty() || FAILED(::UrlCombineW(page.c_str(), AnsiToWide(std::string(src)).c_str(), combined, &size, 0)))
        return false;
    *address = combined;
    return StartsWithNoCase(combined, L"http://") || StartsWithNoCase(combined, L"https://") ||
           StartsWithNoCase(combined, L"ftp://");
}

struct BusyScope {
    explicit BusyScope(int* busy) : m_busy(busy) { ++*m_busy; }
    ~BusyScope() { --*m_busy; }
    int* m_busy;
};

} // namespace

IDispatch* (*GrHlpBrowserHost::documentForTests)() = nullptr;

STDMETHODIMP GrHlpBrowserHost::ReadyStateSink::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = NULL;
    if (riid != IID_IUnknown && riid != IID_IPropertyNotifySink)
        return E_NOINTERFACE;
    *ppv = static_cast<IPropertyNotifySink*>(this);
    return S_OK;
}

STDMETHODIMP GrHlpBrowserHost::ReadyStateSink::OnChanged(DISPID dispID)
{
    if (dispID == DISPID_READYSTATE)
        m_host->OnReadyStateChanged();
    return S_OK;
}

GrHlpBrowserHost::GrHlpBrowserHost() : m_generation(++g_generation)
{
    g_host = this;
}

GrHlpBrowserHost::~GrHlpBrowserHost()
{
    Teardown();
    if (g_host == this)
        g_host = nullptr;
}

HRESULT GrHlpBrowserHost::Create()
{
    BusyScope busy(&m_busy);
    m_container.reset(new CManualLoginDlg(false));
    if (!m_container->Create()) {
        m_container.reset();
        return E_FAIL;
    }
    m_site.reset(new GrHlpControlSite(m_container->m_hWnd));
    ConnectEvents();
    IWebBrowser2* browser = m_site->Browser();
    for (int wait = 0; wait < kDocumentWaits && (browser || documentForTests); ++wait) {
        if (IDispatch* document = AskDocument(browser)) {
            m_document = document;
            break;
        }
        CPumpDlg pump;
        pump.DoModal();
        if (g_host != this || m_generation != g_generation)
            break;
    }
    return 0;
}

IDispatch* GrHlpBrowserHost::AskDocument(IWebBrowser2* browser)
{
    IDispatch* document = nullptr;
    if (documentForTests)
        document = documentForTests();
    else if (FAILED(browser->get_Document(&document)))
        document = nullptr;
    return document;
}

// The browser's navigations and pop-ups, and its ambient properties, come to the host.
void GrHlpBrowserHost::ConnectEvents()
{
    m_events.runScripts = runScripts;
    m_events.loginMode = loginMode;
    m_events.ignorePopups = ignorePopups;
    m_events.openPopup = [this] { return OpenPopup(); };
    if (m_site)
        AdviseEvents(m_site->Browser(), &m_eventsPoint, &m_eventsCookie);
}

bool GrHlpBrowserHost::AdviseEvents(IWebBrowser2* browser, IConnectionPoint** point, DWORD* cookie)
{
    *point = nullptr;
    *cookie = 0;
    IConnectionPointContainer* points = nullptr;
    if (!browser || FAILED(browser->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points))) ||
        !points)
        return false;
    if (SUCCEEDED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, point)) && *point &&
        FAILED((*point)->Advise(&m_events, cookie)))
        *cookie = 0;
    points->Release();
    return *cookie != 0;
}

STDMETHODIMP GrHlpBrowserHost::AmbientSite::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = NULL;
    if (riid == IID_IUnknown || riid == IID_IOleClientSite)
        *ppv = static_cast<IOleClientSite*>(this);
    else if (riid == IID_IDispatch)
        *ppv = static_cast<IDispatch*>(m_events);
    else
        return E_NOINTERFACE;
    return S_OK;
}

// The browser asks the host for its ambient properties from now on, and is told to ask again.
void GrHlpBrowserHost::TakeAmbient(IWebBrowser2* browser)
{
    IOleObject* object = nullptr;
    if (browser && SUCCEEDED(browser->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object))) && object) {
        object->SetClientSite(&m_ambientSite);
        object->Release();
    }
    IOleControl* control = nullptr;
    if (browser && SUCCEEDED(browser->QueryInterface(IID_IOleControl, reinterpret_cast<void**>(&control))) &&
        control) {
        control->OnAmbientPropertyChange(DISPID_AMBIENT_USERMODE);
        control->OnAmbientPropertyChange(DISPID_AMBIENT_DLCONTROL);
        control->Release();
    }
}

void GrHlpBrowserHost::DropAmbient(IWebBrowser2* browser)
{
    IOleObject* object = nullptr;
    if (browser && SUCCEEDED(browser->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object))) && object) {
        object->SetClientSite(NULL);
        object->Release();
    }
}

// A pop-up window of the page: a further browser in a hidden container of its own, whose events
// come to the host like the page's.
IDispatch* GrHlpBrowserHost::OpenPopup()
{
    if (m_popups.size() >= kMaxPopups)
        return nullptr;
    BusyScope busy(&m_busy);
    Popup popup{nullptr, nullptr, 0, std::unique_ptr<CManualLoginDlg>(new CManualLoginDlg(false)), nullptr};
    if (!popup.container->Create())
        return nullptr;
    popup.site.reset(new GrHlpControlSite(popup.container->m_hWnd));
    popup.browser = popup.site->Browser();
    IDispatch* window = nullptr;
    if (!popup.browser ||
        FAILED(popup.browser->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&window))) || !window) {
        popup.site.reset();
        popup.container->DestroyWindow();
        return nullptr;
    }
    popup.browser->AddRef();
    AdviseEvents(popup.browser, &popup.eventsPoint, &popup.eventsCookie);
    TakeAmbient(popup.browser);
    m_popups.push_back(std::move(popup));
    return window;
}

void GrHlpBrowserHost::ClosePopups()
{
    for (Popup& popup : m_popups) {
        if (popup.eventsPoint) {
            if (popup.eventsCookie)
                popup.eventsPoint->Unadvise(popup.eventsCookie);
            popup.eventsPoint->Release();
        }
        if (popup.browser) {
            DropAmbient(popup.browser);
            popup.browser->Release();
        }
        if (popup.site)
            popup.site->Close();
        if (popup.container && popup.container->m_hWnd)
            popup.container->DestroyWindow();
        popup.site.reset();
        popup.container.reset();
    }
    m_popups.clear();
}

void GrHlpBrowserHost::SetLinksPending(bool pending)
{
    m_linksPending = pending;
    m_events.linksPending = pending;
}

HRESULT GrHlpBrowserHost::Navigate(const CString& url)
{
    BusyScope busy(&m_busy);
    if (m_document)
        return LoadControlDocument(url);
    SetLinksPending(true);
    const unsigned generation = m_generation;
    const bool started = GrHlpPageBind::Start(AnsiToWide(std::string(url)), GrHlpOwnDocument::kMaxPageBytes,
                                              [generation](bool ok, const std::string& bytes) {
                                                  if (g_host && g_generation == generation)
                                                      g_host->OnPageBound(ok, bytes);
                                              });
    if (!started) {
        Complete(m_own);
        return E_FAIL;
    }
    return S_OK;
}

// The page goes into the control's document from a URL moniker, so that the page and all it
// loads come through the page-serving protocol.
HRESULT GrHlpBrowserHost::LoadControlDocument(const CString& url)
{
    WatchReadyState();
    TakeAmbient(m_site ? m_site->Browser() : nullptr);
    m_tookAmbient = m_site && m_site->Browser();
    SetLinksPending(true);
    IMoniker* moniker = nullptr;
    IBindCtx* context = nullptr;
    IPersistMoniker* persist = nullptr;
    HRESULT hr = ::CreateURLMoniker(NULL, AnsiToWide(std::string(url)).c_str(), &moniker);
    if (SUCCEEDED(hr))
        hr = ::CreateBindCtx(0, &context);
    if (SUCCEEDED(hr))
        hr = m_document->QueryInterface(IID_IPersistMoniker, reinterpret_cast<void**>(&persist));
    if (SUCCEEDED(hr) && persist)
        hr = persist->Load(FALSE, moniker, context, 0);
    else if (SUCCEEDED(hr))
        hr = E_FAIL;
    if (persist)
        persist->Release();
    if (context)
        context->Release();
    if (moniker)
        moniker->Release();
    return hr;
}

void GrHlpBrowserHost::WatchReadyState()
{
    IConnectionPointContainer* points = nullptr;
    if (m_readyPoint ||
        FAILED(m_document->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points))) ||
        !points)
        return;
    if (SUCCEEDED(points->FindConnectionPoint(IID_IPropertyNotifySink, &m_readyPoint)) && m_readyPoint)
        m_readyAdvise = m_readyPoint->Advise(&m_readySink, &m_readyCookie);
    else
        m_readyPoint = nullptr;
    points->Release();
}

void GrHlpBrowserHost::OnReadyStateChanged()
{
    if (!m_document)
        return;
    BusyScope busy(&m_busy);
    DISPPARAMS none = {NULL, NULL, 0, 0};
    VARIANT state;
    ::VariantInit(&state);
    if (SUCCEEDED(m_document->Invoke(DISPID_READYSTATE, IID_NULL, 2048, DISPATCH_PROPERTYGET, &none, &state, NULL,
                                     NULL)) &&
        SUCCEEDED(::VariantChangeType(&state, &state, 0, VT_I4)))
        m_readyState = state.lVal;
    ::VariantClear(&state);
    if (m_readyState != READYSTATE_COMPLETE || !m_linksPending)
        return;
    IHTMLDocument2* html = nullptr;
    if (FAILED(m_document->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&html))) || !html) {
        SetLinksPending(false);
        SendPageDone();
        return;
    }
    GrHlpControlDocument document(html, m_site ? m_site->Browser() : nullptr);
    html->Release();
    Complete(document);
}

void GrHlpBrowserHost::OnPageBound(bool ok, const std::string& bytes)
{
    if (ok)
        m_own.Parse(bytes.data(), static_cast<__int64>(bytes.size()));
    BindFrames();
    if (m_framesOpen == 0)
        Complete(m_own);
}

void GrHlpBrowserHost::BindFrames()
{
    const std::wstring page = AnsiToWide(std::string(startUrl));
    const unsigned generation = m_generation;
    for (GrHlpCollection collection : {kGrHlpFrames, kGrHlpIframes}) {
        const long count = m_own.Count(collection);
        for (long n = 0; n < count && m_framesOpen < kMaxFrames; ++n) {
            CString src;
            std::wstring address;
            if (!m_own.Attribute(collection, n, "src", &src) || !FrameAddress(page, src, &address))
                continue;
            if (GrHlpPageBind::Start(address, GrHlpOwnDocument::kMaxPageBytes,
                                     [generation](bool, const std::string&) {
                                         if (g_host && g_generation == generation)
                                             g_host->OnFrameEnded();
                                     }))
                ++m_framesOpen;
        }
    }
    if (m_framesOpen > 0)
        m_framesTimer = ::SetTimer(NULL, 0, kFramesBoundMs, OnFramesBound);
}

void GrHlpBrowserHost::OnFrameEnded()
{
    if (m_framesOpen > 0 && --m_framesOpen == 0)
        Complete(m_own);
}

void CALLBACK GrHlpBrowserHost::OnFramesBound(HWND, UINT, UINT_PTR id, DWORD)
{
    ::KillTimer(NULL, id);
    if (g_host && g_host->m_framesTimer == id) {
        g_host->m_framesTimer = 0;
        g_host->Complete(g_host->m_own);
    }
}

void GrHlpBrowserHost::Complete(GrHlpPageDocument& document)
{
    if (!m_linksPending)
        return;
    SetLinksPending(false);
    if (m_framesTimer)
        ::KillTimer(NULL, m_framesTimer);
    m_framesTimer = 0;
    std::vector<GrHlpLinkPair> pairs;
    if (CollectPageLinks(document, m_scanner, runScripts, &pairs))
        SendFoundLinks(pairs);
    SendPageDone();
}

HRESULT GrHlpBrowserHost::OpenLoginPage(const CString& url, const CString& caption, const CString& label,
                                        const CString& ok, const CString& cancel)
{
    BusyScope busy(&m_busy);
    loginMode = true;
    m_container.reset(new CManualLoginDlg(true));
    if (!m_container->Create()) {
        m_container.reset();
        return E_FAIL;
    }
    m_container->SetTexts(caption, label, ok, cancel);
    ::ShowWindow(m_container->m_hWnd, SW_SHOW);
    m_site.reset(new GrHlpControlSite(m_container->BrowserArea()));
    SetLinksPending(true);
    IWebBrowser2* browser = m_site->Browser();
    if (!browser)
        return E_FAIL;
    BSTR address = ::SysAllocString(AnsiToWide(std::string(url)).c_str());
    HRESULT hr = browser->Navigate(address, NULL, NULL, NULL, NULL);
    ::SysFreeString(address);
    return hr;
}

void GrHlpBrowserHost::Teardown()
{
    ++g_generation;
    if (m_framesTimer)
        ::KillTimer(NULL, m_framesTimer);
    m_framesTimer = 0;
    m_framesOpen = 0;
    if (m_readyPoint) {
        if (SUCCEEDED(m_readyAdvise))
            m_readyPoint->Unadvise(m_readyCookie);
        m_readyPoint->Release();
    }
    m_readyPoint = nullptr;
    m_readyAdvise = CONNECT_E_CANNOTCONNECT;
    if (m_document)
        m_document->Release();
    m_document = nullptr;
    if (m_eventsPoint) {
        if (m_eventsCookie)
            m_eventsPoint->Unadvise(m_eventsCookie);
        m_eventsPoint->Release();
    }
    m_eventsPoint = nullptr;
    m_eventsCookie = 0;
    ClosePopups();
    if (m_tookAmbient && m_site)
        DropAmbient(m_site->Browser());
    m_tookAmbient = false;
    if (m_site)
        m_site->Close();
    if (m_container && m_container->m_hWnd)
        m_container->DestroyWindow();
    m_site.reset();
    m_container.reset();
}
