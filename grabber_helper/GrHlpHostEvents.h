// grabber_helper/GrHlpHostEvents.h
#pragma once
#include "platform/mfc/CString.h"
#include <oaidl.h>
#include <functional>

// What a navigation the page starts on its own comes to.
struct GrHlpNavigation {
    bool cancel;
    bool report;  // as one found link
};

// The browser host's dispatch face on the control's events and ambient properties.  In the hidden
// mode a page may go only to http, https, ftp, about:blank and javascript: addresses; local paths
// and every other scheme are cancelled.  Before the page is complete what may go is reported and
// goes on; after it, it is reported and cancelled, so that the page stays where it is.  A pop-up
// window opens in a further hidden browser of the host's, unless it is cancelled: on the login
// page, while the page loads when pop-ups are ignored, or when the host opens no more.
class GrHlpHostEvents : public IDispatch {
public:
    static GrHlpNavigation DecideNavigation(const CString& url, bool loginMode, bool linksPending);
    // The ambient download control: silent, no Java, no ActiveX controls, download only, and no
    // scripts unless they are to run.
    // True when a pop-up is cancelled without asking the host for a browser.
    static bool CancelPopup(bool loginMode, bool ignorePopups, bool linksPending)
    {
        return loginMode || (ignorePopups && linksPending);
    }
    static LONG DownloadControl(bool runScripts) { return runScripts ? 0x40000F00 : 0x40000F80; }

    bool loginMode = false;
    bool linksPending = false;
    bool runScripts = false;
    bool ignorePopups = false;
    // The new window's dispatch, with a reference for the browser, or null: the pop-up is cancelled.
    std::function<IDispatch*()> openPopup;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    // Owned by the host: the count only tells who still holds it.
    STDMETHODIMP_(ULONG) Release() override { return --m_refs; }
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                        EXCEPINFO*, UINT*) override;

private:
    HRESULT OnBeforeNavigate(DISPPARAMS* params);
    HRESULT OnNewWindow(DISPPARAMS* params);
    ULONG m_refs = 1;
};
