// elevated_agent/OrxEFSAgent.cpp
#include "elevated_agent/OrxEFSAgent.h"
#include "elevated_agent/SurrogateElevation.h"
#include "foundation/ElevatedPathCheck.h"
#include <new>
#include <vector>
#include <cwchar>

namespace {

volatile LONG g_moduleUses = 0;
HMODULE g_module = NULL;

// A text of exactly its stated length: a NUL inside would let the checked path differ from the one
// the system sees.
bool IsWholePath(BSTR path)
{
    return path && wcslen(path) == SysStringLen(path) && IsAcceptableElevatedPath(path);
}

// Moves and copies answer in HRESULT form; a failure without an error code must not read as success.
HRESULT FromMoveError(DWORD error)
{
    return error ? static_cast<HRESULT>(0x80070000u | (error & 0xFFFF)) : E_FAIL;
}

// Folder creation and deletion answer with the system error code itself.
HRESULT FromPlainError(DWORD error)
{
    return error ? static_cast<HRESULT>(error) : E_FAIL;
}

class AgentClassFactory : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = NULL;
        return E_NOINTERFACE;
    }
    // The factory is static: its references keep the module as LockServer does.
    STDMETHODIMP_(ULONG) AddRef() override
    {
        InterlockedIncrement(&g_moduleUses);
        return 2;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        InterlockedDecrement(&g_moduleUses);
        return 1;
    }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = NULL;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return OrxEFSAgent::Create(iid, object);
    }
    STDMETHODIMP LockServer(BOOL lock) override
    {
        if (lock)
            InterlockedIncrement(&g_moduleUses);
        else
            InterlockedDecrement(&g_moduleUses);
        return S_OK;
    }
};

AgentClassFactory g_factory;

} // namespace

OrxEFSAgent::OrxEFSAgent() : m_refs(1), m_typeInfo(NULL)
{
    InterlockedIncrement(&g_moduleUses);
}

OrxEFSAgent::~OrxEFSAgent()
{
    if (m_typeInfo)
        m_typeInfo->Release();
    InterlockedDecrement(&g_moduleUses);
}

HRESULT OrxEFSAgent::Create(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = NULL;
    OrxEFSAgent* agent = new (std::nothrow) OrxEFSAgent();
    if (!agent)
        return E_OUTOFMEMORY;
    HRESULT hr = agent->QueryInterface(iid, object);
    agent->Release();
    return hr;
}

STDMETHODIMP OrxEFSAgent::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, kIidOrxEFSAgent)) {
        *object = static_cast<IOrxEFSAgent*>(this);
        AddRef();
        return S_OK;
    }
    *object = NULL;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) OrxEFSAgent::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_refs));
}

STDMETHODIMP_(ULONG) OrxEFSAgent::Release()
{
    LONG n = InterlockedDecrement(&m_refs);
    if (n == 0)
        delete this;
    return static_cast<ULONG>(n);
}

HRESULT OrxEFSAgent::LoadTypeInfo()
{
    if (m_typeInfo)
        return S_OK;
    std::vector<wchar_t> path(32768, L'\0');
    DWORD n = GetModuleFileNameW(g_module, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0 || n >= path.size())
        return TYPE_E_CANTLOADLIBRARY;
    ITypeLib* library = NULL;
    HRESULT hr = LoadTypeLibEx(path.data(), REGKIND_NONE, &library);
    if (FAILED(hr))
        return hr;
    hr = library->GetTypeInfoOfGuid(kIidOrxEFSAgent, &m_typeInfo);
    library->Release();
    return hr;
}

STDMETHODIMP OrxEFSAgent::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 1;
    return S_OK;
}

STDMETHODIMP OrxEFSAgent::GetTypeInfo(UINT index, LCID, ITypeInfo** info)
{
    if (!info)
        return E_POINTER;
    *info = NULL;
    if (index != 0)
        return DISP_E_BADINDEX;
    HRESULT hr = LoadTypeInfo();
    if (FAILED(hr))
        return hr;
    m_typeInfo->AddRef();
    *info = m_typeInfo;
    return S_OK;
}

STDMETHODIMP OrxEFSAgent::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    if (!IsEqualIID(iid, IID_NULL))
        return DISP_E_UNKNOWNINTERFACE;
    HRESULT hr = LoadTypeInfo();
    if (FAILED(hr))
        return hr;
    return DispGetIDsOfNames(m_typeInfo, names, count, ids);
}

STDMETHODIMP OrxEFSAgent::Invoke(DISPID member, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                 EXCEPINFO* exception, UINT* argError)
{
    if (!IsEqualIID(iid, IID_NULL))
        return DISP_E_UNKNOWNINTERFACE;
    HRESULT hr = LoadTypeInfo();
    if (FAILED(hr))
        return hr;
    return DispInvoke(static_cast<IOrxEFSAgent*>(this), m_typeInfo, member, flags, params, result, exception,
                      argError);
}

STDMETHODIMP OrxEFSAgent::Move_File(BSTR sourceName, BSTR destName, long)
{
    if (!IsWholePath(sourceName) || !IsWholePath(destName))
        return E_INVALIDARG;
    if (!IsElevatedSurrogate())
        return E_ACCESSDENIED;
    if (MoveFileW(sourceName, destName))
        return S_OK;
    return FromMoveError(GetLastError());
}

STDMETHODIMP OrxEFSAgent::Create_Folder(BSTR newFolderName)
{
    if (!IsWholePath(newFolderName))
        return E_INVALIDARG;
    if (!IsElevatedSurrogate())
        return E_ACCESSDENIED;
    if (CreateDirectoryW(newFolderName, NULL))
        return S_OK;
    return FromPlainError(GetLastError());
}

STDMETHODIMP OrxEFSAgent::Delete_File(BSTR fileName)
{
    if (!IsWholePath(fileName))
        return E_INVALIDARG;
    if (!IsElevatedSurrogate())
        return E_ACCESSDENIED;
    if (DeleteFileW(fileName))
        return S_OK;
    return FromPlainError(GetLastError());
}

STDMETHODIMP OrxEFSAgent::Copy_File(BSTR sourceName, BSTR destName, long bFailIfExists)
{
    if (!IsWholePath(sourceName) || !IsWholePath(destName))
        return E_INVALIDARG;
    if (!IsElevatedSurrogate())
        return E_ACCESSDENIED;
    if (CopyFileW(sourceName, destName, bFailIfExists != 0))
        return S_OK;
    return FromMoveError(GetLastError());
}

STDMETHODIMP OrxEFSAgent::CheckWhetherFileExists(BSTR fileName)
{
    if (!IsWholePath(fileName))
        return E_INVALIDARG;
    if (GetFileAttributesW(fileName) != INVALID_FILE_ATTRIBUTES)
        return S_OK;
    DWORD error = GetLastError();
    return error ? static_cast<HRESULT>(error) : 1;
}

HRESULT GetOrxEFSAgentClassObject(REFIID iid, void** object)
{
    return g_factory.QueryInterface(iid, object);
}

LONG AgentModuleUseCount()
{
    return g_moduleUses;
}

void SetAgentModule(HMODULE module)
{
    g_module = module;
}

HMODULE GetAgentModule()
{
    return g_module;
}
