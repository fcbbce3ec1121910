// tests/click_agent/RecordingReceiver.h
#pragma once
// A link receiver of the test's own, registered as the receiver's local server in the test's
// process: it keeps what each call brought and answers as the test says.
#include "integration/COrxLinkTransmitter.h"
#include <string>
#include <vector>

namespace orxtest {

struct ReceivedLink {
    std::wstring url, referer, cookies, postData;
    bool cookiesNull = true, postNull = true, userNull = true, passwordNull = true, pathNull = true, nameNull = true;
    long flags = 0;
    VARTYPE extrasType = VT_EMPTY, charsetType = VT_EMPTY;
    std::wstring userAgent, charset;
};

class RecordingReceiver : public IOrxLinkTransmitter, public IClassFactory {
public:
    RecordingReceiver()
    {
        CoRegisterClassObject(CLSID_OrxLinkTransmitter, static_cast<IClassFactory*>(this), CLSCTX_LOCAL_SERVER,
                              REGCLS_MULTIPLEUSE, &m_cookie);
    }
    ~RecordingReceiver() { CoRevokeClassObject(m_cookie); }
    bool Registered() const { return m_cookie != 0; }

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IOrxLinkTransmitter2 || iid == IID_IOrxLinkTransmitter)
            *object = static_cast<IOrxLinkTransmitter*>(this);
        else if (iid == IID_IClassFactory)
            *object = static_cast<IClassFactory*>(this);
        else {
            *object = NULL;
            return E_NOINTERFACE;
        }
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        return outer ? CLASS_E_NOAGGREGATION : QueryInterface(iid, object);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
    STDMETHODIMP SendLinkToOrx(BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, long) override { return E_NOTIMPL; }
    STDMETHODIMP SendLinksArray(BSTR, VARIANT*) override { return E_NOTIMPL; }
    STDMETHODIMP SendLinkToOrx2(BSTR url, BSTR referer, BSTR cookies, BSTR postData, BSTR user, BSTR password,
                                BSTR localPath, BSTR localFileName, long flags, VARIANT extras,
                                VARIANT charset) override
    {
        ReceivedLink link;
        link.url = Text(url);
        link.referer = Text(referer);
        link.cookies = Text(cookies);
        link.postData = Text(postData);
        link.cookiesNull = cookies == NULL;
        link.postNull = postData == NULL;
        link.userNull = user == NULL;
        link.passwordNull = password == NULL;
        link.pathNull = localPath == NULL;
        link.nameNull = localFileName == NULL;
        link.flags = flags;
        link.extrasType = extras.vt;
        link.charsetType = charset.vt;
        if (extras.vt == VT_BSTR)
            link.userAgent = Text(extras.bstrVal);
        if (charset.vt == VT_BSTR)
            link.charset = Text(charset.bstrVal);
        received.push_back(link);
        return answer;
    }

    std::vector<ReceivedLink> received;
    HRESULT answer = S_OK;

private:
    static std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }
    DWORD m_cookie = 0;
};

} // namespace orxtest
