// dialogs/CZipPreviewDlg.cpp
#include "dialogs/CZipPreviewDlg.h"
#include "engine/ZipDirectory.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/LanguageManager.h"
#include "foundation/SizeText.h"
#include "foundation/WindowsVersion.h"
#include <commctrl.h>
#include <shellapi.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Shared by the dialog and its icon worker; the last of the two to let go frees it.  The worker
// has its own copy of the names (the download may free its directory while the worker still
// runs) and never waits for the dialog's thread: it posts one notice at a time, and the dialog
// takes every icon found so far, so its thread stays free for input, painting and timers.
struct ZipIconJob {
    ZipIconJob() : refs(2), stop(0), dialog(NULL), noticePending(false) { InitializeCriticalSection(&lock); }
    ~ZipIconJob() { DeleteCriticalSection(&lock); }
    void Release()
    {
        if (InterlockedDecrement(&refs) == 0)
            delete this;
    }

    LONG refs;
    volatile LONG stop;
    HWND dialog;
    std::vector<std::string> names;
    CRITICAL_SECTION lock;
    std::vector<std::pair<int, int>> found;  // entry, system icon; not yet in the list
    bool noticePending;
};

namespace {

// Posted by the icon worker when it has found icons the list does not show yet.
const UINT WM_ZIP_ICONS = WM_APP + 1;

int CompareNames(const CString& a, const CString& b)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a.GetString());
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b.GetString());
    for (;; ++p, ++q) {
        int x = (*p >= 'a' && *p <= 'z') ? *p - 32 : *p;
        int y = (*q >= 'a' && *q <= 'z') ? *q - 32 : *q;
        if (x != y)
            return x < y ? -1 : 1;
        if (!x)
            return 0;
    }
}

DWORD WINAPI ZipIconThread(void* parameter)
{
    ZipIconJob* job = static_cast<ZipIconJob*>(parameter);
    HRESULT com = CoInitialize(NULL);
    try {
        for (size_t i = 0; i < job->names.size() && !job->stop; ++i) {
            SHFILEINFOA info = {};
            SHGetFileInfoA(job->names[i].c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                           SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON);
            EnterCriticalSection(&job->lock);
            job->found.push_back(std::make_pair((int)i, info.iIcon));
            bool notify = !job->noticePending;
            job->noticePending = true;
            LeaveCriticalSection(&job->lock);
            if (notify && !PostMessageA(job->dialog, WM_ZIP_ICONS, 0, 0))
                break;  // the dialog is gone
        }
    } catch (...) {
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    job->Release();
    return 0;
}

} // namespace

int CompareZipEntries(const ZipEntry& first, const ZipEntry& second, bool sameItem, int column, bool ascending)
{
    if (sameItem)
        return 0;
    switch (column) {
    case 0: {
        int order = CompareNames(first.name, second.name);
        return ascending ? order : -order;
    }
    case 1:
    case 2: {
        DWORD a = column == 1 ? first.UncompressedSize() : first.CompressedSize();
        DWORD b = column == 1 ? second.UncompressedSize() : second.CompressedSize();
        if (ascending)
            return a < b ? -1 : 1;
        return b < a ? -1 : 1;
    }
    case 3: {
        bool earlier = first.ModDate() < second.ModDate() ||
                       (first.ModDate() == second.ModDate() && first.ModTime() < second.ModTime());
        int order = earlier ? -1 : 1;
        return ascending ? order : -order;
    }
    }
    return 0;
}

CZipPreviewDlg::CZipPreviewDlg(const wchar_t* name, ZipDirectory* zip, CWnd* parent)
    : CDialog(IDD, parent), directory(zip), archiveName(name ? name : L""), sortColumn(-1), ascending(1), m_list(NULL),
      m_iconJob(NULL), m_iconThread(NULL)
{
}

CZipPreviewDlg::~CZipPreviewDlg()
{
    StopIconThread();
}

