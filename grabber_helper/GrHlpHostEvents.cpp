// grabber_helper/GrHlpHostEvents.cpp
#include "grabber_helper/GrHlpHostEvents.h"
#include "grabber_helper/GrHlpChannelEnd.h"
#include "platform/ErrorReport.h"
#include "platform/TextHelpers.h"
#include <exdisp.h>
#include <exdispid.h>
#include <mshtmdid.h>
#include <olectl.h>
#include <vector>

namespace {

bool MayGo(const CString& url)
{
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://") || StartsWithNoCase(url, "ftp://");
}

// The text a VARIANT (or the one it points at) holds; false when it holds none.
bool TextOf(const VARIANT* value, CString* text)
{
    while (value && value->vt == (VT_BYREF | VT_VARIANT))
        value = value->pvarVal;
    const BSTR* bstr = nullptr;
    if (value && value->vt == VT_BSTR)
        bstr = &value->bstrVal;
    else if (value && value->vt == (VT_BYREF | VT_BSTR))
        bstr = value->pbstrVal;
    if (!bstr || !*bstr)
        return false;
    const UINT length = ::SysStringLen(*bstr);
    int size = ::WideCharToMultiByte(CP_ACP, 0, *bstr, static_cast<int>(length), NULL, 0, NULL, NULL);
    if (length && size <= 0)
        return false;
    std::vector<char> narrow(static_cast<size_t>(size > 0 ? size : 0) + 1, '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_ACP, 0, *bstr, static_cast<int>(length), narrow.data(), size, NULL, NULL);
    *text = CString(narrow.data(), size > 0 ? size : 0);
    return true;
}

bool SetCancel(DISPPARAMS* params, bool cancel)
{
    if (!params || params->cArgs < 1 || params->rgvarg[0].vt != (VT_BYREF | VT_BOOL) || !params->rgvarg[0].pboolVal)
        return false;
    *params->rgvarg[0].pboolVal = cancel ? VARIANT_TRUE : VARIANT_FALSE;
    return true;
}

} // namespace

GrHlpNavigation GrHlpHostEvents::DecideNavigation(const CString& url, bool loginMode, bool linksPending)
{
    if (loginMode)
        return GrHlpNavigation{false, false};
    if (url.CompareNoCase("about:blank") == 0 || StartsWithNoCase(url, "javascript:"))
        return GrHlpNavigation{false, false};
    if (!MayGo(url))
        return GrHlpNavigation{true, false};
    return GrHlpNavigation{!linksPending, true};
}

STDMETHODIMP GrHlpHostEvents::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = NULL;
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != DIID_DWebBrowserEvents2)
        return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP GrHlpHostEvents::GetTypeInfoCount(UINT* pctinfo)
{
    if (pctinfo)
        *pctinfo = 0;
    return E_NOTIMPL;
}

STDMETHODIMP GrHlpHostEvents::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo)
{
    if (ppTInfo)
        *ppTInfo = NULL;
    return E_NOTIMPL;
}

HRESULT GrHlpHostEvents::OnBeforeNavigate(DISPPARAMS* params)
{
    CString url;
    if (!params || params->cArgs < 7 || !TextOf(&params->rgvarg[5], &url))
        return S_OK;
    GrHlpNavigation navigation = DecideNavigation(url, loginMode, linksPending);
    if (navigation.report)
        SendFoundLinks(std::vector<GrHlpLinkPair>{GrHlpLinkPair{url, CString()}});
    SetCancel(params, navigation.cancel);
    return S_OK;
}

HRESULT GrHlpHostEvents::OnNewWindow(DISPPARAMS* params)
{
    if (!params || params->cArgs < 2 || params->rgvarg[1].vt != (VT_BYREF | VT_DISPATCH) ||
        !params->rgvarg[1].ppdispVal) {
        // Not cancelled, it would open in a window of the browser's own, which could be shown.
        SetCancel(params, true);
        return S_OK;
    }
    IDispatch* window = nullptr;
    if (!CancelPopup(loginMode, ignorePopups, linksPending) && openPopup)
        window = openPopup();
    if (window)
        *params->rgvarg[1].ppdispVal = window;
    SetCancel(params, window == nullptr);
    return S_OK;
}

STDMETHODIMP GrHlpHostEvents::Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS* pDispParams,
                                     VARIANT* pVarResult, EXCEPINFO*, UINT*)
{
    try {
        switch (dispIdMember) {
        case DISPID_AMBIENT_DLCONTROL:
            if (!pVarResult)
                return E_POINTER;
            ::VariantInit(pVarResult);
            pVarResult->vt = VT_I4;
            pVarResult->lVal = DownloadControl(runScripts);
            return S_OK;
        case DISPID_AMBIENT_USERMODE:
            if (!pVarResult)
                return E_POINTER;
            ::VariantInit(pVarResult);
            pVarResult->vt = VT_BOOL;
            pVarResult->boolVal = runScripts ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        case DISPID_BEFORENAVIGATE2:
            return OnBeforeNavigate(pDispParams);
        case DISPID_NEWWINDOW2:
            return OnNewWindow(pDispParams);
        case 102: case 103: case 104: case 105: case 106: case 108: case 112: case 113: case 252: case 259:
            return S_OK;
        }
    } catch (...) {
        ReportError("Unknown error during GrHlpHostEvents::Invoke\n");
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
}
