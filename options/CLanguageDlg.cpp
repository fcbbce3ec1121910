// options/CLanguageDlg.cpp
#include "options/CLanguageDlg.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/LanguageManager.h"
#include "platform/DialogTemplate.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CWnd.h"

namespace {

#ifdef ORX_TEST_SEAMS
LanguageDialogHandler& Handler()
{
    static LanguageDialogHandler handler;
    return handler;
}
#endif

// The dialog in memory, for a program that carries no template 208 of its own.  Escape and the
// close box cancel.
DialogTemplate BuildTemplate()
{
    DialogTemplate t(DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 220, 82, "Orx language");
    t.AddItem(SS_LEFT, 7, 7, 206, 24, 0xFFFF, DialogTemplate::kStatic,
              "Please select the language for Orx user interface (You may change it later using "
              "\"View->Language\" menu item)");
    t.AddItem(CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 7, 36, 206, 100, CLanguageDlg::IDC_LANGUAGE_COMBO,
              DialogTemplate::kComboBox, "");
    t.AddItem(BS_DEFPUSHBUTTON | WS_TABSTOP, 85, 61, 50, 14, IDOK, DialogTemplate::kButton, "OK");
    return t;
}

} // namespace

#ifdef ORX_TEST_SEAMS
LanguageDialogHandler SetLanguageDialogHandler(LanguageDialogHandler handler)
{
    LanguageDialogHandler previous = Handler();
    Handler() = handler;
    return previous;
}
#endif

INT_PTR CLanguageDlg::DoModal()
{
    m_choices.clear();
    LanguageChoice english = {LanguageManager::kEnglish, "English"};
    m_choices.push_back(english);
    m_chosen = 0;
    for (INT_PTR i = 0; i < m_manager.languageList.GetSize(); ++i) {
        LanguageChoice choice = {static_cast<LANGID>(m_manager.languageList[i].langId),
                                 m_manager.languageList[i].displayName};
        if (choice.langId == m_manager.selectedLanguage && m_chosen == 0)
            m_chosen = static_cast<int>(m_choices.size());
        m_choices.push_back(choice);
    }

    INT_PTR result;
#ifdef ORX_TEST_SEAMS
    if (Handler()) {
        result = Handler()(m_parent, m_choices, &m_chosen);
    } else
#endif
    {
        HINSTANCE program = GetModuleHandleA(NULL);
        LPARAM self = reinterpret_cast<LPARAM>(this);
        if (FindResourceA(program, MAKEINTRESOURCEA(IDD), MAKEINTRESOURCEA(5))) {
            result = DialogBoxParamA(program, MAKEINTRESOURCEA(IDD), m_parent, &CLanguageDlg::DialogProc, self);
        } else {
            const DialogTemplate dialog = BuildTemplate();
            result = DialogBoxIndirectParamA(program, dialog.Get(), m_parent, &CLanguageDlg::DialogProc, self);
        }
    }
    if (result == IDOK && m_chosen >= 0 && m_chosen < static_cast<int>(m_choices.size()))
        m_manager.SelectLanguage(m_choices[m_chosen].langId, TRUE);
    return result;
}

void CLanguageDlg::OnInitDialog(HWND dialog)
{
    HWND combo = GetDlgItem(dialog, IDC_LANGUAGE_COMBO);
    // Each entry carries its LANGID, so a sorted combo box of a program template still works.
    for (size_t i = 0; i < m_choices.size(); ++i) {
        LRESULT item = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m_choices[i].name.GetString()));
        if (item < 0)
            continue;
        SendMessageA(combo, CB_SETITEMDATA, item, static_cast<LPARAM>(m_choices[i].langId));
        if (static_cast<int>(i) == m_chosen)
            SendMessageA(combo, CB_SETCURSEL, item, 0);
    }
    if (m_manager.languageFileInUse)
        m_manager.LocalizeDialog(CWnd::FromHandle(dialog), IDD);
}

// No entry selected: OK selects nothing.
void CLanguageDlg::OnOk(HWND dialog)
{
    m_chosen = -1;
    LRESULT item = SendDlgItemMessageA(dialog, IDC_LANGUAGE_COMBO, CB_GETCURSEL, 0, 0);
    if (item == CB_ERR)
        return;
    LANGID langId = static_cast<LANGID>(SendDlgItemMessageA(dialog, IDC_LANGUAGE_COMBO, CB_GETITEMDATA, item, 0));
    for (size_t i = 0; i < m_choices.size() && m_chosen < 0; ++i)
        if (m_choices[i].langId == langId)
            m_chosen = static_cast<int>(i);
}

INT_PTR CALLBACK CLanguageDlg::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            reinterpret_cast<CLanguageDlg*>(lParam)->OnInitDialog(dialog);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                CLanguageDlg* self = reinterpret_cast<CLanguageDlg*>(GetWindowLongPtrA(dialog, DWLP_USER));
                if (self && LOWORD(wParam) == IDOK)
                    self->OnOk(dialog);
                EndDialog(dialog, LOWORD(wParam));
                return TRUE;
            }
            break;
        }
    } catch (CException* e) {
        e->Delete();
        GlobalErrorLog().Write("Unknown error during CLanguageDlg::DialogProc()\n", 1);
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CLanguageDlg::DialogProc()\n", 1);
    }
    return FALSE;
}
