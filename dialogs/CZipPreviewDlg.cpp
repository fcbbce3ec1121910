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
#include <string>
#include <vector>

namespace {

struct SortContext {
    const ZipDirectory* directory;
    int column;
    bool ascending;
};

} // namespace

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

int CALLBACK CompareItems(LPARAM first, LPARAM second, LPARAM context)
{
    const SortContext* sort = reinterpret_cast<const SortContext*>(context);
    const int count = (int)sort->directory->entries.GetSize();
    if (first < 0 || second < 0 || first >= count || second >= count)
        return 0;
    return CompareZipEntries(sort->directory->entries[(int)first], sort->directory->entries[(int)second],
                             first == second, sort->column, sort->ascending);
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
        for (int i = 0; i < count; ++i) {
            ZipEntry& entry = directory->entries[i];
            LVITEMA item = {};
            item.mask = LVIF_TEXT | LVIF_PARAM;
            item.iItem = i;
            item.pszText = const_cast<char*>(entry.name.GetString());
            item.lParam = i;
            int row = (int)SendMessageA(m_list, LVM_INSERTITEMA, 0, (LPARAM)&item);
            if (row < 0)
                continue;
            entry.rowIndex = i;
            CString packed, size;
            FormatSizeText((__int64)entry.CompressedSize(), packed);
            FormatSizeText((__int64)entry.UncompressedSize(), size);
            const char* texts[] = {size, packed, entry.dateText};
            for (int c = 1; c < 4; ++c) {
                LVITEMA cell = {};
                cell.iSubItem = c;
                cell.pszText = const_cast<char*>(texts[c - 1]);
                SendMessageA(m_list, LVM_SETITEMTEXTA, row, (LPARAM)&cell);
            }
        }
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
    for (size_t k = 0; k < found.size(); ++k) {
        LVFINDINFOA find = {};
        find.flags = LVFI_PARAM;
        find.lParam = found[k].first;
        int row = (int)SendMessageA(m_list, LVM_FINDITEMA, (WPARAM)-1, (LPARAM)&find);
        if (row < 0)
            continue;
        LVITEMA item = {};
        item.mask = LVIF_IMAGE;
        item.iItem = row;
        item.iImage = found[k].second;
        SendMessageA(m_list, LVM_SETITEMA, 0, (LPARAM)&item);
    }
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

void CZipPreviewDlg::OnColumnClick(int column)
{
    if (column < 0 || column > 3 || !directory)
        return;
    ascending = column != sortColumn ? 1 : !ascending;
    sortColumn = column;
    SortContext context = {directory, column, ascending != 0};
    SendMessageA(m_list, LVM_SORTITEMS, (WPARAM)&context, (LPARAM)CompareItems);
}

BOOL CZipPreviewDlg::OnWndMsg(UINT message, WPARAM, LPARAM lParam, LRESULT*)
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
    const NMLISTVIEW* notify = reinterpret_cast<const NMLISTVIEW*>(lParam);
    if (notify->hdr.idFrom == IDC_ZP_LIST && notify->hdr.code == LVN_COLUMNCLICK) {
        OnColumnClick(notify->iSubItem);
        return TRUE;
    }
    return FALSE;
}
