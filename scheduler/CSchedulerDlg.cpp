// scheduler/CSchedulerDlg.cpp
#include "scheduler/CSchedulerDlg.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "platform/OrxMessageBox.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CWinApp.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/CQueuesNoticeDlg.h"
#include "scheduler/QueueCollection.h"
#include "scheduler/QueueCommand.h"

namespace {

// The tree's images: per kind of queue a normal and a selected image, then the two of a queue
// whose start time is on; the limits item last.
const int kTreeBitmaps[] = {311, 313, 312, 314, 315, 317, 316, 318, 319, 321, 320, 322, 323, 325, 324, 326, 329, 330};
const int kLimitsImage = 16;
const int kNewQueueImage = 8;
const int kTreeImageWidth = 16, kTreeImageHeight = 13;

const char kQueuesNoticeValue[] = "bShTtRIT";
const char kHelpTopic[] = "scheduler.htm";

} // namespace

BEGIN_MESSAGE_MAP(CSchedulerDlg, CDialog)
ON_BN_CLICKED(IDC_SCH_NEW_QUEUE, OnNewQueue)
ON_BN_CLICKED(IDC_SCH_DELETE, OnDeleteQueue)
ON_BN_CLICKED(IDC_SCH_START_NOW, OnStartNow)
ON_BN_CLICKED(IDC_SCH_STOP, OnStop)
ON_BN_CLICKED(IDC_SCH_APPLY, OnApply)
ON_BN_CLICKED(IDC_SCH_CLOSE, OnCloseButton)
ON_BN_CLICKED(IDC_SCH_HELP, OnHelp)
END_MESSAGE_MAP()

CSchedulerDlg::CSchedulerDlg(CWnd* pParent)
    : CDialog(IDD, pParent), limitSettings(nullptr), firstQueueId(1), firstPage(kPageSchedule), queuesChanged(FALSE),
      m_images(NULL), m_queue(nullptr), m_limitsItem(NULL), m_shownItem(NULL), m_initializing(true),
      m_modified(false), m_ignoreNextSelection(false), m_deleting(false)
{
}

CSchedulerDlg::~CSchedulerDlg()
{
    m_tree.Detach();
    if (m_images)
        ImageList_Destroy(m_images);
}

void CSchedulerDlg::QueueImages(const CDownloadQueue& queue, int* image, int* selected)
{
    int base = queue.id == 1 ? 0 : queue.id == 2 ? 4 : queue.schedule.oneTime ? 8 : 12;
    if (queue.schedule.isStartEnabled)
        base += 2;
    *image = base;
    *selected = base + 1;
}

BOOL CSchedulerDlg::OnInitDialog()
{
    m_initializing = true;
    CDialog::OnInitDialog();
    try {
        if (g_languageManager.languageFileInUse)
            g_languageManager.LocalizeDialog(this, IDD);
        if (!limitSettings) {
            m_ownLimits.Load();
            limitSettings = &m_ownLimits;
        }
        CDownloadQueue* queue = QueueCollectionPtr ? QueueCollectionPtr->FindQueue(firstQueueId) : nullptr;
        if (!queue && QueueCollectionPtr && QueueCollectionPtr->GetCount() > 0)
            queue = QueueCollectionPtr->GetAt(0);
        m_scheduleTab.notifyWindow = m_hWnd;
        m_queueTab.notifyWindow = m_hWnd;
        m_queueTab.SetTree(&m_tree);
        m_tree.Attach(::GetDlgItem(m_hWnd, IDC_SCH_TREE));
        BuildTree();
        CreatePages();
        if (queue) {
            HTREEITEM item = FindQueueItem(queue->id);
            m_tree.SelectItem(item);
            m_shownItem = item;
            ShowQueue(queue);
        } else {
            m_tree.SelectItem(m_limitsItem);
            m_shownItem = m_limitsItem;
            ShowLimits();
        }
        SchedulerWindowHandle = m_hWnd;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    m_initializing = false;
    return TRUE;
}

void CSchedulerDlg::BuildTree()
{
    m_images = ImageList_Create(kTreeImageWidth, kTreeImageHeight, ILC_COLOR24 | ILC_MASK, 18, 0);
    for (int id : kTreeBitmaps) {
        HBITMAP bitmap = ::LoadBitmapA(::GetModuleHandleA(NULL), MAKEINTRESOURCEA(id));
        ImageList_AddMasked(m_images, bitmap, RGB(255, 255, 255));
        if (bitmap)
            ::DeleteObject(bitmap);
    }
    m_tree.SetImageList(m_images, TVSIL_NORMAL);
    for (INT_PTR i = 0; QueueCollectionPtr && i < QueueCollectionPtr->GetCount(); ++i) {
        const CDownloadQueue* queue = QueueCollectionPtr->GetAt(i);
        int image = 0, selected = 0;
        QueueImages(*queue, &image, &selected);
        m_tree.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, queue->schedule.queueName, image,
                          selected, 0, 0, queue->id, TVI_ROOT, TVI_LAST);
    }
    m_limitsItem = InsertLimitsItem();
}

