// tests/grabber_helper/GrHlpBrowserEventCalls.h
#pragma once
#include <oaidl.h>

// The browser's NewWindow2 and BeforeNavigate2 as it calls them on an events sink: the call's
// result, the cancel flag in *cancel, the new window's dispatch in *window.
HRESULT CallNewWindow(IDispatch* events, IDispatch** window, VARIANT_BOOL* cancel);
HRESULT CallBeforeNavigate(IDispatch* events, const wchar_t* address, VARIANT_BOOL* cancel);
