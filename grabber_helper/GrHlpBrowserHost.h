// grabber_helper/GrHlpBrowserHost.h
#pragma once
#include "grabber_helper/CManualLoginDlg.h"
#include "grabber_helper/GrHlpControlSite.h"
#include "grabber_helper/GrHlpHostEvents.h"
#include "grabber_helper/GrHlpOwnDocument.h"
#include "grabber_helper/ScriptLinkScanner.h"
#include <memory>
#include <ocidl.h>
#include <olectl.h>
#include <string>
#include <vector>

// One helper's page: the browser control in a hidden container, waited on for its document.  When
// the control gives one, the page is loaded into it from a URL moniker (so every fetch goes through
// the page-serving protocol) and its ready state is watched: at the first "complete" the links of
// the control's document go to the engine, then page done.  When no document comes in the waits,
// the helper's own document reads the page: it is bound through the protocol, then its frames, and
// once all have ended (or the frames' bound has passed) the page is complete.  Everything runs on
// the main thread.
class GrHlpBrowserHost {
public:
    // Waits for the control's document: this many times a pump of about 50 ms.
    static const int kDocumentWaits = 51;
    // Frames of the own document that are bound, and how long the page waits for them.
    static const int kMaxFrames = 32;
    static const UINT kFramesBoundMs = 10000;
    // Pop-up windows opened in further hidden browsers; past this many they are cancelled.
    static constexpr size_t kMaxPopups = 8;

    GrHlpBrowserHost();
    ~GrHlpBrowserHost();
    GrHlpBrowserHost(const GrHlpBrowserHost&) = delete;
    GrHlpBrowserHost& operator=(const GrHlpBrowserHost&) = delete;

    // 0, or E_FAIL when the container or the site cannot be made.
    HRESULT Create();
    HRESULT Navigate(const CString& url);
    // The manual login page, shown: the dialog with the browser on url.
    HRESULT OpenLoginPage(const CString& url, const CString& caption, const CString& label, const CString& ok,
                          const CString& cancel);
    void Teardown();
    // True while the host is inside the browser or its waits: a teardown then has to wait.
    bool Busy() const { return m_busy > 0; }
    HWND ContainerWindow() const { return m_container ? m_container->m_hWnd : NULL; }
    // The browsers' events and ambient properties as the host takes them.
    IDispatch* Events() { return &m_events; }
    size_t PopupCount() const { return m_popups.size(); }
    // The main browser, or null; borrowed.
    IWebBrowser2* Browser() const { return m_site ? m_site->Browser() : nullptr; }
    // The ready state's change, as the control's document tells it.
    void OnReadyStateChanged();

    // Tests hand the host a document of their own here, in place of the control's.
    static IDispatch* (*documentForTests)();

    CString startUrl, pageFile;
    bool ignorePopups = false;
    bool runScripts = false;
    bool loginMode = false;

private:
    class ReadyStateSink : public IPropertyNotifySink {
    public:
        explicit ReadyStateSink(GrHlpBrowserHost* host) : m_host(host) {}
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
        // Owned by the host.
        STDMETHODIMP_(ULONG) AddRef() override { return 2; }
        STDMETHODIMP_(ULONG) Release() override { return 1; }
        STDMETHODIMP OnChanged(DISPID dispID) override;
        STDMETHODIMP OnRequestEdit(DISPID) override { return S_OK; }

    private:
        GrHlpBrowserHost* m_host;
    };

    // The client site a browser is given once its page loads: its ambient properties are the
    // host's (scripts on or off), through the events' dispatch.
    class AmbientSite : public IOleClientSite {
    public:
        explicit AmbientSite(GrHlpHostEvents* events) : m_events(events) {}
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
        // Owned by the host.
        STDMETHODIMP_(ULONG) AddRef() override { return 2; }
        STDMETHODIMP_(ULONG) Release() override { return 1; }
        STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
        STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
        STDMETHODIMP GetContainer(IOleContainer**) override { return E_NOTIMPL; }
        STDMETHODIMP ShowObject() override { return S_OK; }
        STDMETHODIMP OnShowWindow(BOOL) override { return E_NOTIMPL; }
        STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    private:
        GrHlpHostEvents* m_events;
    };

    HRESULT LoadControlDocument(const CString& url);
    void WatchReadyState();
    IDispatch* AskDocument(IWebBrowser2* browser);
    void OnPageBound(bool ok, const std::string& bytes);
    void BindFrames();
    void OnFrameEnded();
    void Complete(GrHlpPageDocument& document);
    struct Popup {
        IWebBrowser2* browser;
        IConnectionPoint* eventsPoint;
        DWORD eventsCookie;
        std::unique_ptr<CManualLoginDlg> container;
        std::unique_ptr<GrHlpControlSite> site;
    };

    void ConnectEvents();
    bool AdviseEvents(IWebBrowser2* browser, IConnectionPoint** point, DWORD* cookie);
    void TakeAmbient(IWebBrowser2* browser);
    // Before the host goes: a browser that holds the host's site lets it go.
    static void DropAmbient(IWebBrowser2* browser);
    IDispatch* OpenPopup();
    void ClosePopups();
    void SetLinksPending(bool pending);
    static void CALLBACK OnFramesBound(HWND, UINT, UINT_PTR id, DWORD);

    std::unique_ptr<CManualLoginDlg> m_container;
    std::unique_ptr<GrHlpControlSite> m_site;
    IDispatch* m_document = nullptr;
    ReadyStateSink m_readySink{this};
    IConnectionPoint* m_readyPoint = nullptr;
    DWORD m_readyCookie = 0;
    HRESULT m_readyAdvise = CONNECT_E_CANNOTCONNECT;  // until advised
    long m_readyState = 0;
    GrHlpHostEvents m_events;
    AmbientSite m_ambientSite{&m_events};
    bool m_tookAmbient = false;
    IConnectionPoint* m_eventsPoint = nullptr;
    DWORD m_eventsCookie = 0;
    std::vector<Popup> m_popups;
    GrHlpOwnDocument m_own;
    ScriptLinkScanner m_scanner;
    bool m_linksPending = false;
    int m_framesOpen = 0;
    UINT_PTR m_framesTimer = 0;
    int m_busy = 0;
    unsigned m_generation;
};