BOOL CZipPreviewDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    try {
        if (g_languageManager.languageFileInUse)
            g_languageManager.LocalizeDialog(this, IDD);
        m_list = ::GetDlgItem(m_hWnd, IDC_ZP_LIST);
        SendMessageA(m_list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_HEADERDRAGDROP | LVS_EX_GRIDLINES);
        SHFILEINFOA info = {};
        HIMAGELIST system = (HIMAGELIST)SHGetFileInfoA(".txt", FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                                                       SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON);
        if (system)
            SendMessageA(m_list, LVM_SETIMAGELIST, LVSIL_SMALL, (LPARAM)system);
        const struct {
            int text;
            int width;
        } columns[] = {{20254, 250}, {20256, 80}, {20255, 80}, {20257, 120}};
        for (int c = 0; c < 4; ++c) {
            LVCOLUMNA column = {};
            column.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH | LVCF_SUBITEM;
            column.fmt = LVCFMT_LEFT;
            column.cx = columns[c].width;
            column.pszText = const_cast<char*>(GetFixedText(columns[c].text));
            column.iSubItem = c;
            SendMessageA(m_list, LVM_INSERTCOLUMNA, c, (LPARAM)&column);
        }
        const int count = directory ? (int)directory->entries.GetSize() : 0;
        m_order.resize(count);
        m_icons.assign(count, 0);
        for (int i = 0; i < count; ++i) {
            m_order[i] = i;
            directory->entries[i].rowIndex = i;
        }
        // The rows are asked for as they are shown (LVN_GETDISPINFO).
        SendMessageA(m_list, LVM_SETITEMCOUNT, count, LVSICF_NOINVALIDATEALL);
        WideString format;
        format.AssignMultiByte(GetFixedText(20402), CP_ACP);
        if (g_isNtFamily) {
            wchar_t title[1024] = L"";
            _snwprintf(title, 1023, format.GetText(), archiveName.GetText(), (long)count);
            SetDlgItemTextW(m_hWnd, IDC_ZP_TITLE, title);
        } else {
            char name[MAX_PATH * 2] = "";
            WideCharToMultiByte(CP_ACP, 0, archiveName.GetText(), -1, name, sizeof(name) - 1, NULL, NULL);
            CString title;
            title.Format(GetFixedText(20402), name, (long)count);
            SetDlgItemText(IDC_ZP_TITLE, title);
        }
        StartIconThread();
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CZipPreviewDlg::OnInitDialog()\n", 1);
    }
    return TRUE;
}

void CZipPreviewDlg::StartIconThread()
{
    if (!directory)
        return;
    ZipIconJob* job = new ZipIconJob;
    job->dialog = m_hWnd;
    for (int i = 0; i < (int)directory->entries.GetSize(); ++i)
        job->names.push_back(directory->entries[i].name.GetString());
    HANDLE thread = CreateThread(NULL, 0, ZipIconThread, job, CREATE_SUSPENDED, NULL);
    if (!thread) {
        delete job;
        return;
    }
    m_iconJob = job;
    m_iconThread = thread;
    SetThreadPriority(thread, THREAD_PRIORITY_LOWEST);
    ResumeThread(thread);
}

void CZipPreviewDlg::ShowFoundIcons()
{
    if (!m_iconJob)
        return;
    std::vector<std::pair<int, int>> found;
    EnterCriticalSection(&m_iconJob->lock);
    found.swap(m_iconJob->found);
    m_iconJob->noticePending = false;
    LeaveCriticalSection(&m_iconJob->lock);
    for (size_t k = 0; k < found.size(); ++k)
        if (found[k].first >= 0 && found[k].first < (int)m_icons.size())
            m_icons[found[k].first] = found[k].second;
    if (!found.empty())
        ::InvalidateRect(m_list, NULL, FALSE);
}

// The worker ends within the shell call it is in: the dialog waits for it, so that no thread of a
// closed preview is left inside the shell when the process ends.  Messages sent to this thread
// are taken meanwhile; posted ones wait.  Should the shell not come back, the worker is let go:
// it holds nothing but its own share of the job.
void CZipPreviewDlg::StopIconThread()
{
    if (!m_iconJob)
        return;
    InterlockedExchange(&m_iconJob->stop, 1);
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD waited = GetTickCount() - start;
        if (waited >= 10000)
            break;
        DWORD woke = MsgWaitForMultipleObjects(1, &m_iconThread, FALSE, 10000 - waited, QS_SENDMESSAGE);
        if (woke != WAIT_OBJECT_0 + 1)
            break;
        MSG msg;
        PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    CloseHandle(m_iconThread);
    m_iconThread = NULL;
    m_iconJob->Release();
    m_iconJob = NULL;
}

int CZipPreviewDlg::EntryOfRow(int row) const
{
    return row >= 0 && row < (int)m_order.size() ? m_order[row] : -1;
}

CString CZipPreviewDlg::CellText(int entry, int column) const
{
    const ZipEntry& e = directory->entries[entry];
    CString text;
    switch (column) {
    case 0:
        return e.name;
    case 1:
        FormatSizeText((__int64)e.UncompressedSize(), text);
        return text;
    case 2:
        FormatSizeText((__int64)e.CompressedSize(), text);
        return text;
    case 3:
        return e.dateText;
    }
    return text;
}

void CZipPreviewDlg::FillItem(LVITEMA& item) const
{
    const int entry = directory ? EntryOfRow(item.iItem) : -1;
    if (entry < 0 || entry >= (int)directory->entries.GetSize() || entry >= (int)m_icons.size())
        return;
    if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0)
        lstrcpynA(item.pszText, CellText(entry, item.iSubItem), item.cchTextMax);
    if (item.mask & LVIF_IMAGE)
        item.iImage = m_icons[entry];
}

