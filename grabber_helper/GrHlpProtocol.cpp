// grabber_helper/GrHlpProtocol.cpp
#include "grabber_helper/GrHlpProtocol.h"
#include "grabber_helper/GrHlpChannelEnd.h"
#include "grabber_helper/GrHlpControlSite.h"
#include "grabber_helper/GrHlpText.h"
#include "platform/ErrorReport.h"
#include "platform/FileHandle.h"
#include <cstdio>
#include <map>

namespace {

// {3F30C4DC-8AE8-4750-9ACD-CD70CAF67E9D}
const CLSID kGrHlpProtocolClsid = {0x3F30C4DC, 0x8AE8, 0x4750, {0x9A, 0xCD, 0xCD, 0x70, 0xCA, 0xF6, 0x7E, 0x9D}};
const wchar_t* const kSchemes[] = {L"http", L"ftp", L"https"};
// A body longer than the request's 16-bit length is not read whole.
const ULONG kMaxPostBytes = 0xFFFF;

std::wstring g_startUrl, g_pageFile, g_pageType;
IInternetSession* g_session = nullptr;
LONG g_liveObjects = 0;
LONG g_factoryLocks = 0;
DWORD g_nextHandle = 1;
DWORD g_nextSinkHandle = 1;
// The live protocol objects by their handle, for file-ready records (main thread only).
std::map<DWORD, GrHlpProtocol*> g_liveByHandle;


// The whole file in a movable block (an empty one first gets one space written into it); null
// when it cannot be had or is over the bound.
HGLOBAL ReadServedFile(HANDLE file, __int64* size)
{
    LARGE_INTEGER length;
    if (!::GetFileSizeEx(file, &length) || length.QuadPart > GrHlpProtocol::kMaxServedBytes)
        return NULL;
    if (length.QuadPart == 0) {
        DWORD written = 0;
        LARGE_INTEGER start = {};
        if (!::WriteFile(file, " ", 1, &written, NULL) || written != 1 ||
            !::SetFilePointerEx(file, start, NULL, FILE_BEGIN))
            return NULL;
        length.QuadPart = 1;
    }
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(length.QuadPart));
    if (!block)
        return NULL;
    void* bytes = ::GlobalLock(block);
    DWORD got = 0;
    const BOOL read = bytes && ::ReadFile(file, bytes, static_cast<DWORD>(length.QuadPart), &got, NULL);
    if (bytes)
        ::GlobalUnlock(block);
    if (!read || got != static_cast<DWORD>(length.QuadPart)) {
        ::GlobalFree(block);
        return NULL;
    }
    *size = length.QuadPart;
    return block;
}

class GrHlpProtocolFactory : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = NULL;
        if (riid != IID_IUnknown && riid != IID_IClassFactory)
            return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_refs)); }
    // The one static factory is never freed.
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(::InterlockedDecrement(&m_refs)); }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = NULL;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        GrHlpProtocol* protocol = new (std::nothrow) GrHlpProtocol;
        if (!protocol)
            return E_OUTOFMEMORY;
        HRESULT hr = protocol->QueryInterface(riid, ppv);
        if (FAILED(hr))
            delete protocol;
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override
    {
        if (lock)
            ::InterlockedIncrement(&g_factoryLocks);
        else
            ::InterlockedDecrement(&g_factoryLocks);
        return S_OK;
    }

private:
    LONG m_refs = 1;
};

GrHlpProtocolFactory g_factory;

} // namespace

GrHlpProtocol::GrHlpProtocol() : m_handle(g_nextHandle++)
{
    ::InterlockedIncrement(&g_liveObjects);
    g_liveByHandle[m_handle] = this;
}

GrHlpProtocol::~GrHlpProtocol()
{
    g_liveByHandle.erase(m_handle);
    if (m_stream)
        m_stream->Release();
    if (m_sink)
        m_sink->Release();
    ::InterlockedDecrement(&g_liveObjects);
}

STDMETHODIMP GrHlpProtocol::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = NULL;
    if (riid != IID_IUnknown && riid != IID_IInternetProtocol && riid != IID_IInternetProtocolRoot)
        return E_NOINTERFACE;
    *ppv = static_cast<IInternetProtocol*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) GrHlpProtocol::AddRef()
{
    return static_cast<ULONG>(::InterlockedIncrement(&m_refs));
}

STDMETHODIMP_(ULONG) GrHlpProtocol::Release()
{
    LONG refs = ::InterlockedDecrement(&m_refs);
    if (refs == 0)
        delete this;
    return static_cast<ULONG>(refs);
}

