// integration/COrxLinkTransmitter.cpp
#include "integration/COrxLinkTransmitter.h"
#include "dialogs/MainWndPayloads.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/ProgramPointers.h"
#include "integration/LinkReceiverHost.h"
#include "integration/TransmittedLink.h"
#include "platform/mfc/CException.h"
#include "urlmodel/UrlReencode.h"
#include <mlang.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <initializer_list>

const CLSID CLSID_OrxLinkTransmitter = {0x81F8E301, 0x27A9, 0x404C, {0xB9, 0x67, 0x2F, 0x6A, 0xA5, 0x71, 0xC6, 0x81}};
const IID IID_IOrxLinkTransmitter = {0x923F2E22, 0xB4C2, 0x4C1C, {0x97, 0x08, 0xAA, 0x68, 0x83, 0x92, 0xF0, 0x93}};
const IID IID_IOrxLinkTransmitter2 = {0x74E74FFC, 0xA5CB, 0x4962, {0x99, 0x03, 0xCB, 0xA7, 0x14, 0xA3, 0x41, 0x6A}};

namespace {

const DWORD kWindowWaitMs = 60000;

const int kExtras = 19;
// Of mlang.h; the import libraries lack them.
const CLSID kClsidMultiLanguage = {0x275C23E2, 0x3747, 0x11D0, {0x9F, 0xEA, 0x00, 0xAA, 0x00, 0x3F, 0x86, 0x46}};
const IID kIidMultiLanguage = {0x275C23E1, 0x3747, 0x11D0, {0x9F, 0xEA, 0x00, 0xAA, 0x00, 0x3F, 0x86, 0x46}};

// The text in the code page; empty when it needs `limit` bytes or more with its null (0: no limit).
CString Narrow(const wchar_t* text, UINT codePage = CP_ACP, int limit = 0)
{
    if (!text || !*text)
        return CString();
    int bytes = WideCharToMultiByte(codePage, 0, text, -1, NULL, 0, NULL, NULL);
    if (bytes <= 0 || (limit > 0 && bytes >= limit))
        return CString();
    CString out;
    WideCharToMultiByte(codePage, 0, text, -1, out.GetBuffer(bytes), bytes, NULL, NULL);
    out.ReleaseBuffer();
    return out;
}

bool Converts(const wchar_t* text, UINT codePage)
{
    return text && WideCharToMultiByte(codePage, 0, text, -1, NULL, 0, NULL, NULL) > 0;
}

// The code page of a charset name that converts the address: its Internet encoding, then its code
// page; 0 (ANSI) when neither does.
UINT CodePageOfCharset(BSTR charset, const wchar_t* address)
{
    IMultiLanguage* languages = NULL;
    UINT result = 0;
    if (FAILED(CoCreateInstance(kClsidMultiLanguage, NULL, CLSCTX_INPROC_SERVER, kIidMultiLanguage,
                                reinterpret_cast<void**>(&languages))) ||
        !languages)
        return 0;
    MIMECSETINFO info = {};
    if (SUCCEEDED(languages->GetCharsetInfo(charset, &info))) {
        if (Converts(address, info.uiInternetEncoding))
            result = info.uiInternetEncoding;
        else if (Converts(address, info.uiCodePage))
            result = info.uiCodePage;
    }
    languages->Release();
    return result;
}

// Elements are read into BSTR slots: only an array that really holds BSTRs may be read so.
bool IsBstrArray(SAFEARRAY* array, UINT dimensions)
{
    VARTYPE type = VT_EMPTY;
    return array && SafeArrayGetDim(array) == dimensions && SUCCEEDED(SafeArrayGetVartype(array, &type)) &&
           type == VT_BSTR;
}

bool HasAcceptedScheme(const CString& url)
{
    for (const char* prefix : {"http://", "ftp://", "mms://", "https://", "rtmp://"})
        if (_strnicmp(url, prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

// A link that a download waiting for its refreshed address opened itself goes back to the browser.
bool IsPendingRefreshPage(const CString& url, DWORD flags)
{
    LinkReceiverHost* host = GetLinkReceiverHost();
    return host && (flags & kLinkProbeFirst) && host->IsAwaitedRefreshPage(url);
}

bool WaitForMainWindow()
{
#ifdef ORX_TEST_SEAMS
    const DWORD bound = COrxLinkTransmitter::s_windowWaitMs;
#else
    const DWORD bound = kWindowWaitMs;
#endif
    DWORD start = GetTickCount();
    while (!MainWindowHandle || !IsWindow(MainWindowHandle)) {
        if (GetTickCount() - start >= bound)
            return false;
        WaitPumpingMessages(50);
    }
    return true;
}

class LockHolder {
public:
    explicit LockHolder(CRITICAL_SECTION* lock) : m_lock(lock)
    {
        if (m_lock)
            EnterCriticalSection(m_lock);
    }
    ~LockHolder()
    {
        if (m_lock)
            LeaveCriticalSection(m_lock);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    CRITICAL_SECTION* m_lock;
};

} // namespace

#ifdef ORX_TEST_SEAMS
DWORD COrxLinkTransmitter::s_windowWaitMs = kWindowWaitMs;
#endif

// The further texts of one link (elements 0-18 of slot 4's array).
struct COrxLinkTransmitter::Extras {
    CString text[kExtras];
    const wchar_t* description = nullptr;  // element 2, borrowed from the caller's array
    bool present[kExtras] = {};
    __int64 size = 0;
};

void WaitPumpingMessages(DWORD milliseconds)
{
    HANDLE never = CreateEventA(NULL, TRUE, FALSE, NULL);
    DWORD start = GetTickCount();
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= milliseconds)
            break;
        DWORD rc = MsgWaitForMultipleObjects(never ? 1 : 0, &never, FALSE, milliseconds - elapsed, QS_ALLINPUT);
        if (rc != WAIT_OBJECT_0 + (never ? 1 : 0))
            break;
        MSG msg;
        bool quit = false;
        while (!quit && PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                quit = true;
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (quit)
            break;
    }
    if (never)
        CloseHandle(never);
}

COrxLinkTransmitter::COrxLinkTransmitter(CRITICAL_SECTION* linkLock) : m_refs(0), m_linkLock(linkLock) {}

STDMETHODIMP COrxLinkTransmitter::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOrxLinkTransmitter) ||
        IsEqualIID(iid, IID_IOrxLinkTransmitter2)) {
        *object = static_cast<IOrxLinkTransmitter*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) COrxLinkTransmitter::AddRef()
{
    return ++m_refs;
}

STDMETHODIMP_(ULONG) COrxLinkTransmitter::Release()
{
    ULONG left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

STDMETHODIMP COrxLinkTransmitter::SendLinkToOrx(BSTR url, BSTR referer, BSTR cookies, BSTR postData, BSTR user,
                                                BSTR password, BSTR localPath, BSTR localFileName, long flags)
{
    return DoSendLink(url, referer, cookies, postData, user, password, localPath, localFileName, flags, nullptr, 0);
}

STDMETHODIMP COrxLinkTransmitter::SendLinkToOrx2(BSTR url, BSTR referer, BSTR cookies, BSTR postData, BSTR user,
                                                 BSTR password, BSTR localPath, BSTR localFileName, long flags,
                                                 VARIANT extras, VARIANT charset)
{
    Extras fields;
    BSTR elements[kExtras] = {};
    if (extras.vt == VT_BSTR) {
        fields.text[0] = Narrow(extras.bstrVal, CP_ACP, 2000);
        fields.present[0] = extras.bstrVal != NULL;
    } else if (extras.vt == (VT_ARRAY | VT_BSTR) && IsBstrArray(extras.parray, 1)) {
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(extras.parray, 1, &lower);
        SafeArrayGetUBound(extras.parray, 1, &upper);
        LONG n = upper - lower;
        for (LONG k = 0; k < kExtras && n >= 3; ++k) {
            if (k >= 4 && n < k)
                break;
            if (FAILED(SafeArrayGetElement(extras.parray, &k, &elements[k])))
                continue;
            fields.present[k] = elements[k] != NULL;
            if (k == 2)
                fields.description = elements[k];
            else
                fields.text[k] = Narrow(elements[k], CP_ACP, k == 0 ? 2000 : 0);
        }
        int sizeBytes = elements[6] ? WideCharToMultiByte(CP_ACP, 0, elements[6], -1, NULL, 0, NULL, NULL) : 0;
        fields.size = sizeBytes >= 1 && sizeBytes <= 63 ? _strtoi64(fields.text[6], NULL, 10) : 0;
    }
    UINT codePage = 0;
    if (charset.vt == VT_BSTR && charset.bstrVal)
        codePage = CodePageOfCharset(charset.bstrVal, url);
    else if (charset.vt == VT_UI4)
        codePage = charset.ulVal;
    HRESULT hr = DoSendLink(url, referer, cookies, postData, user, password, localPath, localFileName, flags, &fields,
                            codePage);
    for (BSTR& e : elements)
        SysFreeString(e);
    return hr;
}

HRESULT COrxLinkTransmitter::DoSendLink(BSTR url, BSTR referer, BSTR cookies, BSTR postData, BSTR user, BSTR password,
                                        BSTR localPath, BSTR localFileName, long flags, const Extras* extras,
                                        UINT codePage)
{
    LockHolder lock(m_linkLock);
    try {
        std::unique_ptr<TransmittedLink> link(new TransmittedLink);
        link->flags = static_cast<DWORD>(flags);
        HRESULT converted = ConvertAddress(url, codePage, *link);
        if (converted != S_OK)
            return converted;
        // A page opened for an address refresh goes back to the browser.  There is no address
        // exception list yet: until there is, no address is excepted here.
        if (!HasAcceptedScheme(link->url) || IsPendingRefreshPage(link->url, link->flags))
            return E_NOTIMPL;
        link->referer = Narrow(referer, CP_ACP, 5000);
        link->cookies = Narrow(cookies, CP_ACP, 10000);
        link->postData = Narrow(postData, CP_ACP, 500000);
        link->user = Narrow(user, CP_ACP, 99);
        link->password = Narrow(password, CP_ACP, 99);
        link->localPath = Narrow(localPath);
        if (!(link->flags & kLinkNotSure) || (link->flags & kLinkKeepLocalName))
            link->localFileName = Narrow(localFileName);
        if (extras)
            TakeExtras(*extras, *link);
        if (link->extra8.IsEmpty() && (link->flags & kLinkProbeUnlessMonitored))
            link->extra8 = "OrvexLnk";
        return HandOver(std::move(link));
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    GlobalErrorLog().Write("Unknown error during COrxLinkTransmitter::DoSendLink()\n", 1);
    return E_FAIL;
}

// The address in the code page asked for, else the ANSI one; an address whose characters do not
// survive that page goes on as escaped UTF-8.  E_FAIL when it converts to nothing.
HRESULT COrxLinkTransmitter::ConvertAddress(BSTR url, UINT codePage, TransmittedLink& link)
{
    UINT chosen = Converts(url, codePage) ? codePage : CP_ACP;
    if (!Converts(url, chosen))
        return E_FAIL;
    link.url = Narrow(url, chosen);
    if (link.url.IsEmpty() && *url) {
        char text[96];
        wsprintfA(text, "WideCharToMultiByte() has returned with error %ld in SendLinkToOrx()\r\n", GetLastError());
        GlobalErrorLog().Write(text, 0);
        return E_FAIL;
    }
    WideString roundTrip;
    roundTrip.AssignMultiByte(link.url, chosen);
    if (!roundTrip.GetText() || wcscmp(roundTrip.GetText(), url) != 0) {
        chosen = CP_UTF8;
        if (char* escaped = UrlReencode(Narrow(url, CP_UTF8))) {
            link.url = escaped;
            std::free(escaped);
        }
    }
    link.codePage = chosen;
    return S_OK;
}

void COrxLinkTransmitter::TakeExtras(const Extras& extras, TransmittedLink& link)
{
    link.userAgent = extras.text[0];
    link.readyFilePath = extras.text[1];
    link.linkText.Assign(extras.description);
    link.extra3 = extras.text[3];
    link.extra4 = extras.text[4];
    link.firstRequestContentType = extras.text[5];
    link.size = extras.size;
    link.ownerPage = extras.text[7];
    link.extra8 = extras.text[8];
    link.ownerCookies = extras.text[9];
    link.ownerUser = extras.text[10];
    link.ownerPassword = extras.text[11];
    if (extras.present[12] && !extras.text[12].IsEmpty()) {
        link.firstUrl = extras.text[12];
        link.firstPostData = extras.text[13];
        link.firstCookies = extras.text[14];
        link.firstUser = extras.text[15];
        link.firstPassword = extras.text[16];
        link.firstPostDataType = extras.text[17];
    }
    link.extraHeaders = extras.text[18];
}

// Links that want an answer are handed over inside the call; the others are posted.
HRESULT COrxLinkTransmitter::HandOver(std::unique_ptr<TransmittedLink> link)
{
    if (!WaitForMainWindow())
        return E_NOTIMPL;
    bool inside = (link->flags & (kLinkProbeFirst | kLinkProbeUnlessMonitored)) != 0;
    LPARAM key = PayloadTable::Put(kPayloadTransmittedLink, link.get());
    if (!key)
        return E_NOTIMPL;
    link.release();  // the table holds it now; the window takes it
    if (inside) {
        LRESULT taken = SendMessageA(MainWindowHandle, WM_TRANSMITTED_LINK, 0, key);
        delete static_cast<TransmittedLink*>(PayloadTable::Take(kPayloadTransmittedLink, key));
        return taken ? S_OK : E_NOTIMPL;
    }
    if (PostMessageA(MainWindowHandle, WM_TRANSMITTED_LINK, 0, key))
        return S_OK;
    delete static_cast<TransmittedLink*>(PayloadTable::Take(kPayloadTransmittedLink, key));
    return E_NOTIMPL;
}

STDMETHODIMP COrxLinkTransmitter::SendLinksArray(BSTR pageUrl, VARIANT* links)
{
    LockHolder lock(m_linkLock);
    try {
        SAFEARRAY* array = nullptr;
        if (links && links->vt == (VT_ARRAY | VT_BSTR))
            array = links->parray;
        else if (links && links->vt == (VT_ARRAY | VT_BSTR | VT_BYREF) && links->pparray)
            array = *links->pparray;
        if (!IsBstrArray(array, 2))
            return E_INVALIDARG;
        return AddLinksOfArray(pageUrl, array);
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    GlobalErrorLog().Write("Unknown error during COrxLinkTransmitter::SendLinksArray()\n", 1);
    return E_FAIL;
}

// One download per row: column 0 the address, 1 its cookies, 2 its description, 3 the user agent
// (row 0's is the default of every row).
HRESULT COrxLinkTransmitter::AddLinksOfArray(BSTR pageUrl, SAFEARRAY* array)
{
    LONG rowLow = 0, rowHigh = -1, colLow = 0, colHigh = -1;
    SafeArrayGetLBound(array, 1, &rowLow);
    SafeArrayGetUBound(array, 1, &rowHigh);
    SafeArrayGetLBound(array, 2, &colLow);
    SafeArrayGetUBound(array, 2, &colHigh);
    LONG columns = colHigh - colLow;
    auto cell = [array](LONG row, LONG column, UINT codePage) {
        LONG index[2] = {row, column};
        BSTR text = NULL;
        CString out;
        if (SUCCEEDED(SafeArrayGetElement(array, index, &text)) && text)
            out = Narrow(text, codePage);
        SysFreeString(text);
        return out;
    };
    CSessionsArray* downloads = new CSessionsArray;
    CString page = Narrow(pageUrl);
    CString defaultAgent = columns > 2 ? cell(0, 3, CP_ACP) : CString();
    for (LONG row = rowLow; row <= rowHigh; ++row) {
        CString address = cell(row, 0, CP_ACP);
        int hash = address.Find('#');
        if (hash >= 0)
            address = address.Left(hash);
        if (address.IsEmpty())
            continue;
        CString agent = row > 0 && columns > 2 ? cell(row, 3, CP_ACP) : CString();
        CString description = columns > 1 ? cell(row, 2, CP_UTF8) : CString();
        int index = downloads->AddUrl(address, page, columns > 0 ? cell(row, 1, CP_ACP) : CString(), NULL,
                                      description, agent.IsEmpty() ? defaultAgent : agent, 0, NULL, NULL, NULL, page);
        (void)index;
    }
    LPARAM key = WaitForMainWindow() ? PayloadTable::Put(kPayloadLinksArray, downloads) : 0;
    if (key && PostMessageA(MainWindowHandle, WM_COMMAND, ID_SHOW_LINKS_FROM_BROWSER, key))
        return S_OK;
    if (key)
        PayloadTable::Take(kPayloadLinksArray, key);
    for (int i = 0; i < downloads->GetSize(); ++i)
        delete downloads->GetDownload(i);
    delete downloads;
    return E_FAIL;
}

STDMETHODIMP COrxLinkTransmitterFactory::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
        *object = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP COrxLinkTransmitterFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    COrxLinkTransmitter* transmitter = new COrxLinkTransmitter(m_linkLock);
    HRESULT hr = transmitter->QueryInterface(iid, object);
    if (FAILED(hr))
        delete transmitter;
    return hr;
}
