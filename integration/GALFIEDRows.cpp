// integration/GALFIEDRows.cpp
// The links dialog's rows, filters, save choices, batch names and sorting.
#include "integration/GALFIED.h"
#include "dialogs/BatchSeries.h"
#include "dialogs/DownloadNameRules.h"
#include "engine/CSessionsArray.h"
#include "engine/LocalFileName.h"
#include "engine/SessionManager.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/SizeText.h"
#include "integration/LinkProbeWorkers.h"
#include "platform/FolderBrowser.h"
#include "urlmodel/UrlScheme.h"
#include <commctrl.h>
#include <shellapi.h>

namespace {

const int kDescriptionColumn = 5;

std::wstring Wide(const char* text, UINT codePage)
{
    WideString wide;
    wide.AssignMultiByte(text ? text : "", codePage);
    return wide.GetText();
}

std::wstring FolderOfPath(const std::wstring& path)
{
    size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring WithSlash(const std::wstring& folder)
{
    return folder.empty() || folder.back() == L'\\' ? folder : folder + L"\\";
}

// The main list's abbreviation of the documents folder.
std::wstring ShownPath(const std::wstring& path)
{
    if (g_documentsFolder.IsEmpty() || g_documentsFolderName.IsEmpty() ||
        wcscmp(g_documentsFolder.GetText(), g_documentsFolderName.GetText()) == 0)
        return path;
    WideString shown(path.c_str());
    shown.ReplaceAll(g_documentsFolder.GetText(), g_documentsFolderName.GetText());
    return shown.GetText();
}

int ColumnCount(HWND list)
{
    HWND header = (HWND)SendMessageA(list, LVM_GETHEADER, 0, 0);
    return header ? (int)SendMessageA(header, HDM_GETITEMCOUNT, 0, 0) : 0;
}

void SetCell(HWND list, int row, int column, const std::wstring& text)
{
    LVITEMW cell = {};
    cell.iSubItem = column;
    cell.pszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(list, LVM_SETITEMTEXTW, row, (LPARAM)&cell);
}

struct SortContext {
    GALFIED* dialog;
    int column;
    bool ascending;
    std::vector<std::wstring> texts;  // by record index
    std::vector<__int64> sizes;
};

int CompareTexts(const std::wstring& a, const std::wstring& b, bool emptyFirst)
{
    if (a.empty() != b.empty())
        return a.empty() == emptyFirst ? -1 : 1;
    return _wcsicmp(a.c_str(), b.c_str());
}

int CALLBACK CompareRecords(LPARAM first, LPARAM second, LPARAM context)
{
    const SortContext* sort = reinterpret_cast<const SortContext*>(context);
    const size_t n = sort->texts.size();
    if (first < 0 || second < 0 || (size_t)first >= n || (size_t)second >= n)
        return 0;
    int order;
    if (sort->column == 2) {
        __int64 a = sort->sizes[first], b = sort->sizes[second];
        order = a < b ? -1 : a > b ? 1 : 0;
    } else {
        // File name and Save to compare as the main list does (empty first); the others put
        // empty texts last.
        const bool emptyFirst = sort->column == 0 || sort->column == 4;
        order = CompareTexts(sort->texts[first], sort->texts[second], emptyFirst);
    }
    return sort->ascending ? order : -order;
}

struct OwnedWindows {
    HWND owner;
    std::vector<HWND> found;
};

// The visible windows of this thread that the owner owns (its open properties).
BOOL CALLBACK CollectOwned(HWND window, LPARAM data)
{
    OwnedWindows* owned = reinterpret_cast<OwnedWindows*>(data);
    if (::GetWindow(window, GW_OWNER) == owned->owner && ::IsWindowVisible(window))
        owned->found.push_back(window);
    return TRUE;
}

} // namespace

CString LinkSizeText(__int64 size)
{
    CString text;
    if (size != 0)
        FormatSizeText(size, text);
    return text;
}

int GALFIED::RowOf(int index) const
{
    LVFINDINFOA find = {};
    find.flags = LVFI_PARAM;
    find.lParam = index;
    return (int)SendMessageA(m_list, LVM_FINDITEMA, (WPARAM)-1, (LPARAM)&find);
}

std::wstring GALFIED::LocalName(int index) const
{
    return records[index].download->url.localFileNameW.GetText();
}

std::wstring GALFIED::FileNameOf(int index) const
{
    std::wstring path = LocalName(index);
    size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring GALFIED::DefaultLocalName(int index)
{
    WideString path;
    records[index].download->GetDefaultlocalName(m_folders, path, 1);
    return path.GetText();
}

// Sets the link's local name, first made unique among the downloads of the list and of this
// dialog, and passes it on to the link's repeats.
void GALFIED::SetLocalName(int index, const std::wstring& path, bool makeUnique)
{
    WideString name(path.c_str());
    // The link's repeats share its name: they must not count against it.
    if (records[index].hasRepeats)
        for (LinkRecord& r : records)
            if (!r.unique && r.firstIndex == index)
                r.download->url.localFileNameW.Empty();
    if (makeUnique && !name.IsEmpty()) {
        if (downloads)
            downloads->MakeUniqueLocalFileName(name, m_links, index, NULL);
        else if (m_links)
            m_links->MakeUniqueLocalFileName(name, NULL, index, NULL);
    }
    SessionManager* d = records[index].download;
    d->SetLocalName(name.GetText());
    if (!records[index].hasRepeats)
        return;
    for (LinkRecord& r : records)
        if (!r.unique && r.firstIndex == index)
            r.download->SetLocalName(name.GetText());
}

int GALFIED::AddRow(int index)
{
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = ListView_GetItemCount(m_list);
    std::wstring name = FileNameOf(index);
    item.pszText = const_cast<wchar_t*>(name.c_str());
    item.lParam = index;
    int row = (int)SendMessageW(m_list, LVM_INSERTITEMW, 0, (LPARAM)&item);
    if (row >= 0)
        FillRow(row, index);
    return row;
}

void GALFIED::FillRow(int row, int index)
{
    LinkRecord& r = records[index];
    SessionManager* d = r.download;
    std::wstring name = FileNameOf(index);
    SHFILEINFOW info = {};
    if (!name.empty() && SHGetFileInfoW(name.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                                        SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES |
                                            SHGFI_TYPENAME)) {
        r.icon = info.iIcon;
        if (ProbeState(index) == kProbeKnown || ProbeState(index) == kProbeWebPage)
            r.typeName = info.szTypeName;
    }
    LVITEMW item = {};
    item.mask = LVIF_TEXT | (r.icon >= 0 ? LVIF_IMAGE : 0);
    item.iItem = row;
    item.pszText = const_cast<wchar_t*>(name.c_str());
    item.iImage = r.icon;
    SendMessageW(m_list, LVM_SETITEMW, 0, (LPARAM)&item);
    SetCell(m_list, row, 1, r.typeName);
    std::wstring size;
    if (d->fileSize > 0)
        size = Wide(LinkSizeText(d->fileSize), CP_ACP);
    else if (NormalizeUrlScheme(d->url.scheme) == kUrlSchemeRtmp && d->mediaDuration > 0) {
        CString duration;
        FormatTimeLeftText(d->mediaDuration / 1000, duration);
        size = Wide(duration, CP_ACP);
    }
    SetCell(m_list, row, 2, size);
    SetCell(m_list, row, 3, Wide(r.url, CP_ACP));
    SetCell(m_list, row, 4, ShownPath(LocalName(index)));
    if (ColumnCount(m_list) > kDescriptionColumn)
        SetCell(m_list, row, kDescriptionColumn,
                Wide(d->url.description, (d->url.wideDescription || d->url.utf8Description) ? CP_UTF8 : CP_ACP));
}

bool GALFIED::HiddenByFilters(int index) const
{
    const LinkRecord& r = records[index];
    if (IsDlgButtonChecked(IDC_GAL_HIDE_HTML) == BST_CHECKED && ProbeState(index) == kProbeWebPage)
        return true;
    if (IsDlgButtonChecked(IDC_GAL_HIDE_IMAGES) == BST_CHECKED && r.isImage)
        return true;
    if (IsDlgButtonChecked(IDC_GAL_HIDE_REPEATS) == BST_CHECKED && !r.unique)
        return true;
    return false;
}

void GALFIED::ApplyFilter(int box)
{
    const bool hide = IsDlgButtonChecked(box) == BST_CHECKED;
    for (const LinkRecord& r : records) {
        const bool covered = box == IDC_GAL_HIDE_HTML     ? ProbeState(r.index) == kProbeWebPage
                             : box == IDC_GAL_HIDE_IMAGES ? r.isImage != 0
                                                          : !r.unique;
        if (!covered)
            continue;
        int row = RowOf(r.index);
        if (hide && row >= 0)
            ListView_DeleteItem(m_list, row);
        else if (!hide && row < 0 && !HiddenByFilters(r.index))
            AddRow(r.index);
    }
    if (!hide && m_sortColumn >= 0)
        Sort(m_sortColumn, false);
}

void GALFIED::CheckRows(bool check, bool selectedOnly)
{
    const int count = ListView_GetItemCount(m_list);
    for (int row = 0; row < count; ++row) {
        if (selectedOnly && !(ListView_GetItemState(m_list, row, LVIS_SELECTED) & LVIS_SELECTED))
            continue;
        ListView_SetItemState(m_list, row, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
    }
}

void GALFIED::UpdateEditButton()
{
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_GAL_EDIT), ListView_GetSelectedCount(m_list) == 1);
}

void GALFIED::OnEdit()
{
    if (ListView_GetSelectedCount(m_list) != 1 || !editLink)
        return;
    int row = ListView_GetNextItem(m_list, -1, LVNI_SELECTED);
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    SendMessageA(m_list, LVM_GETITEMA, 0, (LPARAM)&item);
    int index = (int)item.lParam;
    if (index < 0 || index >= (int)records.size())
        return;
    m_editing = true;
    editLink(m_hWnd, *records[index].download);
    m_editing = false;
    if (m_closeAfterEdit) {
        m_closeAfterEdit = false;
        EndDialog(IDCANCEL);
        return;
    }
    // The address may have changed, and probes may have answered and sorted the rows meanwhile.
    records[index].download->url.ToString(records[index].url, FALSE);
    row = RowOf(index);
    if (row >= 0)
        FillRow(row, index);
}

void GALFIED::CloseOwnedWindows()
{
    OwnedWindows owned = {m_hWnd, {}};
    EnumThreadWindows(GetCurrentThreadId(), CollectOwned, reinterpret_cast<LPARAM>(&owned));
    for (HWND window : owned.found)
        ::PostMessageA(window, WM_CLOSE, 0, 0);
}

void GALFIED::OnDescriptions()
{
    if (IsDlgButtonChecked(IDC_GAL_DESCRIPTIONS) == BST_CHECKED) {
        if (ColumnCount(m_list) <= kDescriptionColumn) {
            LVCOLUMNA column = {};
            column.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH | LVCF_SUBITEM;
            column.fmt = LVCFMT_LEFT;
            column.cx = 100;
            column.pszText = const_cast<char*>(GetFixedText(20512));
            column.iSubItem = kDescriptionColumn;
            SendMessageA(m_list, LVM_INSERTCOLUMNA, kDescriptionColumn, (LPARAM)&column);
        }
        const int count = ListView_GetItemCount(m_list);
        for (int row = 0; row < count; ++row) {
            LVITEMA item = {};
            item.mask = LVIF_PARAM;
            item.iItem = row;
            SendMessageA(m_list, LVM_GETITEMA, 0, (LPARAM)&item);
            const SessionManager* d = records[item.lParam].download;
            SetCell(m_list, row, kDescriptionColumn,
                    Wide(d->url.description, (d->url.wideDescription || d->url.utf8Description) ? CP_UTF8 : CP_ACP));
        }
    } else if (ColumnCount(m_list) > kDescriptionColumn) {
        SendMessageA(m_list, LVM_DELETECOLUMN, kDescriptionColumn, 0);
    }
}

void GALFIED::ApplyFolder(const std::wstring& folder)
{
    for (LinkRecord& r : records) {
        if (!r.unique)
            continue;
        std::wstring path = folder.empty() ? DefaultLocalName(r.index) : WithSlash(folder) + FileNameOf(r.index);
        if (folder.empty() && m_mode == kLinksOfBatch)
            path = FolderOfPath(DefaultLocalName(r.index)) + FileNameOf(r.index);
        SetLocalName(r.index, path, true);
    }
    for (const LinkRecord& r : records) {
        int row = RowOf(r.index);
        if (row >= 0)
            FillRow(row, r.index);
    }
}

void GALFIED::OnSaveChoice(int choice)
{
    m_saveChoice = choice;
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_GAL_CATEGORY), choice == 1);
    if (choice == 0) {
        m_chosenFolder.clear();
        ApplyFolder(std::wstring());
    } else if (choice == 1) {
        OnCategoryChosen();
    } else {
        OnFolderTyped();
    }
}

