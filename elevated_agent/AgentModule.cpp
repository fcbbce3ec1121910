// elevated_agent/AgentModule.cpp
// Entry points of orxfsa.dll.
#include "elevated_agent/AgentResources.h"
#include "elevated_agent/OrxEFSAgent.h"
#include "elevated_agent/RegistrationScript.h"
#include <string>
#include <vector>

// The interface's proxy and stub, generated from orxfsa.idl with the prefix Prx on their entry points.
extern "C" {
BOOL WINAPI PrxDllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
HRESULT WINAPI PrxDllCanUnloadNow();
HRESULT WINAPI PrxDllGetClassObject(REFCLSID clsid, REFIID iid, void** object);
HRESULT WINAPI PrxDllRegisterServer();
HRESULT WINAPI PrxDllUnregisterServer();
}

namespace {

bool ModulePath(std::wstring& path)
{
    std::vector<wchar_t> buffer(32768, L'\0');
    DWORD n = GetModuleFileNameW(GetAgentModule(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 || n >= buffer.size())
        return false;
    path.assign(buffer.data(), n);
    return true;
}

bool LoadScript(std::string& script)
{
    HMODULE module = GetAgentModule();
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(IDR_ORXFSA_REGISTRY), "REGISTRY");
    if (!found)
        return false;
    HGLOBAL loaded = LoadResource(module, found);
    const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : NULL;
    if (!data)
        return false;
    script.assign(data, SizeofResource(module, found));
    return true;
}

HRESULT RunScript(bool registering)
{
    std::wstring path;
    std::string script;
    if (!ModulePath(path) || !LoadScript(script))
        return E_UNEXPECTED;
    RegistrationScript runner;
    runner.AddReplacement(L"MODULE", path);
    return registering ? runner.Register(script) : runner.Unregister(script);
}

// The type library carried by this module, loaded without registering it.
HRESULT LoadOwnLibrary(std::wstring& path, ITypeLib** library)
{
    *library = NULL;
    if (!ModulePath(path))
        return E_UNEXPECTED;
    return LoadTypeLibEx(path.c_str(), REGKIND_NONE, library);
}

HRESULT RegisterLibrary()
{
    std::wstring path;
    ITypeLib* library = NULL;
    HRESULT hr = LoadOwnLibrary(path, &library);
    if (FAILED(hr))
        return hr;
    std::vector<wchar_t> writable(path.begin(), path.end());
    writable.push_back(0);
    hr = RegisterTypeLib(library, writable.data(), NULL);
    library->Release();
    return hr;
}

HRESULT UnregisterLibrary()
{
    std::wstring path;
    ITypeLib* library = NULL;
    HRESULT hr = LoadOwnLibrary(path, &library);
    if (FAILED(hr))
        return hr;
    TLIBATTR* attr = NULL;
    hr = library->GetLibAttr(&attr);
    if (SUCCEEDED(hr)) {
        hr = UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
        library->ReleaseTLibAttr(attr);
    }
    library->Release();
    return hr;
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        SetAgentModule(instance);
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        SetAgentModule(NULL);
    }
    return PrxDllMain(instance, reason, reserved);
}

extern "C" HRESULT WINAPI DllCanUnloadNow()
{
    if (PrxDllCanUnloadNow() != S_OK)
        return S_FALSE;
    return AgentModuleUseCount() == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = NULL;
    HRESULT hr = PrxDllGetClassObject(clsid, iid, object);
    if (hr != CLASS_E_CLASSNOTAVAILABLE)
        return hr;
    *object = NULL;
    if (!IsEqualCLSID(clsid, kClsidOrxEFSAgent))
        return CLASS_E_CLASSNOTAVAILABLE;
    return GetOrxEFSAgentClassObject(iid, object);
}

extern "C" HRESULT WINAPI DllRegisterServer()
{
    HRESULT hr = PrxDllRegisterServer();
    if (FAILED(hr))
        return hr;
    hr = RunScript(true);
    if (SUCCEEDED(hr))
        hr = RegisterLibrary();
    // Registering the library points every dual interface at the system's type-library marshaler;
    // this module's own proxy takes the interface back.
    if (SUCCEEDED(hr))
        hr = PrxDllRegisterServer();
    return hr;
}

extern "C" HRESULT WINAPI DllUnregisterServer()
{
    HRESULT proxy = PrxDllUnregisterServer();
    HRESULT hr = RunScript(false);
    HRESULT library = UnregisterLibrary();
    if (FAILED(proxy))
        return proxy;
    return FAILED(hr) ? hr : library;
}