HTREEITEM CSchedulerDlg::InsertLimitsItem()
{
    return m_tree.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, GetFixedText(20765),
                             kLimitsImage, kLimitsImage + 1, 0, 0, 0, TVI_ROOT, TVI_LAST);
}

HTREEITEM CSchedulerDlg::FindQueueItem(long queueId) const
{
    for (HTREEITEM item = m_tree.GetRootItem(); item; item = m_tree.GetNextSiblingItem(item))
        if (item != m_limitsItem && static_cast<long>(m_tree.GetItemData(item)) == queueId)
            return item;
    return NULL;
}

void CSchedulerDlg::CreatePages()
{
    CString caption;
    if (g_languageManager.languageFileInUse) {
        if (g_languageManager.LookupControlText(CScheduleTab::IDD, caption))
            m_scheduleTab.SetCaption(caption);
        if (g_languageManager.LookupControlText(CQueueTab::IDD, caption))
            m_queueTab.SetCaption(caption);
    }
    m_sheet.AddPage(&m_scheduleTab);
    m_sheet.AddPage(&m_queueTab);
    HWND placeholder = ::GetDlgItem(m_hWnd, IDC_SCH_PLACEHOLDER);
    RECT area = {};
    ::GetWindowRect(placeholder, &area);
    ::MapWindowPoints(NULL, m_hWnd, reinterpret_cast<POINT*>(&area), 2);
    const int page = firstPage == kPageFiles ? kPageFiles : kPageSchedule;
    if (m_sheet.Create(this, WS_CHILD | WS_VISIBLE | WS_TABSTOP, WS_EX_CONTROLPARENT, page)) {
        HWND sheet = m_sheet.GetSafeHwnd();
        // In the tab order where the placeholder stands.
        ::SetWindowPos(sheet, placeholder, area.left, area.top, area.right - area.left, area.bottom - area.top,
                       SWP_NOACTIVATE);
        HWND tab = m_sheet.GetTabControl();
        ::MoveWindow(tab, 0, 0, area.right - area.left, area.bottom - area.top, TRUE);
        RECT display = {0, 0, area.right - area.left, area.bottom - area.top};
        ::SendMessageA(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
        for (int i = 0; i < m_sheet.GetPageCount(); ++i)
            if (HWND pageWnd = m_sheet.GetPage(i)->GetSafeHwnd())
                ::MoveWindow(pageWnd, display.left, display.top, display.right - display.left,
                             display.bottom - display.top, TRUE);
    }
    m_limitsPage.reset(new CDownloadLimitsDlg(*limitSettings, this));
    if (m_limitsPage->Create(CDownloadLimitsDlg::IDD, this)) {
        ::SetWindowPos(m_limitsPage->GetSafeHwnd(), placeholder, area.left, area.top, 0, 0,
                       SWP_NOSIZE | SWP_NOACTIVATE | SWP_HIDEWINDOW);
        ::SetWindowLongA(m_limitsPage->GetSafeHwnd(), GWL_EXSTYLE,
                         ::GetWindowLongA(m_limitsPage->GetSafeHwnd(), GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    }
}

void CSchedulerDlg::EnableApply(bool enable)
{
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_SCH_APPLY), enable);
}

void CSchedulerDlg::UpdateQueueButtons()
{
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_SCH_DELETE), !m_deleting && m_queue && m_queue->id > 2);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_SCH_START_NOW), m_queue && !m_queue->running);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_SCH_STOP), m_queue && m_queue->running);
}

