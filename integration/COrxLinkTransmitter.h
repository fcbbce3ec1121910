// integration/COrxLinkTransmitter.h
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <memory>

struct TransmittedLink;

// The link receiver: the COM object through which browser add-ons, the click agent and other local
// programs hand a download to the running program.  The layout is the one OrxAppTypeInfo.idl
// describes for the type-library marshaller.
extern const CLSID CLSID_OrxLinkTransmitter;   // {81F8E301-27A9-404C-B967-2F6AA571C681}
extern const IID IID_IOrxLinkTransmitter;      // {923F2E22-B4C2-4C1C-9708-AA688392F093}
extern const IID IID_IOrxLinkTransmitter2;     // {74E74FFC-A5CB-4962-9903-CBA714A3416A}

struct IOrxLinkTransmitter : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SendLinkToOrx(BSTR url, BSTR referer, BSTR cookies, BSTR postData, BSTR user,
                                                    BSTR password, BSTR localPath, BSTR localFileName,
                                                    long flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SendLinkToOrx2(BSTR url, BSTR referer, BSTR cookies, BSTR postData, BSTR user,
                                                     BSTR password, BSTR localPath, BSTR localFileName, long flags,
                                                     VARIANT extras, VARIANT charset) = 0;
    virtual HRESULT STDMETHODCALLTYPE SendLinksArray(BSTR pageUrl, VARIANT* links) = 0;
};

// Calls arrive on the user-interface thread (a single-threaded apartment), so the count is not
// locked.  Each offered link is checked and handed to the main window as WM_TRANSMITTED_LINK; the
// bits of its flags word are those of LinkFlag (integration/TransmittedLink.h).
class COrxLinkTransmitter : public IOrxLinkTransmitter {
public:
    explicit COrxLinkTransmitter(CRITICAL_SECTION* linkLock);
    virtual ~COrxLinkTransmitter() {}
    COrxLinkTransmitter(const COrxLinkTransmitter&) = delete;
    COrxLinkTransmitter& operator=(const COrxLinkTransmitter&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP SendLinkToOrx(BSTR url, BSTR referer, BSTR cookies, BSTR postData, BSTR user, BSTR password,
                               BSTR localPath, BSTR localFileName, long flags) override;
    STDMETHODIMP SendLinkToOrx2(BSTR url, BSTR referer, BSTR cookies, BSTR postData, BSTR user, BSTR password,
                                BSTR localPath, BSTR localFileName, long flags, VARIANT extras,
                                VARIANT charset) override;
    STDMETHODIMP SendLinksArray(BSTR pageUrl, VARIANT* links) override;

    // How long a link waits for the main window to exist before it is refused: a minute, which
    // tests shorten (test builds only).
    static DWORD s_windowWaitMs;
    static DWORD WindowWaitMs();

private:
    struct Extras;
    HRESULT DoSendLink(BSTR url, BSTR referer, BSTR cookies, BSTR postData, BSTR user, BSTR password,
                       BSTR localPath, BSTR localFileName, long flags, const Extras* extras, UINT codePage);
    static void TakeExtras(const Extras& extras, TransmittedLink& link);
    // Steps 9 and 10 of a link: the forced reset or the repeat filters.  S_FALSE goes on, S_OK
    // swallows the repeat, E_NOTIMPL refuses.
    static HRESULT FilterRepeats(TransmittedLink& link);
    static HRESULT HandOver(std::unique_ptr<TransmittedLink> link);
    HRESULT AddLinksOfArray(BSTR pageUrl, SAFEARRAY* array);

    ULONG m_refs;
    CRITICAL_SECTION* m_linkLock;
};

// The class object: lives on the stack of the start-up for the whole run, counts nothing.
class COrxLinkTransmitterFactory : public IClassFactory {
public:
    explicit COrxLinkTransmitterFactory(CRITICAL_SECTION* linkLock) : m_linkLock(linkLock) {}
    COrxLinkTransmitterFactory(const COrxLinkTransmitterFactory&) = delete;
    COrxLinkTransmitterFactory& operator=(const COrxLinkTransmitterFactory&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 10; }
    STDMETHODIMP_(ULONG) Release() override { return 20; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    CRITICAL_SECTION* m_linkLock;
};

// Waits that long while dispatching the thread's window messages.
void WaitPumpingMessages(DWORD milliseconds);