void GALFIED::OnCategoryChosen()
{
    if (m_saveChoice != 1)
        return;
    try {
        HWND combo = ::GetDlgItem(m_hWnd, IDC_GAL_CATEGORY);
        int selected = (int)SendMessageW(combo, CB_GETCURSEL, 0, 0);
        std::wstring folder;
        if (selected <= 0) {
            WideString general;
            GetDefaultDownloadFolder(general);
            folder = general.GetText();
        } else {
            wchar_t name[256] = L"";
            if (SendMessageW(combo, CB_GETLBTEXTLEN, selected, 0) < 255)
                SendMessageW(combo, CB_GETLBTEXT, selected, (LPARAM)name);
            CategoryInfo category;
            if (m_categories && m_categories->FindByName(name, category))
                folder = category.folder;
        }
        m_chosenFolder = folder;
        ApplyFolder(WithSlash(folder));
    } catch (...) {
        GlobalErrorLog().Write("Unk err in GALFIED::OnSODC\n", 1);
    }
}

void GALFIED::OnFolderTyped()
{
    if (m_saveChoice != 2)
        return;
    wchar_t text[MAX_PATH] = L"";
    GetWindowTextW(m_folderEdit, text, MAX_PATH);
    m_chosenFolder = text;
    if (!m_chosenFolder.empty())
        ApplyFolder(m_chosenFolder);
}

