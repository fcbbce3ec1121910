// grabber_helper/GrHlpPageBind.cpp
#include "grabber_helper/GrHlpPageBind.h"
#include "platform/ErrorReport.h"

bool GrHlpPageBind::Start(const std::wstring& url, __int64 maxBytes, Done done)
{
    IMoniker* moniker = nullptr;
    if (FAILED(::CreateURLMonikerEx(NULL, url.c_str(), &moniker, URL_MK_UNIFORM)) || !moniker)
        return false;
    GrHlpPageBind* callback = new (std::nothrow) GrHlpPageBind(maxBytes, std::move(done));
    IBindCtx* context = nullptr;
    bool started = false;
    if (callback && SUCCEEDED(::CreateAsyncBindCtx(0, callback, NULL, &context))) {
        IStream* stream = nullptr;
        HRESULT hr = moniker->BindToStorage(context, NULL, IID_IStream, reinterpret_cast<void**>(&stream));
        if (stream)
            stream->Release();
        // An asynchronous bind reports its end through OnStopBinding, a failed start does not.
        started = SUCCEEDED(hr) || hr == MK_S_ASYNCHRONOUS;
        if (!started)
            callback->m_finished = true;
        context->Release();
    }
    if (callback)
        callback->Release();
    moniker->Release();
    return started;
}

GrHlpPageBind::~GrHlpPageBind()
{
    if (m_binding)
        m_binding->Release();
}

STDMETHODIMP GrHlpPageBind::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = NULL;
    if (riid != IID_IUnknown && riid != IID_IBindStatusCallback)
        return E_NOINTERFACE;
    *ppv = static_cast<IBindStatusCallback*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) GrHlpPageBind::AddRef()
{
    return static_cast<ULONG>(::InterlockedIncrement(&m_refs));
}

STDMETHODIMP_(ULONG) GrHlpPageBind::Release()
{
    LONG refs = ::InterlockedDecrement(&m_refs);
    if (refs == 0)
        delete this;
    return static_cast<ULONG>(refs);
}

STDMETHODIMP GrHlpPageBind::OnStartBinding(DWORD, IBinding* pib)
{
    if (pib) {
        pib->AddRef();
        m_binding = pib;
    }
    return S_OK;
}

STDMETHODIMP GrHlpPageBind::GetBindInfo(DWORD* grfBINDF, BINDINFO* pbindinfo)
{
    if (!grfBINDF || !pbindinfo)
        return E_INVALIDARG;
    *grfBINDF = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE | BINDF_PULLDATA | BINDF_NOWRITECACHE;
    const ULONG size = pbindinfo->cbSize;
    ZeroMemory(pbindinfo, size);
    pbindinfo->cbSize = size;
    pbindinfo->dwBindVerb = BINDVERB_GET;
    return S_OK;
}

STDMETHODIMP GrHlpPageBind::OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM* pstgmed)
{
    if (!pstgmed || pstgmed->tymed != TYMED_ISTREAM || !pstgmed->pstm)
        return S_OK;
    char buffer[16384];
    for (;;) {
        ULONG got = 0;
        HRESULT hr = pstgmed->pstm->Read(buffer, sizeof buffer, &got);
        if (got > 0 && !m_tooLong) {
            if (static_cast<__int64>(m_bytes.size()) + got > m_maxBytes) {
                m_tooLong = true;
                m_bytes.clear();
                if (m_binding)
                    m_binding->Abort();
            } else {
                m_bytes.append(buffer, got);
            }
        }
        if (hr != S_OK || got == 0)
            break;
    }
    return S_OK;
}

STDMETHODIMP GrHlpPageBind::OnStopBinding(HRESULT hresult, LPCWSTR)
{
    if (m_finished)
        return S_OK;
    m_finished = true;
    Done done = std::move(m_done);
    if (m_binding)
        m_binding->Release();
    m_binding = nullptr;
    try {
        if (done)
            done(SUCCEEDED(hresult) && !m_tooLong, m_bytes);
    } catch (...) {
        ReportError("Unknown error during GrHlpPageBind::OnStopBinding\n");
    }
    return S_OK;
}
