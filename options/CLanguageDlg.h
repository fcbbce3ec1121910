// options/CLanguageDlg.h
#pragma once
#include <windows.h>
#include <functional>
#include <vector>
#include "foundation/LanguageManager.h"
#include "platform/mfc/CString.h"

// One entry of the dialog's combo box.
struct LanguageChoice {
    LANGID langId;
    CString name;
};

// The language choice dialog (resource 208): English and every installed language; OK selects
// the chosen one and stores it, Cancel changes nothing.
class CLanguageDlg {
public:
    enum { IDD = 208, IDC_LANGUAGE_COMBO = 1204 };

    CLanguageDlg(LanguageManager& manager, HWND parent) : m_manager(manager), m_parent(parent), m_chosen(0) {}
    INT_PTR DoModal();

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog(HWND dialog);
    void OnOk(HWND dialog);

    LanguageManager& m_manager;
    HWND m_parent;
    std::vector<LanguageChoice> m_choices;
    int m_chosen;  // index into m_choices, -1 for none
};

// What the application installs with SetLanguageChooser: the start-up's choice is this dialog.
class CLanguageDlgChooser : public LanguageChooser {
public:
    INT_PTR ChooseLanguage(LanguageManager& manager, HWND parent) override
    {
        CLanguageDlg dialog(manager, parent);
        return dialog.DoModal();
    }
};

// Answers the dialog in place of the user: gets the owner, the choices in combo order and the
// index of the current language, sets the index chosen and returns IDOK or IDCANCEL.
typedef std::function<INT_PTR(HWND parent, const std::vector<LanguageChoice>& choices, int* chosen)>
    LanguageDialogHandler;

// Test builds only.  Install before the dialog can appear (read without a lock); an empty handler
// restores the dialog.  Returns the handler it replaced.
LanguageDialogHandler SetLanguageDialogHandler(LanguageDialogHandler handler);
