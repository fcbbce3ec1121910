// platform/CContinueCancelDlg.cpp
#include "platform/CContinueCancelDlg.h"
#include "platform/ContinueCancelSeam.h"
#include "platform/DialogTemplate.h"
#include "platform/ErrorReport.h"
#include <commctrl.h>

namespace {

const char kProductName[] = "Orvex";

#ifdef ORX_TEST_SEAMS
ContinueCancelHandler& Handler()
{
    static ContinueCancelHandler handler;
    return handler;
}
#endif

// The dialog in memory, for a program that carries no template 300 of its own.
DialogTemplate BuildTemplate()
{
    DialogTemplate t(DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 230, 74, kProductName);
    t.AddItem(SS_ICON, 7, 7, 21, 20, CContinueCancelDlg::IDC_CONTINUE_ICON, DialogTemplate::kStatic, "");
    t.AddItem(SS_LEFT, 35, 7, 188, 40, CContinueCancelDlg::IDC_CONTINUE_TEXT, DialogTemplate::kStatic, "");
    t.AddItem(BS_DEFPUSHBUTTON | WS_TABSTOP, 115, 53, 52, 14, CContinueCancelDlg::IDC_CONTINUE_BUTTON,
              DialogTemplate::kButton, "Continue");
    t.AddItem(BS_PUSHBUTTON | WS_TABSTOP, 171, 53, 52, 14, IDCANCEL, DialogTemplate::kButton, "Cancel");
    return t;
}

} // namespace

CContinueCancelDlg::CContinueCancelDlg(const char* text, HWND parent) : m_text(text ? text : ""), m_parent(parent) {}

INT_PTR CContinueCancelDlg::DoModal()
{
#ifdef ORX_TEST_SEAMS
    const ContinueCancelHandler& handler = Handler();
    if (handler)
        return handler(m_text, m_parent);
#endif
    HINSTANCE program = GetModuleHandleA(NULL);
    LPARAM self = reinterpret_cast<LPARAM>(this);
    if (FindResourceA(program, MAKEINTRESOURCEA(IDD), MAKEINTRESOURCEA(5)))
        return DialogBoxParamA(program, MAKEINTRESOURCEA(IDD), m_parent, &CContinueCancelDlg::DialogProc, self);
    const DialogTemplate dialog = BuildTemplate();
    return DialogBoxIndirectParamA(program, dialog.Get(), m_parent, &CContinueCancelDlg::DialogProc, self);
}

INT_PTR CALLBACK CContinueCancelDlg::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        switch (message) {
        case WM_INITDIALOG: {
            CContinueCancelDlg* self = reinterpret_cast<CContinueCancelDlg*>(lParam);
            SetWindowTextA(dialog, kProductName);
            // Continue leads to the system's elevation prompt.
            SendDlgItemMessageA(dialog, IDC_CONTINUE_BUTTON, BCM_SETSHIELD, 0, TRUE);
            SendDlgItemMessageA(dialog, IDC_CONTINUE_ICON, STM_SETICON,
                                reinterpret_cast<WPARAM>(LoadIconA(NULL, IDI_WARNING)), 0);
            SetDlgItemTextA(dialog, IDC_CONTINUE_TEXT, self->m_text);
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
            case IDC_CONTINUE_BUTTON:
                EndDialog(dialog, IDOK);
                return TRUE;
            case IDCANCEL:
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            break;
        }
    } catch (...) {
        ReportError("Unknown error during CContinueCancelDlg::DialogProc()\n");
    }
    return FALSE;
}

#ifdef ORX_TEST_SEAMS
ContinueCancelHandler SetContinueCancelHandler(ContinueCancelHandler handler)
{
    ContinueCancelHandler previous = Handler();
    Handler() = handler;
    return previous;
}
#endif
