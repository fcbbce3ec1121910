// grabber/ui/CDeleteTempFilesDlg.cpp
#include "grabber/ui/CDeleteTempFilesDlg.h"
#include "foundation/FixedText.h"
#include "foundation/WideString.h"
#include <cstdio>

namespace {

const int kCellIds[kGrBusyCellCount] = {IDC_GRWAIT_CELL1, IDC_GRWAIT_CELL2, IDC_GRWAIT_CELL3, IDC_GRWAIT_CELL4,
                                        IDC_GRWAIT_CELL5};

struct KindRow {
    int kind;
    int textId;
    bool keepsPercentage;
};

const KindRow kKinds[] = {
    {kGrWaitDeleteTemp, 20651, false},  {kGrWaitSaveProject, 20652, true}, {kGrWaitDeleteProject, 20653, true},
    {kGrWaitApplyChanges, 20654, true}, {kGrWaitLoadProject, 20655, false}, {kGrWaitCheckChanges, 20661, true},
    {kGrWaitManualLogin, 20662, false},
};

const KindRow* FindKind(int kind)
{
    for (const KindRow& row : kKinds)
        if (row.kind == kind)
            return &row;
    return nullptr;
}

const int kPleaseWaitId = 20650;
const int kConfigurationCaptionId = 134;

} // namespace

CDeleteTempFilesDlg::CDeleteTempFilesDlg(int kind, CWnd* owner, volatile HWND* registration)
    : CDialog(IDD, owner), m_kind(kind), m_step(-1), m_registration(registration), m_window(NULL)
{
}

void CDeleteTempFilesDlg::KindText(int kind, wchar_t* text, int capacity)
{
    if (!text || capacity <= 0)
        return;
    WideString wait(GetFixedText(kPleaseWaitId));
    const KindRow* row = FindKind(kind);
    if (row) {
        WideString what(GetFixedText(row->textId));
        _snwprintf(text, capacity, L"%ls. %ls", what.GetText(), wait.GetText());
    } else {
        _snwprintf(text, capacity, L"%ls", wait.GetText());
    }
    text[capacity - 1] = 0;
}

bool CDeleteTempFilesDlg::KeepsPercentage(int kind)
{
    const KindRow* row = FindKind(kind);
    return row && row->keepsPercentage;
}

BOOL CDeleteTempFilesDlg::OnInitDialog()
{
    for (int cell = 0; cell < kGrBusyCellCount; ++cell)
        m_cells[cell].Attach(::GetDlgItem(m_hWnd, kCellIds[cell]));
    SetDlgItemText(IDC_GRWAIT_PERCENT, "0 %");
    ApplyKind(m_kind);
    ::SetTimer(m_hWnd, kBusyTimer, kBusyTickMs, NULL);
    m_window = m_hWnd;
    if (m_registration)
        *m_registration = m_hWnd;
    return TRUE;
}

void CDeleteTempFilesDlg::ApplyKind(int kind)
{
    m_kind = kind;
    wchar_t text[512];
    KindText(kind, text, 512);
    ::SetDlgItemTextW(m_hWnd, IDC_GRWAIT_TEXT, text);
    if (kind == kGrWaitConfiguration) {
        WideString caption(GetFixedText(kConfigurationCaptionId));
        ::SetWindowTextW(m_hWnd, caption.GetText());
    }
    if (!KeepsPercentage(kind))
        SetDlgItemText(IDC_GRWAIT_PERCENT, " ");
}

BOOL CDeleteTempFilesDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDOK:
    case IDCANCEL:
        // Enter and Escape do not end the wait: the job that opened it does.
        return TRUE;
    case ID_GR_WAIT_KIND:
        ApplyKind((int)lParam);
        return TRUE;
    case ID_GR_WAIT_PERCENT: {
        char text[24];
        snprintf(text, sizeof text, "%d %%", (int)lParam);
        SetDlgItemText(IDC_GRWAIT_PERCENT, text);
        return TRUE;
    }
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CDeleteTempFilesDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_TIMER:
        if (wParam != kBusyTimer)
            return FALSE;
        try {
            OnBusyTick();
        } catch (...) {
        }
        *pResult = 0;
        return TRUE;
    case WM_CTLCOLORSTATIC:
        for (int cell = 0; cell < kGrBusyCellCount; ++cell) {
            if ((HWND)lParam == ::GetDlgItem(m_hWnd, kCellIds[cell]) && m_cells[cell].Brush()) {
                *pResult = (LRESULT)m_cells[cell].Brush();
                return TRUE;
            }
        }
        return FALSE;
    case WM_CLOSE:
        ::KillTimer(m_hWnd, kBusyTimer);
        EndDialog(IDOK);
        *pResult = 0;
        return TRUE;
    }
    return FALSE;
}

void CDeleteTempFilesDlg::OnBusyTick()
{
    m_step = NextGrBusyStep(m_step);
    int levels[kGrBusyCellCount];
    GetGrBusyLevels(m_step, levels);
    for (int cell = 0; cell < kGrBusyCellCount; ++cell)
        m_cells[cell].SetPos(levels[cell]);
}

void RunGrabberWaitDialog(int kind, volatile HWND* registration)
{
    CDeleteTempFilesDlg dialog(kind, NULL, registration);
    dialog.DoModal();
    // The main window forgets the dialog when it closes it; a dialog that ended otherwise leaves
    // no stale window behind.
    if (registration)
        InterlockedCompareExchangePointer((void* volatile*)registration, NULL, (void*)dialog.Window());
}