void CSchedulerDlg::ShowQueue(CDownloadQueue* queue)
{
    m_queue = queue;
    if (m_limitsPage && m_limitsPage->GetSafeHwnd())
        ::ShowWindow(m_limitsPage->GetSafeHwnd(), SW_HIDE);
    ::ShowWindow(m_sheet.GetSafeHwnd(), SW_SHOW);
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_SCH_QUEUE_NAME), SW_SHOW);
    m_scheduleTab.SetSchedule(&queue->schedule, queue->id);
    m_scheduleTab.LoadFromSchedule();
    m_queueTab.SetQueue(queue);
    m_queueTab.Refill();
    SetDlgItemText(IDC_SCH_QUEUE_NAME, queue->schedule.queueName);
    UpdateQueueButtons();
    m_modified = false;
    EnableApply(false);
}

void CSchedulerDlg::ShowLimits()
{
    m_queue = nullptr;
    m_scheduleTab.SetSchedule(nullptr, 0);
    m_queueTab.SetQueue(nullptr);
    if (m_limitsPage && m_limitsPage->GetSafeHwnd())
        ::ShowWindow(m_limitsPage->GetSafeHwnd(), SW_SHOW);
    ::ShowWindow(m_sheet.GetSafeHwnd(), SW_HIDE);
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_SCH_QUEUE_NAME), SW_HIDE);
    UpdateQueueButtons();
}

void CSchedulerDlg::OnSelChanged(HTREEITEM item)
{
    if (m_initializing)
        return;
    if (m_ignoreNextSelection) {
        m_ignoreNextSelection = false;
        return;
    }
    if (!ApplyChanges(true)) {
        // Back to the item of the page that refused, which stays in view.
        m_ignoreNextSelection = true;
        if (!m_tree.SelectItem(m_shownItem) || m_tree.GetSelectedItem() != m_shownItem)
            m_ignoreNextSelection = false;
        return;
    }
    if (item == m_limitsItem) {
        ShowLimits();
        m_shownItem = item;
        return;
    }
    CDownloadQueue* queue =
        QueueCollectionPtr && item ? QueueCollectionPtr->FindQueue(static_cast<long>(m_tree.GetItemData(item))) : nullptr;
    if (!queue)
        return;
    ShowQueue(queue);
    m_shownItem = item;
}

bool CSchedulerDlg::ApplyChanges(bool notice)
{
    EnableApply(false);
    if (!m_modified)
        return true;
    m_modified = false;
    if (m_queue) {
        if (m_scheduleTab.GetSafeHwnd()) {
            // The page's values go into the queue only once they are accepted.
            QueueSchedule edited = m_queue->schedule;
            m_scheduleTab.StoreToSchedule(edited);
            const bool daily = !edited.oneTime || !edited.onceAt;
            if (edited.isStartEnabled && daily && (edited.startDaysOfWeek & 127) == 0) {
                OrxMessageBox(m_hWnd, GetFixedText(20891), GetFixedText(20892), MB_OK | MB_ICONWARNING);
                EnableApply(true);
                m_modified = true;
                return false;
            }
            m_queue->schedule = edited;
        }
        if (m_queueTab.GetSafeHwnd())
            m_queueTab.Apply();
        m_queue->SaveSchedule();
        RefreshTreeIcons();
        if (notice && m_queue->schedule.isStartEnabled)
            ShowQueuesNoticeOnce();
    } else if (m_limitsPage && m_limitsPage->GetSafeHwnd() && !m_limitsPage->Apply()) {
        EnableApply(true);
        m_modified = true;
        return false;
    }
    return true;
}