void CZipPreviewDlg::FillItem(LVITEMW& item) const
{
    const int entry = directory ? EntryOfRow(item.iItem) : -1;
    if (entry < 0 || entry >= (int)directory->entries.GetSize() || entry >= (int)m_icons.size())
        return;
    if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
        item.pszText[0] = 0;
        if (!MultiByteToWideChar(CP_ACP, 0, CellText(entry, item.iSubItem), -1, item.pszText, item.cchTextMax))
            item.pszText[item.cchTextMax - 1] = 0;
    }
    if (item.mask & LVIF_IMAGE)
        item.iImage = m_icons[entry];
}

// Type-ahead: the first row from start on (wrapping) whose name begins with the prefix, case aside.
int CZipPreviewDlg::FindRow(const char* prefix, int start) const
{
    const int rows = (int)m_order.size();
    const size_t length = prefix ? strlen(prefix) : 0;
    if (!directory || rows == 0 || length == 0)
        return -1;
    if (start < 0 || start >= rows)
        start = 0;
    for (int k = 0; k < rows; ++k) {
        const int row = (start + k) % rows;
        if (_strnicmp(directory->entries[m_order[row]].name, prefix, length) == 0)
            return row;
    }
    return -1;
}

// New row order; the selected and the focused entries stay selected and focused.
void CZipPreviewDlg::Reorder(const std::vector<int>& order)
{
    std::vector<int> selected;
    for (int row = -1; (row = (int)SendMessageA(m_list, LVM_GETNEXTITEM, row, LVNI_SELECTED)) >= 0;)
        selected.push_back(EntryOfRow(row));
    const int focused = EntryOfRow((int)SendMessageA(m_list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED));
    m_order = order;
    std::vector<int> rowOf(m_order.size(), -1);
    for (size_t row = 0; row < m_order.size(); ++row)
        rowOf[m_order[row]] = (int)row;
    LVITEMA state = {};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(m_list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&state);
    for (int entry : selected) {
        state.state = state.stateMask = LVIS_SELECTED;
        if (entry >= 0)
            SendMessageA(m_list, LVM_SETITEMSTATE, rowOf[entry], (LPARAM)&state);
    }
    if (focused >= 0) {
        state.state = state.stateMask = LVIS_FOCUSED;
        SendMessageA(m_list, LVM_SETITEMSTATE, rowOf[focused], (LPARAM)&state);
    }
    ::InvalidateRect(m_list, NULL, FALSE);
}

void CZipPreviewDlg::OnColumnClick(int column)
{
    if (column < 0 || column > 3 || !directory || m_order.size() != (size_t)directory->entries.GetSize())
        return;
    ascending = column != sortColumn ? 1 : !ascending;
    sortColumn = column;
    const ZipDirectory& zip = *directory;
    const bool up = ascending != 0;
    // The comparison never calls two items equal; a strict order takes one before the other
    // only when the comparison says so both ways round, and a stable sort keeps the rest as shown.
    auto before = [&zip, column, up](int a, int b) {
        return CompareZipEntries(zip.entries[a], zip.entries[b], a == b, column, up) < 0 &&
               CompareZipEntries(zip.entries[b], zip.entries[a], a == b, column, up) > 0;
    };
    std::vector<int> order = m_order;
    std::stable_sort(order.begin(), order.end(), before);
    Reorder(order);
}

BOOL CZipPreviewDlg::OnWndMsg(UINT message, WPARAM, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_ZIP_ICONS) {
        ShowFoundIcons();
        return TRUE;
    }
    if (message == WM_DESTROY) {
        StopIconThread();
        return FALSE;
    }
    if (message != WM_NOTIFY)
        return FALSE;
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header || header->hwndFrom != m_list || header->idFrom != IDC_ZP_LIST)
        return FALSE;
    switch (header->code) {
    case LVN_COLUMNCLICK:
        OnColumnClick(reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem);
        return TRUE;
    case LVN_GETDISPINFOA:
        FillItem(reinterpret_cast<NMLVDISPINFOA*>(lParam)->item);
        return TRUE;
    case LVN_GETDISPINFOW:
        FillItem(reinterpret_cast<NMLVDISPINFOW*>(lParam)->item);
        return TRUE;
    case LVN_ODFINDITEMA: {
        const NMLVFINDITEMA* find = reinterpret_cast<const NMLVFINDITEMA*>(lParam);
        *pResult = (find->lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) ? FindRow(find->lvfi.psz, find->iStart) : -1;
        return TRUE;
    }
    case LVN_ODFINDITEMW: {
        const NMLVFINDITEMW* find = reinterpret_cast<const NMLVFINDITEMW*>(lParam);
        int row = -1;
        if ((find->lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) && find->lvfi.psz) {
            char prefix[MAX_PATH] = "";
            WideCharToMultiByte(CP_ACP, 0, find->lvfi.psz, -1, prefix, sizeof(prefix) - 1, NULL, NULL);
            row = FindRow(prefix, find->iStart);
        }
        *pResult = row;
        return TRUE;
    }
    }
    return FALSE;
}
