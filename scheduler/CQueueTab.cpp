// scheduler/CQueueTab.cpp
#include "scheduler/CQueueTab.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "platform/OrxMessageBox.h"
#include "scheduler/QueueCommand.h"
#include <commctrl.h>
#include <cstdlib>

namespace {

enum {
    kStatusStopped = 0,
    kStatusStoppedByUser = 2,
    kStatusComplete = 3,
};

const __int64 kMaxHours = 10000;

CString DecimalSeparator()
{
    char separator[3];
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, sizeof(separator)) == 0)
        return CString(",");
    separator[sizeof(separator) - 1] = '\0';
    return CString(separator);
}

// The text of a stopped download that nothing has come of yet: what ended its last run.
CString ResultText(int result)
{
    switch (result) {
    case 0:
    case 30016:
        return CString();
    case 30053:
        return GetFixedText(20674);
    case 30067:
        return "Not modified";
    }
    return GetFixedText(20676);
}

} // namespace

BEGIN_MESSAGE_MAP(CQueueTab, CPropertyPage)
ON_BN_CLICKED(IDC_QT_MOVE_DOWN, OnMoveDown)
ON_BN_CLICKED(IDC_QT_MOVE_UP, OnMoveUp)
ON_BN_CLICKED(IDC_QT_DELETE, OnDeleteItem)
ON_EN_CHANGE(IDC_QT_FILES, OnFilesChange)
END_MESSAGE_MAP()

CQueueTab::CQueueTab()
    : CPropertyPage(IDD), notifyWindow(NULL), m_queue(nullptr), m_tree(nullptr), m_bitmaps(), m_arrow(NULL),
      m_noDrop(NULL), m_dragImage(NULL), m_dragging(false), m_dragStartRow(-1), m_dropRow(-1), m_dropItem(NULL),
      m_overList(false), m_filling(true)
{
}

CQueueTab::~CQueueTab()
{
    if (m_dragImage)
        ImageList_Destroy(m_dragImage);
    for (HBITMAP bitmap : m_bitmaps)
        if (bitmap)
            DeleteObject(bitmap);
    m_list.Detach();
}

CString CQueueTab::SizeText(__int64 size, const char* separator)
{
    const unsigned __int64 v = size < 0 ? 0 : static_cast<unsigned __int64>(size);
    const int b = static_cast<int>(v % 1024);
    const int k = static_cast<int>(v / 1024 % 1024);
    const int m = static_cast<int>(v / 1048576 % 1024);
    const unsigned __int64 g = v / 1073741824;
    CString text;
    // Hundredths of the next unit, cut: 440 KB of a MB are ",42".
    if (g > 0 || m >= 1000)
        text.Format("%I64u%s%02d  %s", g, separator, m * 1000 / 10240, GetFixedText(20576));
    else if (m > 0 || k >= 1000)
        text.Format("%d%s%02d  %s", m, separator, k * 1000 / 10240, GetFixedText(20577));
    else if (k > 0)
        text.Format("%d%s%02d  %s", k, separator, b * 1000 / 10240, GetFixedText(20578));
    else
        text.Format("%d  %s", b, GetFixedText(20579));
    return text;
}

CString CQueueTab::PercentText(__int64 part, __int64 whole, const char* separator)
{
    // A share of an unknown size is no number at all.
    if (whole <= 0)
        return CString();
    const __int64 hundredths = part * 10000 / whole;
    CString text;
    text.Format("%d%s%02d%%", static_cast<int>(hundredths / 100), separator, static_cast<int>(hundredths % 100));
    return text;
}

CString CQueueTab::StatusText(const QueueRowFacts& facts, const char* separator)
{
    if (facts.status == kStatusComplete)
        return GetFixedText(20410);
    if (facts.downloaded > 0)
        return PercentText(facts.downloaded, facts.size, separator);
    return ResultText(facts.result);
}

