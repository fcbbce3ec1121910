// grabber/ui/GrSMDlgList.cpp
// The site grabber window's file list: a virtual list over the visible items, kept in step with the
// engine's notifications by binary search, and its commands.
#include "grabber/ui/GrSMDlg.h"
#include "dialogs/CPropDlg.h"
#include "engine/SessionManager.h"
#include "foundation/AppGlobals.h"
#include "foundation/ElevatedFileOps.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "foundation/ProgramPointers.h"
#include "foundation/WideString.h"
#include "foundation/WindowsVersion.h"
#include "grabber/engine/Gr.h"
#include "grabber/engine/GrItem.h"
#include "grabber/ui/GrDisplayText.h"
#include "platform/OrxMessageBox.h"
#include <shellapi.h>
#include <algorithm>
#include <cwchar>

namespace {

bool ShellOpenPath(HWND owner, const wchar_t* path)
{
    if ((INT_PTR)ShellExecuteW(owner, L"open", path, NULL, NULL, SW_SHOWNORMAL) > 32)
        return true;
    if (g_isNtFamily)
        return false;
    // Windows 95, 98 and Me: the narrow path, unless it lost characters.
    const std::string narrow = GrSMDlg::Ansi(path);
    if (narrow.find('?') != std::string::npos)
        return false;
    return (INT_PTR)ShellExecuteA(owner, "open", narrow.c_str(), NULL, NULL, SW_SHOWNORMAL) > 32;
}

// The database's order of each column.
const GrPrDB::Index kColumnIndex[kColCount] = {GrPrDB::kFileNameIndex, GrPrDB::kTypeIndex, GrPrDB::kSizeIndex,
                                               GrPrDB::kStatusIndex, GrPrDB::kDescriptionIndex, GrPrDB::kUrlIndex,
                                               GrPrDB::kSavePathIndex};
const int kColumnTextIds[kColCount] = {20370, 20511, 20372, 20371, 20512, 20366, 20367};

void CopyText(const std::wstring& text, NMLVDISPINFOW* info)
{
    if (!info->item.pszText || info->item.cchTextMax <= 0)
        return;
    const size_t room = static_cast<size_t>(info->item.cchTextMax) - 1;
    const size_t length = std::min(room, text.size());
    wmemcpy(info->item.pszText, text.c_str(), length);
    info->item.pszText[length] = 0;
}

std::wstring FromCodePage(const char* text, UINT codePage)
{
    if (!text || !*text)
        return std::wstring();
    const int length = MultiByteToWideChar(codePage, 0, text, -1, NULL, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text, -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

} // namespace

bool GrSMDlg::ReadItem(long index, GrItem& item)
{
    if (!m_engine || index < 0)
        return false;
    CSingleLock lock(&m_thumbLock, TRUE);
    return m_engine->itemStore.ReadItem(index, item, true);
}

bool GrSMDlg::WriteItem(long index, const GrItem& item)
{
    if (!m_engine || index < 0)
        return false;
    CSingleLock lock(&m_thumbLock, TRUE);
    return m_engine->itemStore.WriteItem(index, item);
}

void GrSMDlg::InitList()
{
    m_contextMenu.CreatePopupMenu();
    m_contextMenu.AppendMenu(MF_STRING | MF_GRAYED, ID_GRL_OPEN, GetFixedText(20360));
    m_contextMenu.AppendMenu(MF_STRING, ID_GRL_OPEN_FOLDER, GetFixedText(20515));
    m_contextMenu.AppendMenu(MF_STRING, ID_GRL_CHECK_SELECTED, GetFixedText(20643));
    m_contextMenu.AppendMenu(MF_STRING, ID_GRL_UNCHECK_SELECTED, GetFixedText(20644));
    m_contextMenu.AppendMenu(MF_SEPARATOR);
    m_contextMenu.AppendMenu(MF_STRING, ID_GRL_PROPERTIES, GetFixedText(20330));
    SHFILEINFOA info = {};
    HIMAGELIST small = reinterpret_cast<HIMAGELIST>(SHGetFileInfoA(
        ".txt", FILE_ATTRIBUTE_NORMAL, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES));
    if (small)
        m_list.SetImageList(small, LVSIL_SMALL);
    DWORD styles = LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES;
    if (g_isVistaOrLater)
        styles |= LVS_EX_DOUBLEBUFFER;
    m_list.SetExtendedStyle(styles);
    // The check boxes show the items' flags: the list asks for them with each row.
    ::SendMessageA(m_list.m_hWnd, LVM_SETCALLBACKMASK, LVIS_STATEIMAGEMASK, 0);
    GrabberWindowSettings::ReadColumnWidths(m_columnWidths);
    for (int i = 0; i < kColCount; ++i)
        m_list.InsertColumn(i, GetFixedText(kColumnTextIds[i]), LVCFMT_LEFT, m_columnWidths[i]);
    ::SendMessageA(m_list.m_hWnd, LVM_SETUNICODEFORMAT, TRUE, 0);
    ::SendMessageA(m_hWnd, WM_NOTIFYFORMAT, reinterpret_cast<WPARAM>(m_list.m_hWnd), NF_REQUERY);
    const bool v6 = ::SendMessageA(m_list.m_hWnd, CCM_GETVERSION, 0, 0) >= 6;
    m_thumbDepth = v6 ? 32 : 24;
    m_thumbImages = ImageList_Create(kThumbSize, kThumbSize, (v6 ? ILC_COLOR32 : ILC_COLOR24) | ILC_MASK, 0, 10);
    if (m_thumbImages)
        m_list.SetImageList(m_thumbImages, LVSIL_NORMAL);
}

void GrSMDlg::MakeThumbnailPlaceholders()
{
    if (!m_thumbImages)
        return;
    HDC screen = ::GetDC(NULL);
    HDC dc = CreateCompatibleDC(screen);
    for (int image = 0; image < 2; ++image) {
        HBITMAP bitmap = CreateCompatibleBitmap(screen, kThumbSize, kThumbSize);
        HGDIOBJ old = SelectObject(dc, bitmap);
        RECT rect = {0, 0, kThumbSize, kThumbSize};
        FillRect(dc, &rect, GetSysColorBrush(COLOR_WINDOW));
        FrameRect(dc, &rect, GetSysColorBrush(COLOR_BTNSHADOW));
        if (image == 1)
            DrawIcon(dc, (kThumbSize - 32) / 2, (kThumbSize - 32) / 2, LoadIcon(NULL, IDI_INFORMATION));
        SelectObject(dc, old);
        CSingleLock lock(&m_thumbLock, TRUE);
        ImageList_Add(m_thumbImages, bitmap, NULL);
        DeleteObject(bitmap);
    }
    DeleteDC(dc);
    ::ReleaseDC(NULL, screen);
}

BOOL GrSMDlg::OnNotify(NMHDR* header, LRESULT* result)
{
    if (!header)
        return FALSE;
    *result = 0;
    if (header->code == TTN_GETDISPINFOA) {
        NMTTDISPINFOA* tip = reinterpret_cast<NMTTDISPINFOA*>(header);
        const char* text = g_languageManager.GetTooltipText(static_cast<int>(header->idFrom));
        if (text && *text) {
            tip->lpszText = const_cast<char*>(text);
        } else {
            tip->hinst = GetModuleHandleA(NULL);
            tip->lpszText = MAKEINTRESOURCEA(header->idFrom);
        }
        return TRUE;
    }
    if (header->hwndFrom == m_tree.m_hWnd) {
        if (header->code == TVN_SELCHANGEDA || header->code == TVN_SELCHANGEDW)
            OnSChGT(reinterpret_cast<NMTREEVIEWA*>(header)->itemNew.hItem);
        else if (header->code == TVN_ITEMEXPANDEDA || header->code == TVN_ITEMEXPANDEDW)
            OnIExpGT(reinterpret_cast<NMTREEVIEWA*>(header));
        return FALSE;
    }
    if (header->hwndFrom != m_list.m_hWnd)
        return FALSE;
    switch (header->code) {
    case LVN_GETDISPINFOW: OnGetDispInfo(reinterpret_cast<NMLVDISPINFOW*>(header)); return TRUE;
    case LVN_ODFINDITEMW:
        *result = OnFindItem(reinterpret_cast<NMLVFINDITEMW*>(header));
        return TRUE;
    case LVN_COLUMNCLICK: {
        const int column = reinterpret_cast<NMLISTVIEW*>(header)->iSubItem;
        if (column < 0 || column >= kColCount)
            return TRUE;
        m_sortForward = column == m_sortColumn ? !m_sortForward : true;
        m_sortColumn = column;
        SortList(column);
        return TRUE;
    }
    case NM_CLICK: OnIChGL(reinterpret_cast<NMITEMACTIVATE*>(header)); return TRUE;
    case NM_DBLCLK: OnCmplR(); return TRUE;
    case NM_RCLICK: OnRCGL(); return TRUE;
    default: return FALSE;
    }
}

void GrSMDlg::DisplayText(const GrItem& item, int column, std::wstring& text) const
{
    switch (column) {
    case kColFileName: text = FromCodePage(item.fileName, CP_ACP); break;
    case kColFileType: {
        CString name;
        if (m_engine && m_engine->itemStore.fileTypes.GetTypeName(item.fileTypeId, name))
            text = FromCodePage(name, CP_ACP);
        break;
    }
    case kColSize: text = GrSizeText(item.size, GrDecimalSeparator()); break;
    case kColStatus: text = GrStatusText(item.status, item.doneBytes, item.size, GrDecimalSeparator()); break;
    case kColLinkText: text = FromCodePage(item.description, CP_UTF8); break;
    case kColUrl: text = FromCodePage(item.url, CP_ACP); break;
    case kColSaveTo: {
        text = item.savePath.GetText();
        const std::wstring full = g_documentsFolder.GetText(), last = g_documentsFolderName.GetText();
        if (!full.empty() && !last.empty() && full != last)
            for (size_t at = text.find(full); at != std::wstring::npos; at = text.find(full, at + last.size()))
                text.replace(at, full.size(), last);
        break;
    }
    default: break;
    }
}

void GrSMDlg::OnGetDispInfo(NMLVDISPINFOW* info)
{
    const int row = info->item.iItem;
    if (m_viewMode == kViewThumbnails && m_visible.empty()) {
        if (row != 0)
            return;
        if ((info->item.mask & LVIF_TEXT) && info->item.iSubItem == 0)
            CopyText(WideString(GetFixedText(20673)).GetText(), info);
        if (info->item.mask & LVIF_IMAGE)
            info->item.iImage = 1;
        return;
    }
    if (row < 0 || row >= (int)m_visible.size())
        return;
    GrItem item;
    const long index = m_visible[row];
    if (!ReadItem(index, item))
        return;
    if (info->item.mask & LVIF_TEXT) {
        std::wstring text;
        DisplayText(item, info->item.iSubItem, text);
        CopyText(text, info);
    }
    if ((info->item.mask & LVIF_IMAGE) && info->item.iSubItem == 0)
        info->item.iImage = m_viewMode == kViewThumbnails ? ThumbnailOf(index)
                                                          : m_engine->itemStore.fileTypes.GetIconIndex(item.fileTypeId);
    if (info->item.iSubItem == 0) {
        info->item.mask |= LVIF_STATE;
        info->item.stateMask = LVIS_STATEIMAGEMASK;
        info->item.state = INDEXTOSTATEIMAGEMASK(item.checked ? 2 : 1);
    }
}

int GrSMDlg::OnFindItem(NMLVFINDITEMW* find) const
{
    if (!(find->lvfi.flags & LVFI_PARAM))
        return -1;
    return RowOf(static_cast<long>(find->lvfi.lParam));
}

int GrSMDlg::RowOf(long index) const
{
    std::vector<long>::const_iterator at = std::find(m_visible.begin(), m_visible.end(), index);
    return at == m_visible.end() ? -1 : static_cast<int>(at - m_visible.begin());
}

void GrSMDlg::SetCount()
{
    int count = static_cast<int>(m_visible.size());
    if (m_viewMode == kViewThumbnails && count == 0)
        count = 1;
    ::SendMessageA(m_list.m_hWnd, LVM_SETITEMCOUNT, count, LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
}

int GrSMDlg::FindSortedPos(const GrItem& item)
{
    if (m_sortColumn < 0)
        return static_cast<int>(m_visible.size());
    GrItemOrder order(m_sortColumn, m_sortForward, m_engine ? &m_engine->itemStore.fileTypes : NULL);
    return ::FindSortedPos(m_visible, item, &order, [this](long index, GrItem& other) { return ReadItem(index, other); });
}

bool GrSMDlg::Lists(const GrItem& item, bool bulk)
{
    if (!item.inScope)
        return false;
    if (m_viewMode == kViewThumbnails && item.downloadState != kItemDownloaded)
        return false;
    if (item.otherSite) {
        if (m_engine->settings.goTSF)
            return false;
        if (!bulk)
            ChFVsbt2(item.folderIndex);
    }
    if (m_viewMode == kViewPageLinks && item.parentIndex != m_selectedPage)
        return false;
    if (m_viewMode == kViewFolderFiles && item.folderIndex != m_selectedFolder)
        return false;
    return true;
}

void GrSMDlg::OfferInBulk(const std::vector<long>& order)
{
    std::vector<char> listed(order.size(), 0);
    {
        CSingleLock lock(&m_thumbLock, TRUE);
        m_engine->itemStore.ReadItems(order, [&](size_t at, GrItem& item) { listed[at] = Lists(item, true); });
    }
    m_visible.reserve(m_visible.size() + order.size());
    for (size_t i = 0; i < order.size(); ++i)
        if (listed[i])
            m_visible.push_back(order[i]);
}

bool GrSMDlg::InsLnkIfV(long index, bool updateCount, bool bulk, int* position)
{
    try {
        GrItem item;
        if (!ReadItem(index, item) || !Lists(item, bulk))
            return false;
        if (!bulk && RowOf(index) >= 0)
            return false;
        int at = static_cast<int>(m_visible.size());
        bool above = false;
        if (!bulk && m_sortColumn >= 0) {
            at = FindSortedPos(item);
            const int top = static_cast<int>(::SendMessageA(m_list.m_hWnd, LVM_GETTOPINDEX, 0, 0));
            RECT rect = {LVIR_BOUNDS}, client = {};
            ::GetClientRect(m_list.m_hWnd, &client);
            above = top >= at;
            if (!above && ::SendMessageA(m_list.m_hWnd, LVM_GETITEMRECT, at, reinterpret_cast<LPARAM>(&rect)))
                above = rect.top < client.bottom && rect.bottom > client.top;
        }
        m_visible.insert(m_visible.begin() + at, index);
        if (position)
            *position = at;
        if (updateCount)
            SetCount();
        return above;
    } catch (...) {
        LogFailure("InsLnkIfV");
        return false;
    }
}

std::vector<int> GrSMDlg::SelectedRows() const
{
    std::vector<int> rows;
    for (int row = m_list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = m_list.GetNextItem(row, LVNI_SELECTED))
        if (row < (int)m_visible.size())
            rows.push_back(row);
    return rows;
}

void GrSMDlg::RebuildList()
{
    m_visible.clear();
    if (m_sortColumn >= 0) {
        SortList(m_sortColumn);
        return;
    }
    const long count = m_engine ? m_engine->itemStore.GetItemCount() : 0;
    std::vector<long> order;
    if (m_viewMode == kViewPageLinks) {
        GrItem page;
        if (ReadItem(m_selectedPage, page))
            for (DWORD child : page.children)
                if ((long)child > 0 && (long)child < count)
                    order.push_back(static_cast<long>(child));
    } else {
        order.resize(static_cast<size_t>(std::max(0L, count)));
        for (long i = 0; i < count; ++i)
            order[static_cast<size_t>(i)] = i;
    }
    if (m_engine)
        OfferInBulk(order);
    SetCount();
    ::InvalidateRect(m_list.m_hWnd, NULL, TRUE);
}

void GrSMDlg::SortList(int column)
{
    try {
        if (!m_engine || column < 0 || column >= kColCount)
            return;
        long noted = -1;
        const int selected = m_list.GetNextItem(-1, LVNI_SELECTED);
        if (selected >= 0 && selected < (int)m_visible.size()) {
            noted = m_visible[selected];
            ListView_SetItemState(m_list.m_hWnd, selected, 0, LVIS_SELECTED | LVIS_FOCUSED);
        }
        m_visible.clear();
        GrPrDB& store = m_engine->itemStore;
        const long items = store.GetItemCount();
        const GrPrDB::Index which = kColumnIndex[column];
        // The orders of names, addresses, save-to paths and link texts hold no item whose key is
        // empty: those stand where a new one would, first (last for link texts walked forward).
        std::vector<long> unordered;
        const long entries = store.GetIndexCount(which);
        if (column == kColFileName || column == kColSaveTo || column == kColUrl || column == kColLinkText) {
            std::vector<bool> ordered(static_cast<size_t>(std::max(0L, items)), false);
            for (long i = 0; i < entries; ++i) {
                const long index = store.GetIndexEntry(which, i);
                if (index >= 0 && index < items)
                    ordered[static_cast<size_t>(index)] = true;
            }
            for (long i = 0; i < items; ++i)
                if (!ordered[static_cast<size_t>(i)])
                    unordered.push_back(i);
        }
        const bool unorderedLast = column == kColLinkText && m_sortForward;
        std::vector<long> order;
        order.reserve(static_cast<size_t>(std::max(0L, items)));
        if (!unorderedLast)
            order.insert(order.end(), unordered.begin(), unordered.end());
        for (long i = 0; i < entries; ++i) {
            const long index = store.GetIndexEntry(which, m_sortForward ? i : entries - 1 - i);
            if (index >= 0 && index < items)
                order.push_back(index);
        }
        if (unorderedLast)
            order.insert(order.end(), unordered.begin(), unordered.end());
        OfferInBulk(order);
        SetCount();
        const int row = noted >= 0 ? RowOf(noted) : -1;
        if (row >= 0) {
            ListView_SetItemState(m_list.m_hWnd, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            ::SendMessageA(m_list.m_hWnd, LVM_SETSELECTIONMARK, 0, row);
            ::SendMessageA(m_list.m_hWnd, LVM_ENSUREVISIBLE, row, FALSE);
        }
        ::InvalidateRect(m_list.m_hWnd, NULL, TRUE);
        ShowSortArrow();
    } catch (...) {
    }
}

void GrSMDlg::ShowSortArrow()
{
    HWND header = m_list.GetHeaderCtrl();
    for (int i = 0; i < kColCount; ++i) {
        HDITEMA item = {};
        item.mask = HDI_FORMAT;
        Header_GetItem(header, i, &item);
        item.fmt &= ~(HDF_IMAGE | HDF_BITMAP_ON_RIGHT);
        if (i == m_sortColumn) {
            item.mask |= HDI_IMAGE;
            item.fmt |= HDF_IMAGE | HDF_BITMAP_ON_RIGHT;
            item.iImage = m_sortForward ? 1 : 0;
        }
        Header_SetItem(header, i, &item);
    }
}

void GrSMDlg::RepaintRow(int row)
{
    if (row >= 0)
        ::SendMessageA(m_list.m_hWnd, LVM_REDRAWITEMS, row, row);
}

void GrSMDlg::RepaintRows(int first, int last)
{
    if (first >= 0 && last >= first)
        ::SendMessageA(m_list.m_hWnd, LVM_REDRAWITEMS, first, last);
}

void GrSMDlg::RepaintCell(int row, int column)
{
    RECT rect = {};
    if (row < 0) {
        // The whole column of row 0, over the list's height.
        rect.top = column;
        rect.left = LVIR_ICON;
        if (!::SendMessageA(m_list.m_hWnd, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&rect)))
            return;
        RECT client = {};
        ::GetClientRect(m_list.m_hWnd, &client);
        rect.top = client.top;
        rect.bottom = client.bottom;
    } else {
        rect.top = column;
        rect.left = LVIR_BOUNDS;
        if (!::SendMessageA(m_list.m_hWnd, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&rect)))
            return;
    }
    ::InvalidateRect(m_list.m_hWnd, &rect, FALSE);
}

void GrSMDlg::Replace(long index)
{
    const int old = RowOf(index);
    if (old < 0)
        return;
    GrItem item;
    if (!ReadItem(index, item))
        return;
    const int top = static_cast<int>(::SendMessageA(m_list.m_hWnd, LVM_GETTOPINDEX, 0, 0));
    const int selected = m_list.GetNextItem(-1, LVNI_SELECTED);
    const bool selectedShown = selected >= 0 && ::SendMessageA(m_list.m_hWnd, LVM_ISITEMVISIBLE, selected, 0);
    m_visible.erase(m_visible.begin() + old);
    const int at = FindSortedPos(item);
    long noted = -1;
    if (selected >= 0 && selected < (int)m_visible.size() + 1 && (selected >= at || selected == old)) {
        noted = selected == old ? index : m_visible[selected > old ? selected - 1 : selected];
        ListView_SetItemState(m_list.m_hWnd, selected, 0, LVIS_SELECTED | LVIS_FOCUSED);
    }
    m_visible.insert(m_visible.begin() + at, index);
    if (noted >= 0) {
        const int row = RowOf(noted);
        ListView_SetItemState(m_list.m_hWnd, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ::SendMessageA(m_list.m_hWnd, LVM_SETSELECTIONMARK, 0, row);
        if (selectedShown)
            ::SendMessageA(m_list.m_hWnd, LVM_ENSUREVISIBLE, row, FALSE);
    }
    if (at == old) {
        RepaintRow(at);
        return;
    }
    const int low = std::min(at, old), high = std::max(at, old);
    if ((selected >= low && selected <= high) || top >= low)
        ::InvalidateRect(m_list.m_hWnd, NULL, TRUE);
    else
        RepaintRows(low, high);
}

void GrSMDlg::OnItemChanged(long index)
{
    const int row = RowOf(index);
    if (row < 0)
        return;
    if (m_sortColumn == kColFileType || m_sortColumn == kColSize || m_sortColumn == kColStatus ||
        m_sortColumn == kColSaveTo)
        Replace(index);
    RepaintRow(RowOf(index));
}

void GrSMDlg::OnItemRemoved(long index)
{
    const int row = RowOf(index);
    if (row < 0)
        return;
    const int selected = m_list.GetNextItem(-1, LVNI_SELECTED);
    const long noted = selected >= 0 && selected < (int)m_visible.size() && selected != row ? m_visible[selected] : -1;
    if (selected >= 0)
        ListView_SetItemState(m_list.m_hWnd, selected, 0, LVIS_SELECTED | LVIS_FOCUSED);
    m_visible.erase(m_visible.begin() + row);
    SetCount();
    if (noted >= 0) {
        const int now = RowOf(noted);
        ListView_SetItemState(m_list.m_hWnd, now, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ::SendMessageA(m_list.m_hWnd, LVM_SETSELECTIONMARK, 0, now);
    }
    RepaintRows(row, static_cast<int>(m_visible.size()));
}

void GrSMDlg::OnItemMatched(long index)
{
    GrItem item;
    if (!ReadItem(index, item))
        return;
    item.checked = 1;
    WriteItem(index, item);
    RepaintCell(RowOf(index), 0);
}

void GrSMDlg::OnItemState(long index)
{
    if (m_viewMode == kViewThumbnails && RowOf(index) < 0) {
        const bool wasEmpty = m_visible.empty();
        int at = -1;
        const bool above = InsLnkIfV(index, true, false, &at);
        if (at < 0)
            return;
        StartThumbnailFor(index, at);
        if (above || wasEmpty)
            ::InvalidateRect(m_list.m_hWnd, NULL, TRUE);
        else
            RepaintRows(at, static_cast<int>(m_visible.size()) - 1);
        return;
    }
    if (RowOf(index) < 0)
        return;
    if (m_sortColumn == kColStatus)
        Replace(index);
    else
        RepaintCell(RowOf(index), kColStatus);
}

void GrSMDlg::OnItemDescription(long index)
{
    if (RowOf(index) < 0)
        return;
    if (m_sortColumn == kColLinkText)
        Replace(index);
    else
        RepaintCell(RowOf(index), kColLinkText);
}

void GrSMDlg::OnNPCompl(long page, long firstNew)
{
    try {
        GrItem item;
        const long count = m_engine ? m_engine->itemStore.GetItemCount() : 0;
        if (page < 0 || page >= count || !ReadItem(page, item) || item.children.empty())
            return;
        const int selected = m_list.GetNextItem(-1, LVNI_SELECTED);
        const bool selectedShown = selected >= 0 && ::SendMessageA(m_list.m_hWnd, LVM_ISITEMVISIBLE, selected, 0);
        long noted = -1;
        if (selected >= 0 && selected < (int)m_visible.size()) {
            noted = m_visible[selected];
            ListView_SetItemState(m_list.m_hWnd, selected, 0, LVIS_SELECTED | LVIS_FOCUSED);
        }
        bool above = false;
        for (size_t i = firstNew < 0 ? 0 : static_cast<size_t>(firstNew); i < item.children.size(); ++i) {
            const long child = static_cast<long>(item.children[i]);
            if (child > 0 && child < count && InsLnkIfV(child, false, false, NULL))
                above = true;
        }
        SetCount();
        if (noted >= 0) {
            const int row = RowOf(noted);
            ListView_SetItemState(m_list.m_hWnd, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            ::SendMessageA(m_list.m_hWnd, LVM_SETSELECTIONMARK, 0, row);
            if (selectedShown)
                ::SendMessageA(m_list.m_hWnd, LVM_ENSUREVISIBLE, row, FALSE);
        }
        ::PostMessageA(m_stats.m_hWnd, WM_COMMAND, ID_GR_STAT_TOTAL, count);
        if (above)
            ::InvalidateRect(m_list.m_hWnd, NULL, TRUE);
        else
            RepaintRow(RowOf(page));
        InsHtmlITT(page, false);
    } catch (...) {
        LogFailure("OnNPCompl");
    }
}

void GrSMDlg::SetChecked(const std::vector<int>& rows, bool check, bool wholeColumn)
{
    for (int row : rows) {
        GrItem item;
        const long index = m_visible[row];
        if (!ReadItem(index, item) || (item.checked != 0) == check)
            continue;
        item.checked = check ? 1 : 0;
        WriteItem(index, item);
        if (!wholeColumn)
            RepaintCell(row, 0);
    }
    if (wholeColumn)
        RepaintCell(-1, 0);
}

void GrSMDlg::OnCheckAll(bool check)
{
    std::vector<int> rows(m_visible.size());
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<int>(i);
    SetChecked(rows, check, true);
}

void GrSMDlg::OnCheckSelected(bool check)
{
    SetChecked(SelectedRows(), check, false);
}

void GrSMDlg::OnIChGL(NMITEMACTIVATE*)
{
    try {
        LVHITTESTINFO hit = {};
        ::GetCursorPos(&hit.pt);
        ::ScreenToClient(m_list.m_hWnd, &hit.pt);
        const int row = static_cast<int>(::SendMessageA(m_list.m_hWnd, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        if (row < 0 || row >= (int)m_visible.size() || !(hit.flags & LVHT_ONITEMSTATEICON))
            return;
        GrItem item;
        const long index = m_visible[row];
        if (!ReadItem(index, item))
            return;
        item.checked = item.checked ? 0 : 1;
        WriteItem(index, item);
        RepaintCell(row, 0);
    } catch (...) {
        LogFailure("OnIChGL");
    }
}

int GrSMDlg::ReadMarkedItem(long* index, GrItem& item)
{
    const int row = static_cast<int>(::SendMessageA(m_list.m_hWnd, LVM_GETSELECTIONMARK, 0, 0));
    if (row < 0 || row >= (int)m_visible.size())
        return -1;
    *index = m_visible[row];
    return ReadItem(*index, item) ? row : -1;
}

// Open, Open folder and thumbnails touch only a file the grabber downloaded to the item's own
// save path.
bool GrSMDlg::OwnDownloadedFile(const GrItem& item) const
{
    return item.downloadState == kItemDownloaded && !item.savePath.IsEmpty();
}

void GrSMDlg::OnCmplR()
{
    try {
        long index = -1;
        GrItem item;
        if (ReadMarkedItem(&index, item) < 0 || !OwnDownloadedFile(item))
            return;
        const wchar_t* path = item.savePath.GetText();
        bool exists = FileExistsElevated(path, 1) != 0;
        const DWORD error = exists ? 0 : GetLastError();
        if (!exists && !g_isVistaOrLater && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            exists = true;
        if (exists && ShellOpenPath(m_hWnd, path))
            return;
        if (exists)
            return;
        char text[1200];
        snprintf(text, sizeof text, GetFixedText(20205), Ansi(path).c_str());
        OrxMessageBox(NULL, text, GetFixedText(20206), MB_OK | MB_ICONWARNING);
    } catch (...) {
        LogFailure("OnCmplR");
    }
}

void GrSMDlg::OnOpF()
{
    try {
        long index = -1;
        GrItem item;
        if (ReadMarkedItem(&index, item) < 0 || !OwnDownloadedFile(item))
            return;
        std::wstring folder = item.savePath.GetText();
        const size_t slash = folder.rfind(L'\\');
        if (slash == std::wstring::npos)
            return;
        folder.resize(slash + 1);
        ShellOpenPath(m_hWnd, folder.c_str());
    } catch (...) {
        LogFailure("OnOpF");
    }
}

void GrSMDlg::OnRCGL()
{
    try {
        const std::vector<int> rows = SelectedRows();
        long index = -1;
        GrItem item;
        const bool read = ReadMarkedItem(&index, item) >= 0;
        bool fileThere = false, folderThere = false;
        if (read && OwnDownloadedFile(item)) {
            std::wstring folder = item.savePath.GetText();
            fileThere = FileExistsElevated(folder.c_str(), 1) != 0;
            const size_t slash = folder.rfind(L'\\');
            if (slash != std::wstring::npos) {
                folder.resize(slash);
                folderThere = FileExistsElevated(folder.c_str(), 1) != 0;
            }
        }
        HMENU menu = m_contextMenu.GetSafeHmenu();
        const bool rowsOk = !rows.empty() && m_viewMode != kViewThumbnails;
        ::EnableMenuItem(menu, ID_GRL_OPEN, MF_BYCOMMAND | (fileThere ? MF_ENABLED : MF_GRAYED));
        ::EnableMenuItem(menu, ID_GRL_OPEN_FOLDER, MF_BYCOMMAND | (folderThere ? MF_ENABLED : MF_GRAYED));
        ::EnableMenuItem(menu, ID_GRL_CHECK_SELECTED, MF_BYCOMMAND | (rowsOk ? MF_ENABLED : MF_GRAYED));
        ::EnableMenuItem(menu, ID_GRL_UNCHECK_SELECTED, MF_BYCOMMAND | (rowsOk ? MF_ENABLED : MF_GRAYED));
        ::EnableMenuItem(menu, ID_GRL_PROPERTIES, MF_BYCOMMAND | (rows.size() == 1 ? MF_ENABLED : MF_GRAYED));
        POINT at = {};
        ::GetCursorPos(&at);
        LVHITTESTINFO hit = {};
        hit.pt = at;
        ::ScreenToClient(m_list.m_hWnd, &hit.pt);
        if (::SendMessageA(m_list.m_hWnd, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)) < 0) {
            RECT list = {}, label = {LVIR_LABEL};
            ::GetClientRect(m_list.m_hWnd, &list);
            POINT centre = {0, 0};
            if (!rows.empty() && ::SendMessageA(m_list.m_hWnd, LVM_GETITEMRECT, rows[0], reinterpret_cast<LPARAM>(&label))) {
                centre.x = (label.left + label.right) / 2;
                centre.y = (label.top + label.bottom) / 2;
                if (!PtInRect(&list, centre))
                    centre.x = centre.y = 0;
            }
            at = centre;
            ::ClientToScreen(m_list.m_hWnd, &at);
        }
        ::SetForegroundWindow(m_hWnd);
        ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, NULL);
        ::PostMessageA(m_hWnd, WM_USER, 0, 0);
    } catch (...) {
        LogFailure("OnRCGL");
    }
}

void GrSMDlg::OnProperties()
{
    try {
        long index = -1;
        GrItem item;
        const int row = ReadMarkedItem(&index, item);
        if (!m_engine || row < 0)
            return;
        SessionManager* download = m_engine->GetItemDownload(index, item, false);
        if (!download)
            return;
        download->url.localFileNameW = item.savePath;
        CPropDlg dialog(download, 1, 0, this);
        dialog.helpWindow = m_hWnd;
        dialog.ownerWindow = NULL;
        if (dialog.DoModal() == IDC_FP_OK) {
            const char* user = download->url.userName;
            const char* password = download->url.password;
            if (user && *user && password && *password && (item.userName != user || item.password != password)) {
                item.userName = user;
                item.password = password;
            }
            if (download->url.description && item.description != download->url.description)
                item.description = download->url.description;
            const WideString local(download->url.localFileNameW);
            if (!local.IsEmpty() && wcscmp(local.GetText(), item.savePath.GetText()) != 0) {
                item.savePath = local;
                item.savePathFixed = 1;
                WriteItem(index, item);
                m_engine->itemStore.AddLocalNameIndex(local.GetText(), index);
            } else {
                WriteItem(index, item);
            }
            RepaintRow(row);
        }
        if (download->id == 0 && item.downloadId == 0)
            delete download;
    } catch (...) {
    }
}
