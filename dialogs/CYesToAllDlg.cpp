// dialogs/CYesToAllDlg.cpp
#include "dialogs/CYesToAllDlg.h"
#include "foundation/GlobalErrorLog.h"

namespace {

const int kDialogId = 147;
const int kQuestionId = 1203;
const int kYesId = 1163;
const int kYesToAllId = 1088;
const int kNoId = 1202;
const int kNoToAllId = 1051;

} // namespace

static_assert(CYesToAllDlg::kYes == YesToAllQuestion::kYes && CYesToAllDlg::kYesToAll == YesToAllQuestion::kYesToAll &&
                  CYesToAllDlg::kNo == YesToAllQuestion::kNo && CYesToAllDlg::kNoToAll == YesToAllQuestion::kNoToAll,
              "the dialog's answers are the question's");

int YesToAllDialogQuestion::Ask(HWND owner, const char* text, const char* caption)
{
    CYesToAllDlg dialog(owner);
    dialog.text = text;
    dialog.caption = caption;
    dialog.DoModal();
    return dialog.answer;
}

CYesToAllDlg::CYesToAllDlg(HWND parent) : answer(kClosed), m_parent(parent) {}

INT_PTR CYesToAllDlg::DoModal()
{
    answer = kClosed;
    INT_PTR result = DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(kDialogId), m_parent, DialogProc,
                                     reinterpret_cast<LPARAM>(this));
    return result == -1 ? IDCANCEL : result;
}

INT_PTR CALLBACK CYesToAllDlg::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        if (message == WM_INITDIALOG) {
            CYesToAllDlg* self = reinterpret_cast<CYesToAllDlg*>(lParam);
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            SetDlgItemTextA(dialog, kQuestionId, self->text);
            SetWindowTextA(dialog, self->caption);
            return TRUE;
        }
        if (message != WM_COMMAND)
            return FALSE;
        CYesToAllDlg* self = reinterpret_cast<CYesToAllDlg*>(GetWindowLongPtrA(dialog, DWLP_USER));
        int choice = kClosed;
        switch (LOWORD(wParam)) {
        case kYesId: choice = kYes; break;
        case kYesToAllId: choice = kYesToAll; break;
        case kNoId: choice = kNo; break;
        case kNoToAllId: choice = kNoToAll; break;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default: return FALSE;
        }
        if (self)
            self->answer = choice;
        EndDialog(dialog, IDOK);
        return TRUE;
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CYesToAllDlg::DialogProc()\n", 1);
        return TRUE;
    }
}