CString CQueueTab::TimeLeftText(__int64 t)
{
    CString text;
    if (t < 0) {
        text = GetFixedText(20445);
        return text;
    }
    const int s = static_cast<int>(t % 60);
    const int n = static_cast<int>(t / 60 % 60);
    const __int64 h = t / 3600;
    if (h > kMaxHours)
        text = " ";
    else if (h > 0)
        text.Format(GetFixedText(20421), static_cast<long>(h), n);
    else if (n > 0)
        text.Format(GetFixedText(20422), n, s);
    else
        text.Format(GetFixedText(20423), s);
    return text;
}

BOOL CQueueTab::OnInitDialog()
{
    m_filling = true;
    CPropertyPage::OnInitDialog();
    if (g_languageManager.languageFileInUse)
        g_languageManager.LocalizeDialog(this, IDD);
    m_list.Attach(::GetDlgItem(m_hWnd, IDC_QT_LIST));
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
    const int buttons[3] = {IDC_QT_MOVE_DOWN, IDC_QT_MOVE_UP, IDC_QT_DELETE};
    const int images[3] = {IDB_QT_MOVE_DOWN, IDB_QT_MOVE_UP, IDB_QT_DELETE};
    for (int i = 0; i < 3; ++i) {
        m_bitmaps[i] = static_cast<HBITMAP>(
            LoadImageA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(images[i]), IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS));
        SendDlgItemMessageA(m_hWnd, buttons[i], BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_bitmaps[i]));
    }
    const struct {
        int text;
        int width;
    } columns[] = {{20370, 200}, {20372, 70}, {20371, 60}, {20373, 80}};
    for (int c = 0; c < 4; ++c)
        m_list.InsertColumn(c, GetFixedText(columns[c].text), LVCFMT_LEFT, columns[c].width);
    Refill();
    m_tooltips.Create(m_hWnd);
    m_arrow = LoadCursor(NULL, IDC_ARROW);
    m_noDrop = LoadCursor(NULL, IDC_NO);
    m_filling = false;
    return TRUE;
}

int CQueueTab::FindRow(long downloadId) const
{
    if (!m_list.GetSafeHwnd())
        return -1;
    LVFINDINFOA find = {};
    find.flags = LVFI_PARAM;
    find.lParam = downloadId;
    return m_list.FindItem(&find, -1);
}

void CQueueTab::FillRow(int row, long downloadId)
{
    QueueDownloadLookup* lookup = GetQueueDownloadLookup();
    QueueRowFacts facts = {};
    if (row < 0 || !lookup || !lookup->GetRowFacts(downloadId, &facts))
        return;
    const CString separator = DecimalSeparator();
    m_list.SetItemTextW(row, kColName, facts.name.c_str());
    m_list.SetItemText(row, kColSize, facts.size > 0 ? SizeText(facts.size, separator) : CString());
    m_list.SetItemText(row, kColStatus, StatusText(facts, separator));
    CString left;
    if (facts.speed > 0 && facts.status != kStatusComplete)
        left = TimeLeftText((facts.size - facts.downloaded) / facts.speed);
    m_list.SetItemText(row, kColTimeLeft, left);
}

int CQueueTab::InsertRow(int row, long downloadId)
{
    QueueDownloadLookup* lookup = GetQueueDownloadLookup();
    QueueRowFacts facts = {};
    if (!lookup || !lookup->GetRowFacts(downloadId, &facts))
        return -1;
    int inserted = m_list.InsertItemW(row, facts.name.c_str(), downloadId);
    FillRow(inserted, downloadId);
    return inserted;
}

int CQueueTab::AppendRow(long downloadId)
{
    return InsertRow(m_list.GetItemCount(), downloadId);
}

void CQueueTab::DeleteRow(int row)
{
    if (row >= 0)
        ::SendMessageA(m_list.GetSafeHwnd(), LVM_DELETEITEM, row, 0);
}

