// grabber_helper/GrHlpControlSite.cpp
#include "grabber_helper/GrHlpControlSite.h"
#include <exdispid.h>

namespace {

// {8856F961-340A-11D0-A96B-00C04FD705A2}
const CLSID kWebBrowserClsid = {0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};

void DefaultBox(const char* text, const char* caption)
{
    ::MessageBoxA(NULL, text, caption, MB_OK);
}
GrHlpErrorBox g_box = DefaultBox;


void IeError()
{
    g_box("IE ERROR!", "Error");
}

} // namespace

void ShowGrHlpBox(const char* text, const char* caption)
{
    g_box(text, caption);
}

void SetGrHlpErrorBox(GrHlpErrorBox box)
{
    g_box = box ? box : DefaultBox;
}

GrHlpControlSite::GrHlpControlSite(HWND parent) : m_parent(parent)
{
    m_oleStarted = SUCCEEDED(::OleInitialize(NULL));
    Build();
}

GrHlpControlSite::~GrHlpControlSite()
{
    Close();
    if (m_oleStarted)
        ::OleUninitialize();
}

void GrHlpControlSite::Build()
{
    IUnknown* control = nullptr;
    if (FAILED(::CoCreateInstance(kWebBrowserClsid, NULL,
                                  CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                  reinterpret_cast<void**>(&control))) ||
        !control) {
        IeError();
        return;
    }
    IOleObject* object = nullptr;
    if (FAILED(control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object))) || !object ||
        FAILED(object->SetClientSite(static_cast<IOleClientSite*>(this))))
        IeError();
    RECT area = {};
    ::GetClientRect(m_parent, &area);
    IOleInPlaceObject* inPlace = nullptr;
    if (FAILED(control->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace))) || !inPlace ||
        FAILED(inPlace->SetObjectRects(&area, &area)))
        IeError();
    if (inPlace)
        inPlace->Release();
    if (!object || FAILED(object->DoVerb(OLEIVERB_INPLACEACTIVATE, NULL, static_cast<IOleClientSite*>(this), 0,
                                         m_parent, &area)))
        IeError();
    if (object)
        object->Release();
    IConnectionPointContainer* points = nullptr;
    if (FAILED(control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points))) ||
        !points || FAILED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, &m_events)) || !m_events ||
        FAILED(m_events->Advise(static_cast<IDispatch*>(this), &m_eventsCookie)))
        IeError();
    if (points)
        points->Release();
    if (FAILED(control->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&m_browser))) || !m_browser)
        IeError();
    control->Release();
    if (m_browser) {
        BSTR blank = ::SysAllocString(L"about:blank");
        if (FAILED(m_browser->Navigate(blank, NULL, NULL, NULL, NULL)))
            IeError();
        ::SysFreeString(blank);
    }
}

HRESULT GrHlpControlSite::NotImplementedBox(const char* name)
{
    // The control deactivates itself while it is let go: no box may hold up the helper's end.
    if (!m_closing)
        ShowGrHlpBox(name, name);
    return E_NOTIMPL;
}

void GrHlpControlSite::Close()
{
    m_closing = true;
    if (m_events) {
        if (m_eventsCookie)
            m_events->Unadvise(m_eventsCookie);
        m_events->Release();
    }
    m_events = nullptr;
    m_eventsCookie = 0;
    if (m_browser)
        m_browser->Release();
    m_browser = nullptr;
}

STDMETHODIMP GrHlpControlSite::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = NULL;
    if (riid == IID_IUnknown || riid == IID_IOleClientSite)
        *ppv = static_cast<IOleClientSite*>(this);
    else if (riid == IID_IOleInPlaceSite || riid == IID_IOleWindow)
        *ppv = static_cast<IOleInPlaceSite*>(this);
    else if (riid == DIID_DWebBrowserEvents2 || riid == IID_IDispatch)
        *ppv = static_cast<IDispatch*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) GrHlpControlSite::AddRef()
{
    return static_cast<ULONG>(::InterlockedIncrement(&m_refs));
}

// The site's owner deletes it; the count only tells who still holds it.
STDMETHODIMP_(ULONG) GrHlpControlSite::Release()
{
    return static_cast<ULONG>(::InterlockedDecrement(&m_refs));
}

STDMETHODIMP GrHlpControlSite::SaveObject() { return NotImplementedBox("ClientSite::SaveObject"); }
STDMETHODIMP GrHlpControlSite::GetMoniker(DWORD, DWORD, IMoniker** ppmk)
{
    if (ppmk)
        *ppmk = NULL;
    return NotImplementedBox("ClientSite::GetMoniker");
}
STDMETHODIMP GrHlpControlSite::GetContainer(IOleContainer** ppContainer)
{
    if (ppContainer)
        *ppContainer = NULL;
    return E_NOTIMPL;
}
STDMETHODIMP GrHlpControlSite::OnShowWindow(BOOL) { return NotImplementedBox("ClientSite::OnShowWindow"); }
STDMETHODIMP GrHlpControlSite::RequestNewObjectLayout() { return NotImplementedBox("ClientSite::RequestNewObjectLayout"); }

STDMETHODIMP GrHlpControlSite::GetWindow(HWND* phwnd)
{
    if (!phwnd)
        return E_POINTER;
    *phwnd = m_parent;
    return S_OK;
}

STDMETHODIMP GrHlpControlSite::ContextSensitiveHelp(BOOL) { return NotImplementedBox("InPlaceSite::ContextSensitiveHelp"); }

STDMETHODIMP GrHlpControlSite::GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT,
                                                LPRECT, LPOLEINPLACEFRAMEINFO)
{
    if (ppFrame)
        *ppFrame = NULL;
    if (ppDoc)
        *ppDoc = NULL;
    return S_OK;
}

STDMETHODIMP GrHlpControlSite::Scroll(SIZE) { return NotImplementedBox("InPlaceSite::Scroll"); }
STDMETHODIMP GrHlpControlSite::OnUIDeactivate(BOOL) { return NotImplementedBox("InPlaceSite::OnUIDeactivate"); }
STDMETHODIMP GrHlpControlSite::OnInPlaceDeactivate() { return NotImplementedBox("InPlaceSite::OnInPlaceDeactivate"); }
STDMETHODIMP GrHlpControlSite::DiscardUndoState() { return NotImplementedBox("InPlaceSite::DiscardUndoState"); }
STDMETHODIMP GrHlpControlSite::DeactivateAndUndo() { return NotImplementedBox("InPlaceSite::DeactivateAndUndo"); }
STDMETHODIMP GrHlpControlSite::OnPosRectChange(LPCRECT) { return NotImplementedBox("InPlaceSite::OnPosRectChange"); }

STDMETHODIMP GrHlpControlSite::GetTypeInfoCount(UINT* pctinfo)
{
    if (pctinfo)
        *pctinfo = 0;
    return NotImplementedBox("WebBrowserEvents2::GetTypeInfoCount");
}
STDMETHODIMP GrHlpControlSite::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo)
{
    if (ppTInfo)
        *ppTInfo = NULL;
    return NotImplementedBox("WebBrowserEvents2::GetTypeInfo");
}
STDMETHODIMP GrHlpControlSite::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    return NotImplementedBox("WebBrowserEvents2::GetIDsOfNames");
}
