// tests/grabber_helper/GrHlpBrowserEventCalls.cpp
#include "tests/grabber_helper/GrHlpBrowserEventCalls.h"
#include <exdispid.h>

HRESULT CallNewWindow(IDispatch* events, IDispatch** window, VARIANT_BOOL* cancel)
{
    *cancel = VARIANT_FALSE;
    *window = nullptr;
    VARIANTARG args[2];
    args[0].vt = VT_BYREF | VT_BOOL;
    args[0].pboolVal = cancel;
    args[1].vt = VT_BYREF | VT_DISPATCH;
    args[1].ppdispVal = window;
    DISPPARAMS params = {args, NULL, 2, 0};
    return events->Invoke(DISPID_NEWWINDOW2, IID_NULL, 0, DISPATCH_METHOD, &params, NULL, NULL, NULL);
}

HRESULT CallBeforeNavigate(IDispatch* events, const wchar_t* address, VARIANT_BOOL* cancel)
{
    *cancel = VARIANT_FALSE;
    BSTR url = ::SysAllocString(address);
    VARIANT urlValue;
    urlValue.vt = VT_BSTR;
    urlValue.bstrVal = url;
    VARIANTARG args[7] = {};
    args[0].vt = VT_BYREF | VT_BOOL;
    args[0].pboolVal = cancel;
    args[5].vt = VT_BYREF | VT_VARIANT;
    args[5].pvarVal = &urlValue;
    DISPPARAMS params = {args, NULL, 7, 0};
    HRESULT hr = events->Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, 0, DISPATCH_METHOD, &params, NULL, NULL, NULL);
    ::SysFreeString(url);
    return hr;
}
