// grabber_helper/GrHlpPageBind.h
#pragma once
#include <urlmon.h>
#include <functional>
#include <string>

// One asynchronous bind of an address to a stream, as the browser would make it: it reaches the
// helper's page-serving protocol, which serves it from the page file or through the engine.  The
// bytes are kept up to a bound; done runs once, on the binding thread's message loop.
class GrHlpPageBind : public IBindStatusCallback {
public:
    typedef std::function<void(bool ok, const std::string& bytes)> Done;

    // False (done never runs) when the bind cannot be started.
    static bool Start(const std::wstring& url, __int64 maxBytes, Done done);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP OnStartBinding(DWORD, IBinding* pib) override;
    STDMETHODIMP GetPriority(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP OnLowResource(DWORD) override { return S_OK; }
    STDMETHODIMP OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override { return S_OK; }
    STDMETHODIMP OnStopBinding(HRESULT hresult, LPCWSTR) override;
    STDMETHODIMP GetBindInfo(DWORD* grfBINDF, BINDINFO* pbindinfo) override;
    STDMETHODIMP OnDataAvailable(DWORD grfBSCF, DWORD dwSize, FORMATETC*, STGMEDIUM* pstgmed) override;
    STDMETHODIMP OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

private:
    GrHlpPageBind(__int64 maxBytes, Done done) : m_maxBytes(maxBytes), m_done(std::move(done)) {}
    virtual ~GrHlpPageBind();

    LONG m_refs = 1;
    __int64 m_maxBytes;
    Done m_done;
    std::string m_bytes;
    bool m_tooLong = false;
    bool m_finished = false;
    IBinding* m_binding = nullptr;
};
