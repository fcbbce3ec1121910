// grabber_helper/GrHlpControlSite.h
#pragma once
#include <windows.h>
#include <exdisp.h>
#include <ole2.h>

// The least OLE container of one web browser control, inside a window of the helper: the control
// is made, given this site, activated in place over the window's client area and sent to
// "about:blank".  Its events are taken and ignored.  A step that fails says "IE ERROR!" and the
// next step runs.
class GrHlpControlSite : public IOleClientSite, public IOleInPlaceSite, public IDispatch {
public:
    explicit GrHlpControlSite(HWND parent);
    virtual ~GrHlpControlSite();
    GrHlpControlSite(const GrHlpControlSite&) = delete;
    GrHlpControlSite& operator=(const GrHlpControlSite&) = delete;

    // The control's browser, or null; borrowed.
    IWebBrowser2* Browser() const { return m_browser; }
    // Ends the events connection and lets the control go.
    void Close();

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // IOleClientSite
    STDMETHODIMP SaveObject() override;
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override;
    STDMETHODIMP GetContainer(IOleContainer** ppContainer) override;
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override;
    STDMETHODIMP RequestNewObjectLayout() override;
    // IOleWindow, IOleInPlaceSite
    STDMETHODIMP GetWindow(HWND* phwnd) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) override;
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT, LPRECT,
                                  LPOLEINPLACEFRAMEINFO) override;
    STDMETHODIMP Scroll(SIZE) override;
    STDMETHODIMP OnUIDeactivate(BOOL) override;
    STDMETHODIMP OnInPlaceDeactivate() override;
    STDMETHODIMP DiscardUndoState() override;
    STDMETHODIMP DeactivateAndUndo() override;
    STDMETHODIMP OnPosRectChange(LPCRECT) override;
    // IDispatch for DWebBrowserEvents2
    STDMETHODIMP GetTypeInfoCount(UINT*) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

private:
    void Build();
    HRESULT NotImplementedBox(const char* name);

    LONG m_refs = 1;
    HWND m_parent;
    IWebBrowser2* m_browser = nullptr;
    IConnectionPoint* m_events = nullptr;
    DWORD m_eventsCookie = 0;
    bool m_oleStarted = false;
    bool m_closing = false;
};

// The helper's boxes ("IE ERROR!", "error opening file"...): a message box unless a test replaces it.
typedef void (*GrHlpErrorBox)(const char* text, const char* caption);
void ShowGrHlpBox(const char* text, const char* caption);
void SetGrHlpErrorBox(GrHlpErrorBox box);