void CSchedulerDlg::ShowQueuesNoticeOnce()
{
    if (!g_orxRegKey || RegQueryValueExA(g_orxRegKey, kQueuesNoticeValue, NULL, NULL, NULL, NULL) == ERROR_SUCCESS)
        return;
    if (!WriteSettingDword(kQueuesNoticeValue, 1))
        return;
    CQueuesNoticeDlg notice(this);
    notice.DoModal();
}

void CSchedulerDlg::RefreshTreeIcons()
{
    for (HTREEITEM item = m_tree.GetRootItem(); item; item = m_tree.GetNextSiblingItem(item)) {
        if (item == m_limitsItem)
            continue;
        const CDownloadQueue* queue =
            QueueCollectionPtr ? QueueCollectionPtr->FindQueue(static_cast<long>(m_tree.GetItemData(item))) : nullptr;
        if (!queue)
            continue;
        int image = 0, selected = 0;
        QueueImages(*queue, &image, &selected);
        m_tree.SetItemImage(item, image, selected);
    }
}

void CSchedulerDlg::OnDropHighlight(bool on)
{
    RefreshTreeIcons();
    HTREEITEM item = on ? m_queueTab.DropTarget() : NULL;
    const CDownloadQueue* queue =
        item && QueueCollectionPtr ? QueueCollectionPtr->FindQueue(static_cast<long>(m_tree.GetItemData(item))) : nullptr;
    if (!queue)
        return;
    int image = 0, selected = 0;
    QueueImages(*queue, &image, &selected);
    m_tree.SetItemImage(item, selected, selected);
}

void CSchedulerDlg::OnNewQueue()
{
    if (!QueueCollectionPtr || !askQueueName)
        return;
    const long id = QueueCollectionPtr->GetNewQueueId();
    CString name;
    name.Format(GetFixedText(20767), id);
    if (!askQueueName(m_hWnd, name))
        return;
    if (!QueueCollectionPtr->AddQueue(id, name))
        return;
    // New queues go after the others; "Download limits" stays last.
    HTREEITEM after = m_tree.GetNextItem(m_limitsItem, TVGN_PREVIOUS);
    HTREEITEM item = m_tree.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, name, kNewQueueImage,
                                       kNewQueueImage + 1, 0, 0, id, TVI_ROOT, after ? after : TVI_FIRST);
    m_tree.SelectItem(item);
}

void CSchedulerDlg::OnDeleteQueue()
{
    if (m_deleting)
        return;
    ApplyChanges(false);
    HTREEITEM item = m_tree.GetSelectedItem();
    const long id = item && item != m_limitsItem ? static_cast<long>(m_tree.GetItemData(item)) : 0;
    if (id <= 2 || !QueueCollectionPtr || !QueueCollectionPtr->FindQueue(id))
        return;
    const bool shown = m_queue && m_queue->id == id;
    // The pages let go of the queue before it is destroyed.
    if (shown) {
        m_queue = nullptr;
        m_scheduleTab.SetSchedule(nullptr, 0);
        m_queueTab.SetQueue(nullptr);
        m_modified = false;
    }
    // The question is this dialog's; Delete stays off until it is answered.
    m_deleting = true;
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_SCH_DELETE), FALSE);
    const bool deleted = QueueCollectionPtr && QueueCollectionPtr->DeleteQueue(id, m_hWnd);
    m_deleting = false;
    // What the answer acts on is found again by its id: the tree and the queues may have changed
    // while the question was open.
    if (!deleted) {
        CDownloadQueue* queue = shown && QueueCollectionPtr ? QueueCollectionPtr->FindQueue(id) : nullptr;
        if (queue) {
            m_queue = queue;
            m_scheduleTab.SetSchedule(&queue->schedule, queue->id);
            m_queueTab.SetQueue(queue);
        }
        UpdateQueueButtons();
        return;
    }
    item = FindQueueItem(id);
    if (!item) {
        UpdateQueueButtons();
        return;
    }
    HTREEITEM next = m_tree.GetNextSiblingItem(item);
    if (!next)
        next = m_tree.GetNextItem(item, TVGN_PREVIOUS);
    m_tree.DeleteItem(item);
    // The tree may move its selection without a word: the page follows it all the same.
    if (m_shownItem == item) {
        HTREEITEM selected = m_tree.GetSelectedItem();
        if (!selected && next) {
            m_tree.SelectItem(next);
            selected = next;
        }
        if (m_shownItem == item && selected)
            OnSelChanged(selected);
    }
    UpdateQueueButtons();
}