void GALFIED::OnBrowse()
{
    WideString start;
    GetDefaultDownloadFolder(start);
    std::wstring chosen;
    if (!BrowseForFolder(m_hWnd, WideString(GetFixedText(20434)).GetText(), start.GetText(), &chosen))
        return;
    SetWindowTextW(m_folderEdit, chosen.c_str());
}

// Batch names: the pattern's '*' takes each link's text; a pattern without '*' goes back to the
// one the dialog began with.
void GALFIED::OnPatternChanged()
{
    if (m_mode != kLinksOfBatch)
        return;
    wchar_t text[MAX_PATH] = L"";
    GetWindowTextW(m_patternEdit, text, MAX_PATH);
    std::wstring pattern = text;
    if (pattern.find(L'*') == std::wstring::npos) {
        m_settingText = true;
        SetWindowTextW(m_patternEdit, m_batchPattern.c_str());
        m_settingText = false;
        pattern = m_batchPattern;
    }
    for (LinkRecord& r : records) {
        WideString name(ReplaceAsterisks(pattern, Wide(r.batchText, CP_ACP)).c_str());
        // A name from the pattern never leaves its folder.
        SanitizeLocalFileName(name);
        if (name.IsEmpty())
            continue;
        std::wstring path = FolderOfPath(LocalName(r.index)) + name.GetText();
        SetLocalName(r.index, path, true);
        int row = RowOf(r.index);
        if (row >= 0)
            FillRow(row, r.index);
    }
}