void CQueueTab::Refill()
{
    if (!m_hWnd || !m_list.GetSafeHwnd())
        return;
    const bool wasFilling = m_filling;
    m_filling = true;
    m_list.DeleteAllItems();
    if (m_queue) {
        for (POSITION pos = m_queue->GetHeadPosition(); pos;) {
            const QueueItem& item = m_queue->GetNext(pos);
            AppendRow(item.downloadId);
        }
        CString files;
        files.Format("%ld", m_queue->schedule.FilesAtTheSameTime ? m_queue->schedule.FilesAtTheSameTime : 4L);
        SetDlgItemText(IDC_QT_FILES, files);
    }
    m_filling = wasFilling;
}

void CQueueTab::Apply()
{
    if (!m_hWnd || !m_queue)
        return;
    CString files;
    GetDlgItemText(IDC_QT_FILES, files);
    const long n = atol(files);
    m_queue->schedule.FilesAtTheSameTime = n > 0 ? n : 1;
}

void CQueueTab::OnFilesChange()
{
    if (!m_filling)
        NotifySchedulerChanged(notifyWindow);
}

std::vector<int> CQueueTab::SelectedRows() const
{
    std::vector<int> rows;
    for (int row = m_list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = m_list.GetNextItem(row, LVNI_SELECTED))
        rows.push_back(row);
    return rows;
}

