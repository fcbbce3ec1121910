// integration/COrxLinkTransmitterArray.cpp
// Slot 5 of the link receiver: all links of a page, one row each, as one downloads array for the
// main window's links dialog.
#include "integration/COrxLinkTransmitter.h"
#include "dialogs/MainWndPayloads.h"
#include "engine/CSessionsArray.h"
#include "engine/LocalFileName.h"
#include "engine/SessionManager.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/ProgramPointers.h"
#include "integration/LinkReceiverText.h"
#include "integration/TransmittedLink.h"
#include "platform/mfc/CException.h"
#include <cstring>
#include <string>

namespace {

// Rows beyond this are not read: no page offers more links.
const __int64 kMaxPageRows = 100000;
const char kButtonLibrary[] = "orxbrbtn.dll";

// The cells of a two-dimensional BSTR array, addressed by (row, column) with their absolute
// indices; a cell outside the bounds reads as empty.
class LinkGrid {
public:
    explicit LinkGrid(SAFEARRAY* array) : m_array(array)
    {
        SafeArrayGetLBound(array, 1, &m_rowLow);
        SafeArrayGetUBound(array, 1, &m_rowHigh);
        SafeArrayGetLBound(array, 2, &m_colLow);
        SafeArrayGetUBound(array, 2, &m_colHigh);
    }
    // Upper minus lower bound of the columns: "more than 3 columns" is a span above 2.
    __int64 ColumnSpan() const { return static_cast<__int64>(m_colHigh) - m_colLow; }
    LONG RowLow() const { return m_rowLow; }
    LONG RowHigh() const
    {
        const __int64 last = static_cast<__int64>(m_rowLow) + kMaxPageRows - 1;
        return m_rowHigh > last ? static_cast<LONG>(last) : m_rowHigh;
    }
    std::wstring Wide(LONG row, LONG column) const
    {
        if (row < m_rowLow || row > m_rowHigh || column < m_colLow || column > m_colHigh)
            return std::wstring();
        LONG index[2] = {row, column};
        BSTR text = NULL;
        std::wstring out;
        if (SUCCEEDED(SafeArrayGetElement(m_array, index, &text)) && text)
            out.assign(text, SysStringLen(text));
        SysFreeString(text);
        // A BSTR may hold zeros; the text ends at the first.
        out.resize(wcslen(out.c_str()));
        return out;
    }
    CString Text(LONG row, LONG column, UINT codePage = CP_ACP) const
    {
        return NarrowText(Wide(row, column).c_str(), codePage);
    }

private:
    SAFEARRAY* m_array;
    LONG m_rowLow = 0, m_rowHigh = -1, m_colLow = 0, m_colHigh = -1;
};

struct PageDefaults {
    CString page;
    CString userAgent;
    std::wstring charset;
};

// The columns after the address that one row gives (empty where the row is too narrow).
struct RowFields {
    CString cookies, description, userAgent, suggestedName, copyExtension, postDataType, firstReplyType;
    CString ownerPage, senderName, ownerCookies, ownerUser, ownerPassword;
    CString firstUrl, firstPostData, firstCookies, firstUser, firstPassword, firstPostDataType, rtmpReferer;
    std::wstring localCopy, wideName;
    __int64 size = 0;
};

RowFields ReadRow(const LinkGrid& grid, LONG row, const PageDefaults& page)
{
    RowFields f;
    const __int64 span = grid.ColumnSpan();
    f.cookies = grid.Text(row, 1);
    f.description = grid.Text(row, 2, CP_UTF8);
    if (span > 6) {
        f.localCopy = grid.Wide(row, 5);
        f.suggestedName = grid.Text(row, 6);
        f.wideName = grid.Wide(row, 6);
        f.copyExtension = grid.Text(row, 7);
    }
    if (span > 20) {
        CString* texts[] = {&f.postDataType, &f.firstReplyType, nullptr,     &f.ownerPage,     &f.senderName,
                            &f.ownerCookies, &f.ownerUser,      &f.ownerPassword, &f.firstUrl, &f.firstPostData,
                            &f.firstCookies, &f.firstUser,      &f.firstPassword, &f.firstPostDataType};
        for (LONG k = 0; k < 14; ++k)
            if (texts[k])
                *texts[k] = grid.Text(row, 8 + k);
        f.size = ParseSizeText(grid.Wide(row, 10).c_str());
    }
    const CString own = span > 2 && row > 0 ? grid.Text(row, 3) : CString();
    f.userAgent = own.IsEmpty() ? page.userAgent : own;
    if (span > 23)
        f.rtmpReferer = grid.Text(row, 24);
    return f;
}

// The row's download added to the array; -1 when it cannot be added.
int AddRow(CSessionsArray& downloads, const CString& address, UINT codePage, const RowFields& f,
           const LinkGrid& grid, LONG row, const PageDefaults& page)
{
    const bool rtmp = _strnicmp(address, "rtmp://", 7) == 0;
    int index;
    if (rtmp) {
        const bool wide = grid.ColumnSpan() > 23;
        index = downloads.AddFromParts(address, wide ? (const char*)f.rtmpReferer : NULL,
                                       wide ? (const char*)grid.Text(row, 3) : NULL, f.firstReplyType, f.postDataType,
                                       NULL, f.cookies);
    } else {
        const bool cached = IsCacheEntryOf(address, f.localCopy.c_str());
        index = downloads.AddUrl(address, page.page, f.cookies, NULL, f.description, f.userAgent,
                                 static_cast<int>(codePage), cached ? f.localCopy.c_str() : NULL, f.copyExtension,
                                 f.suggestedName, f.copyExtension.IsEmpty() ? (const char*)page.page : NULL);
    }
    if (index < 0)
        return -1;
    SessionManager& d = *downloads.GetDownload(index);
    URL& url = d.url;
    url.codePage = codePage;
    if (rtmp) {
        if (!f.suggestedName.IsEmpty())
            url.dispositionName = f.suggestedName;
    } else {
        url.postDataType = f.postDataType;
        url.FRCType = f.firstReplyType;
    }
    SetOwnerPageAndFirstUrl(d, f.ownerPage, f.ownerCookies, f.ownerUser, f.ownerPassword, f.firstUrl,
                            f.firstPostData, f.firstCookies, f.firstUser, f.firstPassword, f.firstPostDataType);
    url.extra8 = f.senderName;
    if (f.senderName.CompareNoCase(kButtonLibrary) == 0) {
        url.cFlags |= TF_FROM_BUTTON;
        url.bChCnt = 1;
    }
    url.FRFileSize = f.size;
    if (!f.wideName.empty()) {
        WideString name(f.wideName.c_str());
        SanitizeLocalFileName(name);
        if (!name.IsEmpty()) {
            url.set_localFileNameW(name.GetText());
            url.cFlags |= TF_NAME_GIVEN;
        }
    }
    return index;
}

void DeleteLinks(CSessionsArray* downloads)
{
    for (int i = 0; i < downloads->GetSize(); ++i)
        delete downloads->GetDownload(i);
    delete downloads;
}

} // namespace

