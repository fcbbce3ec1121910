// click_agent/AgentEventSink.cpp
#include "click_agent/AgentEventSink.h"
#include "click_agent/CDownloaderDlg.h"
#include <exdisp.h>

namespace click_agent {

namespace {

const DISPID kWindowRegistered = 200;
const DISPID kWindowRevoked = 201;
const DISPID kBeforeNavigate2 = 250;

// A VARIANT* argument as the browser passes it: by reference to a VARIANT.
VARIANT* ByRef(VARIANTARG& arg)
{
    return arg.vt == (VT_VARIANT | VT_BYREF) ? arg.pvarVal : NULL;
}

} // namespace

STDMETHODIMP AgentEventSink::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    // The connection points ask for their own event interface.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2 ||
        iid == DIID_DShellWindowsEvents) {
        *object = static_cast<IDispatch*>(this);
        return S_OK;
    }
    *object = NULL;
    return E_NOINTERFACE;
}

STDMETHODIMP AgentEventSink::GetTypeInfoCount(UINT* count)
{
    if (count)
        *count = 0;
    return S_OK;
}

STDMETHODIMP AgentEventSink::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info)
        *info = NULL;
    return E_NOTIMPL;
}

STDMETHODIMP AgentEventSink::Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                    EXCEPINFO*, UINT*)
{
    if (result)
        VariantInit(result);
    if (!params || !(flags & DISPATCH_METHOD))
        return S_OK;
    if ((member == kWindowRegistered || member == kWindowRevoked) && params->cArgs == 1) {
        if (member == kWindowRegistered)
            m_dialog->WindowRegistered();
        else
            m_dialog->WindowRevoked();
    } else if (member == kBeforeNavigate2 && params->cArgs == 7 && params->rgvarg) {
        BeforeNavigate2(params);
    }
    return S_OK;
}

// The arguments come last first: the browser, then the address, flags, target frame, post data
// and headers, then the cancel flag.
void AgentEventSink::BeforeNavigate2(DISPPARAMS* params)
{
    VARIANTARG* args = params->rgvarg;
    if (args[0].vt != (VT_BOOL | VT_BYREF) || !args[0].pboolVal)
        return;
    IDispatch* browser = args[6].vt == VT_DISPATCH ? args[6].pdispVal : NULL;
    m_dialog->BN2(browser, ByRef(args[5]), ByRef(args[4]), ByRef(args[3]), ByRef(args[2]), ByRef(args[1]),
                  args[0].pboolVal);
}

} // namespace click_agent
