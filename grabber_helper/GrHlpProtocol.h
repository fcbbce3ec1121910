// grabber_helper/GrHlpProtocol.h
#pragma once
#include "grabber/engine/GrHlpChannel.h"
#include <urlmon.h>
#include <string>

// The page-serving protocol: a temporary namespace handler for http, https and ftp in this
// process.  The start URL (and it with "/" appended) is served from the page file until a first
// file has been served; every other URL is asked of the engine and served from the file it names.
// Every call runs on the main thread, where the browser lives.
class GrHlpProtocol : public IInternetProtocol {
public:
    // The largest file served: the stream's position and total are 32-bit, and the block is
    // taken whole.
    static const __int64 kMaxServedBytes = 256 * 1024 * 1024;

    GrHlpProtocol();
    virtual ~GrHlpProtocol();
    GrHlpProtocol(const GrHlpProtocol&) = delete;
    GrHlpProtocol& operator=(const GrHlpProtocol&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Start(LPCWSTR szUrl, IInternetProtocolSink* pOIProtSink, IInternetBindInfo* pOIBindInfo,
                       DWORD grfPI, HANDLE_PTR dwReserved) override;
    STDMETHODIMP Continue(PROTOCOLDATA* pProtocolData) override;
    STDMETHODIMP Abort(HRESULT, DWORD) override { return S_OK; }
    STDMETHODIMP Terminate(DWORD dwOptions) override;
    STDMETHODIMP Suspend() override { return E_NOTIMPL; }
    STDMETHODIMP Resume() override { return E_NOTIMPL; }
    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return S_OK; }
    STDMETHODIMP LockRequest(DWORD) override { return S_OK; }
    STDMETHODIMP UnlockRequest() override { return S_OK; }

    // S_OK when the file is being served; S_FALSE (the sink told of the failure) when it cannot be.
    // A null sink keeps the current one.
    HRESULT ServeFile(const std::wstring& file, const std::wstring& contentType, IInternetProtocolSink* sink);

    // The serial ids the fetch request names this object and its current request by.
    DWORD Handle() const { return m_handle; }
    DWORD SinkHandle() const { return m_sinkHandle; }
    // True while the engine's answer to the current request is to come as a file-ready record.
    bool WaitingReady() const { return m_waitingReady; }

private:
    void HandleRequest();
    void ReadPostData(IInternetBindInfo* bindInfo, DWORD bindFlags, BINDINFO* info);
    HRESULT FailServing(HRESULT result);

    IInternetProtocolSink* m_sink = nullptr;
    IStream* m_stream = nullptr;
    ULONG m_position = 0;
    ULONG m_total = 0;
    std::wstring m_url;
    std::wstring m_postType;
    std::string m_postData;
    bool m_postTooLong = false;
    bool m_served = false;
    bool m_async = false;
    bool m_waitingReady = false;
    LONG m_refs = 0;
    DWORD m_handle;
    DWORD m_sinkHandle = 0;
};

// Once per process; nothing when the internet session cannot be had.
void RegisterGrHlpProtocol();
void UnregisterGrHlpProtocol();
// The start URL, the page file and its content type, as the mode's start step sets them.
void SetGrHlpProtocolPage(const std::wstring& startUrl, const std::wstring& pageFile, const std::wstring& type);
const std::wstring& GrHlpStartUrl();
// A file-ready record from the engine: served when its handles name an open request of a live
// protocol object; ignored otherwise.  Main thread.
bool ServeReadyFile(DWORD protocolHandle, DWORD sinkHandle, const GrHlpFileRecord& file);
long GrHlpLiveProtocols();
