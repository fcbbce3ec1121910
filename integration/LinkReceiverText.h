// integration/LinkReceiverText.h
#pragma once
#include <windows.h>
#include <oleauto.h>
#include "platform/mfc/CString.h"

struct TransmittedLink;
class SessionManager;

// The helpers both halves of the link receiver use (integration/COrxLinkTransmitter*.cpp).

// The text in the code page; empty when the text alone (without its null) is `limit` bytes or
// longer (0: no limit), so that a limit of 5000 keeps 4999 bytes.
CString NarrowText(const wchar_t* text, UINT codePage = CP_ACP, int limit = 0);
bool ConvertsTo(const wchar_t* text, UINT codePage);
// The code page of a charset name that converts the address: its Internet encoding, then its code
// page; 0 (ANSI) when neither does.
UINT CodePageOfCharset(BSTR charset, const wchar_t* address);
// A one- or two-dimensional array that really holds BSTRs.
bool IsBstrArray(SAFEARRAY* array, UINT dimensions);
// A decimal size of 1-63 characters as a signed 64-bit number; 0 for anything else (a text that
// is no whole number or lies outside the 64-bit range).
__int64 ParseSizeText(const wchar_t* text);
// The address in the code page asked for, else the ANSI one; an address whose characters do not
// survive that page goes on as escaped UTF-8 (code page 65001).  E_FAIL when it converts to nothing.
HRESULT ConvertLinkAddress(const wchar_t* url, UINT codePage, CString& out, UINT& usedCodePage);

// A caller may name a local copy of the file only when it is the browser cache's entry of that
// very address.
bool IsCacheEntryOf(const char* url, const wchar_t* localCopy);
// A caller's folder for "save at once": the download folder or a category's folder (or below).
bool IsSaveFolderAllowed(const wchar_t* folder);

// The owner page's and the first request's fields of a download: the owner fields only with an
// owner page, the first request's only with a first address; empty texts are not stored.
void SetOwnerPageAndFirstUrl(SessionManager& download, const CString& ownerPage, const CString& ownerCookies,
                             const CString& ownerUser, const CString& ownerPassword, const CString& firstUrl,
                             const CString& firstPostData, const CString& firstCookies, const CString& firstUser,
                             const CString& firstPassword, const CString& firstPostDataType);

// Waits, dispatching messages, until the main window exists or the bound has passed.
bool WaitForMainWindow();

class LinkLockHolder {
public:
    explicit LinkLockHolder(CRITICAL_SECTION* lock) : m_lock(lock)
    {
        if (m_lock)
            EnterCriticalSection(m_lock);
    }
    ~LinkLockHolder()
    {
        if (m_lock)
            LeaveCriticalSection(m_lock);
    }
    LinkLockHolder(const LinkLockHolder&) = delete;
    LinkLockHolder& operator=(const LinkLockHolder&) = delete;

private:
    CRITICAL_SECTION* m_lock;
};