void GALFIED::Sort(int column, bool toggle)
{
    if (column < 0 || column > 5)
        return;
    if (toggle) {
        m_sortAscending = column == m_sortColumn ? !m_sortAscending : true;
        m_sortColumn = column;
    }
    SortContext context;
    context.dialog = this;
    context.column = m_sortColumn;
    context.ascending = m_sortAscending;
    for (const LinkRecord& r : records) {
        const SessionManager* d = r.download;
        std::wstring text;
        switch (m_sortColumn) {
        case 0: text = FileNameOf(r.index); break;
        case 1: text = r.typeName; break;
        case 3: text = Wide(r.url, CP_ACP); break;
        case 4: text = ShownPath(LocalName(r.index)); break;
        case 5: text = Wide(d->url.description, (d->url.wideDescription || d->url.utf8Description) ? CP_UTF8 : CP_ACP); break;
        }
        context.texts.push_back(text);
        context.sizes.push_back(d->fileSize);
    }
    SendMessageA(m_list, LVM_SORTITEMS, (WPARAM)&context, (LPARAM)CompareRecords);
    MarkSortColumn();
}

void GALFIED::MarkSortColumn()
{
    HWND header = (HWND)SendMessageA(m_list, LVM_GETHEADER, 0, 0);
    const int count = header ? (int)SendMessageA(header, HDM_GETITEMCOUNT, 0, 0) : 0;
    for (int c = 0; c < count; ++c) {
        HDITEMA item = {};
        item.mask = HDI_FORMAT;
        SendMessageA(header, HDM_GETITEMA, c, (LPARAM)&item);
        item.mask = HDI_FORMAT | HDI_IMAGE;
        item.fmt &= ~(HDF_IMAGE | HDF_BITMAP_ON_RIGHT);
        if (c == m_sortColumn) {
            item.fmt |= HDF_IMAGE | HDF_BITMAP_ON_RIGHT;
            item.iImage = m_sortAscending ? 1 : 0;
        }
        SendMessageA(header, HDM_SETITEMA, c, (LPARAM)&item);
    }
}

void GALFIED::ShowMenu(LPARAM position)
{
    if (!m_menu)
        return;
    const bool selected = ListView_GetSelectedCount(m_list) > 0;
    EnableMenuItem(m_menu, 10030, MF_BYCOMMAND | (selected ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(m_menu, 10031, MF_BYCOMMAND | (selected ? MF_ENABLED : MF_GRAYED));
    POINT at = {(short)LOWORD(position), (short)HIWORD(position)};
    if (position == (LPARAM)-1) {
        RECT r = {};
        int row = ListView_GetNextItem(m_list, -1, LVNI_SELECTED);
        if (row >= 0)
            ListView_GetItemRect(m_list, row, &r, LVIR_BOUNDS);
        else
            ::GetClientRect(m_list, &r);
        at.x = (r.left + r.right) / 2;
        at.y = (r.top + r.bottom) / 2;
        ::ClientToScreen(m_list, &at);
    }
    SetForegroundWindow(m_hWnd);
    TrackPopupMenu(m_menu, TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, NULL);
    PostMessageA(m_hWnd, WM_USER, 0, 0);
}