void CSchedulerDlg::OnStartNow()
{
    if (m_queue)
        SendCommandIfWindow(MainWindowHandle, ID_START_QUEUE, m_queue->id);
}

void CSchedulerDlg::OnStop()
{
    if (m_queue)
        SendCommandIfWindow(MainWindowHandle, ID_STOP_QUEUE, m_queue->id);
}

void CSchedulerDlg::OnApply()
{
    ApplyChanges(true);
}

void CSchedulerDlg::OnClose()
{
    if (ApplyChanges(true))
        EndDialog(IDOK);
}

void CSchedulerDlg::OnCloseButton()
{
    ::SendMessageA(m_hWnd, WM_CLOSE, 0, 0);
}

void CSchedulerDlg::OnCancel()
{
    OnClose();
}

void CSchedulerDlg::OnHelp()
{
    if (showHelp)
        showHelp(m_hWnd, kHelpTopic);
}

BOOL CSchedulerDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == 0) {
        switch (id) {
        case kQueueReportStatus:
        case kQueueReportAssembled:
        case kQueueReportTransfer:
        case kQueueReportChanged:
        case ID_SCHED_DOWNLOAD_QUEUED:
        case ID_SCHED_DOWNLOAD_UNQUEUED:
            if (m_queue)
                m_queueTab.OnQueueCommand(id, lParam);
            return TRUE;
        case ID_START_MAIN_QUEUE:
        case ID_STOP_MAIN_QUEUE:
            if (m_queue && lParam == m_queue->id) {
                ::EnableWindow(::GetDlgItem(m_hWnd, IDC_SCH_START_NOW), id != ID_START_MAIN_QUEUE);
                ::EnableWindow(::GetDlgItem(m_hWnd, IDC_SCH_STOP), id == ID_START_MAIN_QUEUE);
            }
            return TRUE;
        case ID_SCHED_PAGE_CHANGED:
            if (!m_initializing) {
                m_modified = true;
                EnableApply(true);
            }
            return TRUE;
        case ID_SCHED_DROP_HIGHLIGHT:
            OnDropHighlight(lParam != 0);
            return TRUE;
        case ID_SCHED_QUEUES_CHANGED:
            queuesChanged = TRUE;
            return TRUE;
        case ID_HELP:
            OnHelp();
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CSchedulerDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->idFrom == IDC_SCH_TREE &&
            (header->code == TVN_SELCHANGEDA || header->code == TVN_SELCHANGEDW)) {
            OnSelChanged(reinterpret_cast<const NMTREEVIEWA*>(lParam)->itemNew.hItem);
            *pResult = 0;
            return TRUE;
        }
        break;
    }
    case WM_PAINT:
        // The sheet's tabs are drawn again with the dialog.
        if (HWND tab = m_sheet.GetSafeHwnd() ? m_sheet.GetTabControl() : NULL)
            ::InvalidateRect(tab, NULL, FALSE);
        break;
    case WM_CLOSE:
        OnClose();
        *pResult = 0;
        return TRUE;
    case WM_DESTROY:
        if (SchedulerWindowHandle == m_hWnd)
            SchedulerWindowHandle = NULL;
        break;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, pResult);
}
