// integration/COrxLinkTransmitter.cpp
#include "integration/COrxLinkTransmitter.h"
#include "dialogs/MainWndPayloads.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/ProgramPointers.h"
#include "integration/LinkReceiverHost.h"
#include "integration/LinkReceiverText.h"
#include "integration/TransmittedLink.h"
#include "integration/UrlExceptionList.h"
#include "options/SpecialKeysSettings.h"
#include "platform/mfc/CException.h"
#include "urlmodel/InterceptedLinkMemory.h"
#include <cstring>
#include <memory>
#include <initializer_list>

const CLSID CLSID_OrxLinkTransmitter = {0x81F8E301, 0x27A9, 0x404C, {0xB9, 0x67, 0x2F, 0x6A, 0xA5, 0x71, 0xC6, 0x81}};
const IID IID_IOrxLinkTransmitter = {0x923F2E22, 0xB4C2, 0x4C1C, {0x97, 0x08, 0xAA, 0x68, 0x83, 0x92, 0xF0, 0x93}};
const IID IID_IOrxLinkTransmitter2 = {0x74E74FFC, 0xA5CB, 0x4962, {0x99, 0x03, 0xCB, 0xA7, 0x14, 0xA3, 0x41, 0x6A}};

namespace {

const DWORD kWindowWaitMs = 60000;

const int kExtras = 19;

bool HasAcceptedScheme(const CString& url)
{
    for (const char* prefix : {"http://", "ftp://", "mms://", "https://", "rtmp://"})
        if (_strnicmp(url, prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

// The main window's address exceptions, unless the link is forced and the browser is sure.
bool IsExceptedAddress(const CString& url, DWORD flags)
{
    if ((flags & TF_FORCED) && !(flags & TF_NOT_SURE))
        return false;
    UrlExceptionList* exceptions = GetUrlExceptionList();
    return exceptions && exceptions->IsExcepted(url);
}

// A link that a download waiting for its refreshed address opened itself goes back to the browser.
bool IsPendingRefreshPage(const CString& url, DWORD flags)
{
    LinkReceiverHost* host = GetLinkReceiverHost();
    return host && (flags & TF_AUTOMATIC) && host->IsAwaitedRefreshPage(url);
}

// What the main window's answer is remembered by when it declines: copies, taken before the send.
struct DeclineKey {
    CString url, user, password, referer, cookies;
    int postLength;
};

} // namespace

#ifdef ORX_TEST_SEAMS
DWORD COrxLinkTransmitter::s_windowWaitMs = kWindowWaitMs;
#endif

DWORD COrxLinkTransmitter::WindowWaitMs()
{
#ifdef ORX_TEST_SEAMS
    return s_windowWaitMs;
#else
    return kWindowWaitMs;
#endif
}

// The further texts of one link (elements 0-18 of slot 4's array).
struct COrxLinkTransmitter::Extras {
    CString text[kExtras];
    const wchar_t* description = nullptr;  // element 2, borrowed from the caller's array
    const wchar_t* localCopy = nullptr;    // element 1, likewise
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
        fields.text[0] = NarrowText(extras.bstrVal, CP_ACP, 2000);
        fields.present[0] = extras.bstrVal != NULL;
    } else if (extras.vt == (VT_ARRAY | VT_BSTR) && IsBstrArray(extras.parray, 1)) {
        // Elements are read by their absolute index, each only where the array's bounds hold it.
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(extras.parray, 1, &lower);
        SafeArrayGetUBound(extras.parray, 1, &upper);
        const __int64 n = static_cast<__int64>(upper) - lower;
        for (LONG k = 0; k < kExtras && n >= 3; ++k) {
            if (k >= 4 && n < k)
                break;
            if (k < lower || k > upper || FAILED(SafeArrayGetElement(extras.parray, &k, &elements[k])))
                continue;
            fields.present[k] = elements[k] != NULL;
            if (k == 2)
                fields.description = elements[k];
            else
                fields.text[k] = NarrowText(elements[k], CP_ACP, k == 0 ? 2000 : 0);
        }
        fields.localCopy = elements[1];
        fields.size = ParseSizeText(elements[6]);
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
    LinkLockHolder lock(m_linkLock);
    try {
        std::unique_ptr<TransmittedLink> link(new TransmittedLink);
        link->flags = static_cast<DWORD>(flags);
        HRESULT converted = ConvertLinkAddress(url, codePage, link->url, link->codePage);
        if (converted != S_OK)
            return converted;
        if (!HasAcceptedScheme(link->url) || IsExceptedAddress(link->url, link->flags) ||
            IsPendingRefreshPage(link->url, link->flags))
            return E_NOTIMPL;
        link->referer = NarrowText(referer, CP_ACP, 5000);
        link->cookies = NarrowText(cookies, CP_ACP, 10000);
        link->postData = NarrowText(postData, CP_ACP, 500000);
        link->user = NarrowText(user, CP_ACP, 99);
        link->password = NarrowText(password, CP_ACP, 99);
        link->localPath = NarrowText(localPath);
        if (localPath && *localPath)
            link->localPathWide = localPath;
        // A caller's folder is saved into at once only where the user's downloads go; elsewhere the
        // download dialog asks.
        if ((link->flags & TF_SAVE_TO_GIVEN_PATH) && localPath && *localPath && !IsSaveFolderAllowed(localPath))
            link->flags &= ~static_cast<DWORD>(TF_SAVE_TO_GIVEN_PATH);
        if (!(link->flags & TF_NOT_SURE) || (link->flags & TF_NAME_GIVEN))
            link->localFileName = NarrowText(localFileName);
        if (extras)
            TakeExtras(*extras, *link);
        if (link->extra8.IsEmpty() && (link->flags & TF_NO_FOLLOWUP_TEST))
            link->extra8 = "OrvexLnk";
        HRESULT filtered = FilterRepeats(*link);
        if (filtered != S_FALSE)
            return filtered;
        return HandOver(std::move(link));
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    GlobalErrorLog().Write("Unknown error during COrxLinkTransmitter::DoSendLink()\n", 1);
    return E_FAIL;
}

void COrxLinkTransmitter::TakeExtras(const Extras& extras, TransmittedLink& link)
{
    link.userAgent = extras.text[0];
    // A copy the transfer would take instead of fetching: only the browser cache's own.
    if (IsCacheEntryOf(link.url, extras.localCopy)) {
        link.readyFilePath = extras.text[1];
        link.extra3 = extras.text[3];
    }
    link.linkText.Assign(extras.description);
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

HRESULT COrxLinkTransmitter::FilterRepeats(TransmittedLink& link)
{
    InterceptedLinkMemory& caught = GetInterceptedLinkMemory();
    InterceptedLinkMemory& declined = GetDeclinedLinkMemory();
    if (link.flags & TF_FORCED) {
        caught.Reset();
        return S_FALSE;
    }
    if (declined.CheckAndRemember(link.url, link.user, link.password, link.referer, link.cookies,
                                  link.postData.GetLength(), 0, false))
        return E_NOTIMPL;
    if (!link.firstUrl.IsEmpty() &&
        declined.CheckAndRemember(link.firstUrl, link.firstUser, link.firstPassword, link.referer, link.firstCookies,
                                  link.firstPostData.GetLength(), 0, false))
        return E_NOTIMPL;
    if (caught.CheckAndRemember(link.url, link.user, link.password, link.referer, link.cookies,
                                link.postData.GetLength(), link.size, true))
        return S_OK;  // the browser is told the program took it: it has, a moment ago
    if (!(link.flags & TF_NO_FOLLOWUP_TEST)) {
        int playerFetch = 0;
        if (caught.IsFollowUpCatch(link.url, link.referer, playerFetch))
            return E_NOTIMPL;
        if (playerFetch && (link.flags & TF_DEMOTABLE))
            link.flags = TF_AUTOMATIC;
    }
    return S_FALSE;
}

// Links that want an answer are handed over inside the call; the others are posted.
HRESULT COrxLinkTransmitter::HandOver(std::unique_ptr<TransmittedLink> link)
{
    if (!WaitForMainWindow())
        return E_NOTIMPL;
    const bool inside = (link->flags & (TF_AUTOMATIC | TF_NO_FOLLOWUP_TEST)) != 0 ||
                        ((link->flags & TF_NOT_SURE) && GetSpecialKeysSettings().skipHtml);
    const DeclineKey key = {link->url, link->user, link->password, link->referer, link->cookies,
                            link->postData.GetLength()};
    LPARAM payload = PayloadTable::Put(kPayloadTransmittedLink, link.get());
    if (!payload)
        return E_NOTIMPL;
    link.release();  // the table holds it now; the window takes it
    if (inside) {
        LRESULT taken = SendMessageA(MainWindowHandle, WM_TRANSMITTED_LINK, 0, payload);
        delete static_cast<TransmittedLink*>(PayloadTable::Take(kPayloadTransmittedLink, payload));
        if (taken)
            return S_OK;
        GetDeclinedLinkMemory().Store(key.url, key.user, key.password, key.referer, key.cookies, key.postLength, 0);
        return E_NOTIMPL;
    }
    if (PostMessageA(MainWindowHandle, WM_TRANSMITTED_LINK, 0, payload))
        return S_OK;
    delete static_cast<TransmittedLink*>(PayloadTable::Take(kPayloadTransmittedLink, payload));
    return E_NOTIMPL;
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