void GrHlpProtocol::ReadPostData(IInternetBindInfo* bindInfo, DWORD, BINDINFO* info)
{
    if (info->stgmedData.tymed == TYMED_ISTREAM && info->stgmedData.pstm) {
        IStream* body = info->stgmedData.pstm;
        STATSTG stat = {};
        if (FAILED(body->Stat(&stat, STATFLAG_NONAME)))
            return;
        if (stat.cbSize.QuadPart > kMaxPostBytes) {
            m_postTooLong = true;
            return;
        }
        std::string data(static_cast<size_t>(stat.cbSize.QuadPart), '\0');
        ULONG got = 0;
        if (!data.empty() && FAILED(body->Read(&data[0], static_cast<ULONG>(data.size()), &got)))
            return;
        data.resize(got);
        m_postData = data;
        LARGE_INTEGER start = {};
        body->Seek(start, STREAM_SEEK_SET, NULL);
        return;
    }
    if (info->stgmedData.tymed == TYMED_HGLOBAL && info->stgmedData.hGlobal && info->cbstgmedData) {
        if (info->cbstgmedData > kMaxPostBytes ||
            ::GlobalSize(info->stgmedData.hGlobal) < static_cast<SIZE_T>(info->cbstgmedData)) {
            m_postTooLong = true;
            return;
        }
        const char* block = static_cast<const char*>(::GlobalLock(info->stgmedData.hGlobal));
        if (block) {
            m_postData.assign(block, info->cbstgmedData);
            ::GlobalUnlock(info->stgmedData.hGlobal);
        }
        LPOLESTR type = NULL;
        ULONG fetched = 0;
        if (SUCCEEDED(bindInfo->GetBindString(BINDSTRING_POST_DATA_MIME, &type, 1, &fetched)) && fetched && type) {
            m_postType = type;
        }
        if (type)
            ::CoTaskMemFree(type);
    }
}

STDMETHODIMP GrHlpProtocol::Start(LPCWSTR szUrl, IInternetProtocolSink* pOIProtSink, IInternetBindInfo* pOIBindInfo,
                                  DWORD, HANDLE_PTR)
{
    if (!szUrl || !pOIProtSink)
        return E_INVALIDARG;
    m_postData.clear();
    m_postType.clear();
    m_postTooLong = false;
    m_url = szUrl;
    if (pOIBindInfo) {
        DWORD bindFlags = 0;
        BINDINFO info = {};
        info.cbSize = sizeof info;
        if (SUCCEEDED(pOIBindInfo->GetBindInfo(&bindFlags, &info))) {
            m_async = (bindFlags & BINDF_ASYNCHRONOUS) != 0;
            if (info.dwBindVerb == BINDVERB_POST)
                ReadPostData(pOIBindInfo, bindFlags, &info);
            ::ReleaseBindInfo(&info);
        }
    }
    pOIProtSink->AddRef();
    if (m_sink)
        m_sink->Release();
    m_sink = pOIProtSink;
    m_sinkHandle = g_nextSinkHandle++;
    PROTOCOLDATA data = {};
    data.grfFlags = PI_FORCE_ASYNC;
    m_sink->Switch(&data);
    return E_PENDING;
}

STDMETHODIMP GrHlpProtocol::Continue(PROTOCOLDATA*)
{
    try {
        HandleRequest();
    } catch (...) {
        ReportError("Unknown error during GrHlpProtocol::HandleRequest\n");
    }
    return E_PENDING;
}

void GrHlpProtocol::HandleRequest()
{
    if (!m_sink)
        return;
    if (m_url == g_startUrl || m_url == g_startUrl + L"/") {
        ServeFile(g_pageFile, g_pageType, m_sink);
        return;
    }
    GrHlpFetchRequest request;
    request.async = m_async;
    request.protocolHandle = m_handle;
    request.sinkHandle = m_sinkHandle;
    request.url = WideToAnsi(m_url);
    request.contentType = WideToAnsi(m_postType);
    request.postData = m_postData;
    m_postData.clear();
    GrHlpFileRecord answer;
    // A body too long for the record fails here: nothing goes to the engine.
    if (m_postTooLong || SendFetchRequest(request, &answer)) {
        ServeFile(AnsiToWide(answer.file), AnsiToWide(answer.contentType), m_sink);
        return;
    }
    m_waitingReady = true;
}

HRESULT GrHlpProtocol::FailServing(HRESULT result)
{
    // The browser is told, so that it does not wait for the resource.
    if (m_sink)
        m_sink->ReportResult(INET_E_DOWNLOAD_FAILURE, 0, NULL);
    return result;
}

