// scheduler/CQueueSelPanelDlg.cpp
#include "scheduler/CQueueSelPanelDlg.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "platform/OrxMessageBox.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/QueueCollection.h"
#include "scheduler/QueueCommand.h"
#include <commctrl.h>

namespace {

const int kOkLeftOfButton = 20;
const int kOkAboveButton = 10;

bool ValueExists(const char* name)
{
    return g_orxRegKey && RegQueryValueExA(g_orxRegKey, name, NULL, NULL, NULL, NULL) == ERROR_SUCCESS;
}

} // namespace

BEGIN_MESSAGE_MAP(CQueueSelPanelDlg, CDialog)
ON_BN_CLICKED(IDC_QSP_DONT_ASK, OnDontAsk)
ON_CBN_SELENDOK(IDC_QSP_QUEUES, OnQueueChosen)
ON_BN_CLICKED(IDC_QSP_NEW_QUEUE, OnNewQueue)
END_MESSAGE_MAP()

CQueueSelPanelDlg::CQueueSelPanelDlg(long left, long top, long right, long bottom, int context, CWnd* pParent)
    : CDialog(IDD, pParent), queueId(1), startQueue(FALSE), m_button{left, top, right, bottom}, m_context(context),
      m_tooltip(NULL)
{
}

CQueueSelPanelDlg::~CQueueSelPanelDlg()
{
    if (m_tooltip && IsWindow(m_tooltip))
        ::DestroyWindow(m_tooltip);
}

const char* CQueueSelPanelDlg::QueueValue(int context)
{
    return context == kContextLinksList ? "bQueueSelPnlOnGALQID" : "bQueueSelPnlOnDlLtQID";
}

const char* CQueueSelPanelDlg::StartValue(int context)
{
    return context == kContextLinksList ? "bQueueSelPnlOnGALSt" : "bQueueSelPnlOnDlLtSt";
}

const char* CQueueSelPanelDlg::ShowValue(int context)
{
    return context == kContextLinksList ? "bQueueSelPnlOnGAL" : "bQueueSelPnlOnDlLt";
}

const char* CQueueSelPanelDlg::HintValue(int context)
{
    return context == kContextLinksList ? "bQSGAL_VMS" : "bQSDL_VMS";
}

BOOL CQueueSelPanelDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (g_languageManager.languageFileInUse)
        g_languageManager.LocalizeDialog(this, IDD);
    if (ValueExists(QueueValue(m_context)))
        queueId = static_cast<long>(ReadSettingDword(QueueValue(m_context), static_cast<DWORD>(queueId)));
    if (ValueExists(StartValue(m_context)))
        startQueue = ReadSettingDword(StartValue(m_context), 0) != 0;
    HWND list = ::GetDlgItem(m_hWnd, IDC_QSP_QUEUES);
    // The remembered queue when it still exists, else the main download queue.
    long shown = QueueCollectionPtr && QueueCollectionPtr->FindQueue(queueId) ? queueId : 1;
    int selected = -1;
    for (INT_PTR i = 0; QueueCollectionPtr && i < QueueCollectionPtr->GetCount(); ++i) {
        const CDownloadQueue* queue = QueueCollectionPtr->GetAt(i);
        int index = static_cast<int>(::SendMessageA(list, CB_ADDSTRING, 0, (LPARAM)queue->schedule.queueName.GetString()));
        ::SendMessageA(list, CB_SETITEMDATA, index, queue->id);
        if (queue->id == shown && selected < 0)
            selected = index;
    }
    int none = static_cast<int>(::SendMessageA(list, CB_ADDSTRING, 0, (LPARAM)GetFixedText(20884)));
    ::SendMessageA(list, CB_SETITEMDATA, none, 0);
    ::SendMessageA(list, CB_SETCURSEL, selected >= 0 ? selected : 0, 0);
    queueId = SelectedQueue(queueId);
    CheckDlgButton(IDC_QSP_START, startQueue ? BST_CHECKED : BST_UNCHECKED);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_QSP_START), queueId != 0);
    PlaceBelowButton();
    m_tooltip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, NULL, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, NULL, NULL, NULL);
    if (m_tooltip) {
        TTTOOLINFOA tool = {};
        tool.cbSize = sizeof(tool);
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = m_hWnd;
        tool.uId = reinterpret_cast<UINT_PTR>(::GetDlgItem(m_hWnd, IDC_QSP_NEW_QUEUE));
        tool.lpszText = const_cast<char*>(GetFixedText(20770));
        ::SendMessageA(m_tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    }
    return TRUE;
}

