// elevated_agent/ComBaseTypes.h
#pragma once
// What ComBaseTypes.idl declares, taken from the system headers for the generated proxy code.
#include <oaidl.h>

#ifndef __cplusplus
// The system's proxy of the IUnknown methods (rpcrt4); its headers declare them for C++ only.
HRESULT STDMETHODCALLTYPE IUnknown_QueryInterface_Proxy(IUnknown* This, REFIID riid, void** object);
ULONG STDMETHODCALLTYPE IUnknown_AddRef_Proxy(IUnknown* This);
ULONG STDMETHODCALLTYPE IUnknown_Release_Proxy(IUnknown* This);
#endif