STDMETHODIMP COrxLinkTransmitter::SendLinksArray(BSTR pageUrl, VARIANT* links)
{
    LinkLockHolder lock(m_linkLock);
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

HRESULT COrxLinkTransmitter::AddLinksOfArray(BSTR pageUrl, SAFEARRAY* array)
{
    const LinkGrid grid(array);
    CSessionsArray* downloads = new CSessionsArray;
    PageDefaults page;
    page.page = NarrowText(pageUrl);
    if (grid.ColumnSpan() > 2)
        page.userAgent = grid.Text(0, 3);
    if (grid.ColumnSpan() > 3)
        page.charset = grid.Wide(0, 4);
    UINT codePage = 0;
    for (LONG row = grid.RowLow(); row <= grid.RowHigh(); ++row) {
        const std::wstring wide = grid.Wide(row, 0);
        if (row == grid.RowLow() && !page.charset.empty()) {
            BSTR charset = SysAllocString(page.charset.c_str());
            codePage = CodePageOfCharset(charset, wide.c_str());
            SysFreeString(charset);
        }
        CString address;
        UINT used = 0;
        if (wide.empty() || ConvertLinkAddress(wide.c_str(), codePage, address, used) != S_OK)
            continue;
        int hash = address.Find('#');
        if (hash >= 0)
            address = address.Left(hash);
        if (address.IsEmpty())
            continue;
        AddRow(*downloads, address, used, ReadRow(grid, row, page), grid, row, page);
        if (row == grid.RowHigh())
            break;  // the last index: ++row would wrap
    }
    LPARAM key = WaitForMainWindow() ? PayloadTable::Put(kPayloadLinksArray, downloads) : 0;
    if (key && PostMessageA(MainWindowHandle, WM_COMMAND, ID_SHOW_LINKS_FROM_BROWSER, key))
        return S_OK;
    if (key)
        PayloadTable::Take(kPayloadLinksArray, key);
    DeleteLinks(downloads);
    return E_FAIL;
}