HRESULT GrHlpProtocol::ServeFile(const std::wstring& file, const std::wstring& contentType,
                                 IInternetProtocolSink* sink)
{
    if (!sink)
        sink = m_sink;
    if (!sink)
        return S_FALSE;
    m_waitingReady = false;
    sink->AddRef();
    if (m_sink)
        m_sink->Release();
    m_sink = sink;
    if (file.find(L".js") != std::wstring::npos)
        m_sink->ReportProgress(BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE, L"application/x-javascript");
    else if (!contentType.empty())
        m_sink->ReportProgress(BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE, contentType.c_str());
    // No file named (a request that failed or was not answered) is a file not found.
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    FileHandle handle(file.empty() ? INVALID_HANDLE_VALUE
                                   : ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                                   FILE_ATTRIBUTE_NORMAL, NULL));
    if (!handle.IsOpen()) {
        char text[1024];
        std::snprintf(text, sizeof text, "f=%s\r\nct=%s\r\nerror=%ld", WideToAnsi(file).c_str(),
                      WideToAnsi(contentType).c_str(), static_cast<long>(::GetLastError()));
        ShowGrHlpBox(text, "error opening file");
        return FailServing(S_FALSE);
    }
    __int64 size = 0;
    HGLOBAL block = ReadServedFile(handle.Get(), &size);
    if (!block)
        return FailServing(S_FALSE);
    handle.Close();
    if (m_stream)
        m_stream->Release();
    m_stream = nullptr;
    HRESULT hr = ::CreateStreamOnHGlobal(block, TRUE, &m_stream);
    if (FAILED(hr)) {
        ::GlobalFree(block);
        return FailServing(hr);
    }
    m_total = static_cast<ULONG>(size);
    m_position = 0;
    m_sink->ReportProgress(BINDSTATUS_CACHEFILENAMEAVAILABLE, file.c_str());
    m_sink->ReportData(BSCF_FIRSTDATANOTIFICATION, 0, m_total);
    m_served = true;
    g_startUrl = L"-";
    return S_OK;
}

STDMETHODIMP GrHlpProtocol::Terminate(DWORD)
{
    if (m_sink)
        m_sink->Release();
    m_sink = nullptr;
    m_sinkHandle = 0;
    m_waitingReady = false;
    if (m_stream)
        m_stream->Release();
    m_stream = nullptr;
    return S_OK;
}

STDMETHODIMP GrHlpProtocol::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    if (pcbRead)
        *pcbRead = 0;
    if (!m_stream)
        return S_FALSE;
    LARGE_INTEGER at;
    at.QuadPart = m_position;
    ULONG got = 0;
    if (FAILED(m_stream->Seek(at, STREAM_SEEK_SET, NULL)) || FAILED(m_stream->Read(pv, cb, &got)))
        return INET_E_DOWNLOAD_FAILURE;
    if (pcbRead)
        *pcbRead = got;
    if (got == 0)
        return S_FALSE;
    m_position += got;
    if (!m_sink)
        return m_position < m_total ? S_OK : S_FALSE;
    if (m_position < m_total) {
        m_sink->ReportData(BSCF_INTERMEDIATEDATANOTIFICATION, m_position, m_total);
        return S_OK;
    }
    m_sink->ReportData(BSCF_LASTDATANOTIFICATION, m_total, m_total);
    m_sink->ReportResult(S_OK, 0, NULL);
    return S_FALSE;
}

void RegisterGrHlpProtocol()
{
    if (g_session)
        return;
    if (FAILED(::CoInternetGetSession(0, &g_session, 0)) || !g_session) {
        g_session = nullptr;
        return;
    }
    for (const wchar_t* scheme : kSchemes)
        g_session->RegisterNameSpace(&g_factory, kGrHlpProtocolClsid, scheme, 0, NULL, 0);
}

void UnregisterGrHlpProtocol()
{
    if (!g_session)
        return;
    for (const wchar_t* scheme : kSchemes)
        g_session->UnregisterNameSpace(&g_factory, scheme);
    g_session->Release();
    g_session = nullptr;
}

void SetGrHlpProtocolPage(const std::wstring& startUrl, const std::wstring& pageFile, const std::wstring& type)
{
    g_startUrl = startUrl;
    g_pageFile = pageFile;
    g_pageType = type;
}

const std::wstring& GrHlpStartUrl()
{
    return g_startUrl;
}

bool ServeReadyFile(DWORD protocolHandle, DWORD sinkHandle, const GrHlpFileRecord& file)
{
    auto found = g_liveByHandle.find(protocolHandle);
    if (found == g_liveByHandle.end())
        return false;
    GrHlpProtocol* protocol = found->second;
    if (!sinkHandle || protocol->SinkHandle() != sinkHandle || !protocol->WaitingReady())
        return false;
    protocol->AddRef();
    protocol->ServeFile(AnsiToWide(file.file), AnsiToWide(file.contentType), nullptr);
    protocol->Release();
    return true;
}

long GrHlpLiveProtocols()
{
    return g_liveObjects;
}