void CQueueTab::SelectRow(int row, bool selected)
{
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED;
    item.state = selected ? LVIS_SELECTED : 0;
    ::SendMessageA(m_list.GetSafeHwnd(), LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

bool CQueueTab::NoSelection(int captionText)
{
    if (m_list.GetNextItem(-1, LVNI_SELECTED) >= 0)
        return false;
    OrxMessageBox(m_hWnd, GetFixedText(20157), GetFixedText(captionText), MB_OK | MB_ICONINFORMATION);
    return true;
}

void CQueueTab::OnMoveDown()
{
    if (!m_queue || NoSelection(20159))
        return;
    const std::vector<int> rows = SelectedRows();
    const long first = RowDownload(rows.front());
    const long last = RowDownload(rows.back());
    long passed = 0;
    // The entry after the block goes to just before it.
    if (!m_queue->MoveDown(last, &passed))
        return;
    long other = 0;
    while (other != first && m_queue->MoveUp(passed, &other)) {
    }
    const int passedRow = FindRow(passed);
    if (passedRow >= 0) {
        DeleteRow(passedRow);
        InsertRow(rows.front(), passed);
    }
    ::SetFocus(m_list.GetSafeHwnd());
}

void CQueueTab::OnMoveUp()
{
    if (!m_queue || NoSelection(20158))
        return;
    // A selected row moves only when the row above it is free: a block at the top stays as it is.
    int firstFree = 0;
    for (int row : SelectedRows()) {
        if (row <= firstFree) {
            firstFree = row + 1;
            continue;
        }
        long passed = 0;
        if (!m_queue->MoveUp(RowDownload(row), &passed)) {
            firstFree = row + 1;
            continue;
        }
        const int passedRow = FindRow(passed);
        // An entry without a download has no row: the row itself stays where it is.
        firstFree = passedRow >= 0 ? row : row + 1;
        if (passedRow >= 0) {
            DeleteRow(passedRow);
            InsertRow(row, passed);
        }
    }
    ::SetFocus(m_list.GetSafeHwnd());
}

void CQueueTab::OnDeleteItem()
{
    if (!m_queue || NoSelection(20160))
        return;
    for (int row = m_list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = m_list.GetNextItem(-1, LVNI_SELECTED)) {
        const long id = RowDownload(row);
        m_queue->RemoveDownload(id, 1);
        // The queue's notice takes the row away; a row that stays would be taken again.
        if (FindRow(id) == row && RowDownload(row) == id)
            DeleteRow(row);
    }
}

bool CQueueTab::OnQueueCommand(WPARAM id, LPARAM lParam)
{
    if (!m_hWnd || !m_list.GetSafeHwnd())
        return false;
    QueueDownloadLookup* lookup = GetQueueDownloadLookup();
    QueueReport report = {};
    switch (id) {
    case kQueueReportStatus:
        if (lookup && lookup->ReadReport(static_cast<UINT>(id), lParam, &report))
            OnStatusReport(report);
        return true;
    case kQueueReportAssembled:
        if (lookup && lookup->ReadReport(static_cast<UINT>(id), lParam, &report)) {
            const int row = FindRow(report.downloadId);
            if (row >= 0)
                m_list.SetItemText(row, kColSize, SizeText(report.count, DecimalSeparator()));
        }
        return true;
    case kQueueReportTransfer:
        if (lookup && lookup->ReadReport(static_cast<UINT>(id), lParam, &report))
            OnTransferReport(report);
        return true;
    case kQueueReportChanged: {
        QueueRowFacts facts = {};
        const int row = FindRow(static_cast<long>(lParam));
        if (row >= 0 && lookup && lookup->GetRowFacts(static_cast<long>(lParam), &facts))
            m_list.SetItemTextW(row, kColName, facts.name.c_str());
        return true;
    }
    case ID_SCHED_DOWNLOAD_QUEUED:
        if (m_queue && m_queue->Contains(static_cast<long>(lParam)) && FindRow(static_cast<long>(lParam)) < 0)
            AppendRow(static_cast<long>(lParam));
        return true;
    case ID_SCHED_DOWNLOAD_UNQUEUED:
        DeleteRow(FindRow(static_cast<long>(lParam)));
        return true;
    }
    return false;
}

void CQueueTab::OnStatusReport(const QueueReport& report)
{
    const int row = FindRow(report.downloadId);
    QueueDownloadLookup* lookup = GetQueueDownloadLookup();
    QueueRowFacts facts = {};
    if (row < 0 || !lookup || !lookup->GetRowFacts(report.downloadId, &facts))
        return;
    switch (report.status) {
    case kStatusStopped:
    case kStatusStoppedByUser:
        if (facts.downloaded <= 0)
            m_list.SetItemText(row, kColStatus, ResultText(facts.result));
        else if (facts.size > 0 && facts.downloaded >= facts.size)
            m_list.SetItemText(row, kColStatus, "");
        break;
    case kStatusComplete:
        m_list.SetItemText(row, kColStatus, GetFixedText(20410));
        break;
    }
}

// The session's figures: the bytes and rate of the report, against the size the download knows.
void CQueueTab::OnTransferReport(const QueueReport& report)
{
    const int row = FindRow(report.downloadId);
    QueueDownloadLookup* lookup = GetQueueDownloadLookup();
    QueueRowFacts facts = {};
    if (row < 0 || !lookup || !lookup->GetRowFacts(report.downloadId, &facts) || facts.size <= 0)
        return;
    m_list.SetItemText(row, kColStatus, PercentText(report.count, facts.size, DecimalSeparator()));
    if (report.speed > 10)
        m_list.SetItemText(row, kColTimeLeft, TimeLeftText((facts.size - report.count) / report.speed));
}

BOOL CQueueTab::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_NOTIFY: {
        if (m_tooltips.OnNotify(lParam)) {
            *pResult = 0;
            return TRUE;
        }
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == IDC_QT_SPIN && header->code == UDN_DELTAPOS) {
            // The spin counts down by default: its up arrow raises the number here.
            NMUPDOWN* change = reinterpret_cast<NMUPDOWN*>(lParam);
            change->iDelta = -change->iDelta;
            *pResult = 0;
            return TRUE;
        }
        if (header->idFrom == IDC_QT_LIST && header->code == LVN_BEGINDRAG) {
            OnBeginDrag(reinterpret_cast<const NMLISTVIEW*>(lParam));
            *pResult = 0;
            return TRUE;
        }
        break;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: {
        if (!m_dragging)
            break;
        POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ::ClientToScreen(m_hWnd, &at);
        if (message == WM_MOUSEMOVE)
            OnMouseMove(at);
        else
            OnLButtonUp(at);
        *pResult = 0;
        return TRUE;
    }
    case WM_CAPTURECHANGED:
        // The drag ends without a drop when another window takes the mouse.
        if (m_dragging && reinterpret_cast<HWND>(lParam) != m_hWnd)
            EndDrag();
        break;
    }
    return CPropertyPage::OnWndMsg(message, wParam, lParam, pResult);
}