// The OK button's top-left corner 20 pixels left of and 10 above the button's; kept on the
// monitor's work area.
void CQueueSelPanelDlg::PlaceBelowButton()
{
    RECT panel, ok;
    ::GetWindowRect(m_hWnd, &panel);
    ::GetWindowRect(::GetDlgItem(m_hWnd, IDOK), &ok);
    int x = m_button.left - kOkLeftOfButton - (ok.left - panel.left);
    int y = m_button.top - kOkAboveButton - (ok.top - panel.top);
    const int width = panel.right - panel.left, height = panel.bottom - panel.top;
    MONITORINFO monitor = {sizeof(monitor)};
    if (GetMonitorInfoA(MonitorFromRect(&m_button, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& work = monitor.rcWork;
        x = x + width > work.right ? work.right - width : x;
        y = y + height > work.bottom ? work.bottom - height : y;
        x = x < work.left ? work.left : x;
        y = y < work.top ? work.top : y;
    }
    ::SetWindowPos(m_hWnd, NULL, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

long CQueueSelPanelDlg::SelectedQueue(long otherwise) const
{
    HWND list = ::GetDlgItem(m_hWnd, IDC_QSP_QUEUES);
    int index = static_cast<int>(::SendMessageA(list, CB_GETCURSEL, 0, 0));
    if (index < 0)
        return otherwise;
    return static_cast<long>(::SendMessageA(list, CB_GETITEMDATA, index, 0));
}

void CQueueSelPanelDlg::OnQueueChosen()
{
    queueId = SelectedQueue(queueId);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_QSP_START), queueId != 0);
}

void CQueueSelPanelDlg::OnNewQueue()
{
    SendCommandIfWindow(MainWindowHandle, ID_CREATE_QUEUE, 0);
    if (!QueueCollectionPtr)
        return;
    HWND list = ::GetDlgItem(m_hWnd, IDC_QSP_QUEUES);
    const int count = static_cast<int>(::SendMessageA(list, CB_GETCOUNT, 0, 0));
    for (INT_PTR i = 0; i < QueueCollectionPtr->GetCount(); ++i) {
        const CDownloadQueue* queue = QueueCollectionPtr->GetAt(i);
        bool listed = false;
        for (int k = 0; k < count && !listed; ++k)
            listed = static_cast<long>(::SendMessageA(list, CB_GETITEMDATA, k, 0)) == queue->id;
        if (listed)
            continue;
        // Just before "Don't add to any queue", the last entry.
        int index = static_cast<int>(
            ::SendMessageA(list, CB_INSERTSTRING, count > 0 ? count - 1 : 0, (LPARAM)queue->schedule.queueName.GetString()));
        ::SendMessageA(list, CB_SETITEMDATA, index, queue->id);
        ::SendMessageA(list, CB_SETCURSEL, index, 0);
        OnQueueChosen();
        return;
    }
}

void CQueueSelPanelDlg::OnDontAsk()
{
    const bool ticked = IsDlgButtonChecked(IDC_QSP_DONT_ASK) == BST_CHECKED;
    WriteSettingDword(ShowValue(m_context), ticked ? 0 : 1);
    if (!ticked || ValueExists(HintValue(m_context)))
        return;
    WriteSettingDword(HintValue(m_context), 1);
    OrxMessageBox(m_hWnd, GetFixedText(20883), GetFixedText(20690), MB_OK | MB_ICONINFORMATION);
}

void CQueueSelPanelDlg::OnOK()
{
    queueId = SelectedQueue(queueId);
    startQueue = IsDlgButtonChecked(IDC_QSP_START) == BST_CHECKED;
    WriteSettingDword(QueueValue(m_context), static_cast<DWORD>(queueId));
    WriteSettingDword(StartValue(m_context), startQueue ? 1 : 0);
    EndDialog(IDOK);
}
