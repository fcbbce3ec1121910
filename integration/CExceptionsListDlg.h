// integration/CExceptionsListDlg.h
#pragma once
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CaptureDialogsRes.h"

class UrlExceptionList;

// "The list of address exceptions": edits the address exception list in place, and whether the
// cancel dialog is shown.
class CExceptionsListDlg : public CDialog {
public:
    enum { IDD = IDD_EXCEPTIONS_LIST };
    explicit CExceptionsListDlg(UrlExceptionList* list, CWnd* parent = NULL);
    ~CExceptionsListDlg() override;

    // Masks of this many characters or fewer are not added.
    static const int kShortestRefused = 7;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void AppendRow(const char* mask);
    void OnAdd();
    void OnDelete();
    void EnableDelete();

    UrlExceptionList* m_list;
    HWND m_rows;
    HFONT m_font;
};

// Runs the dialog on the main window's list (the options page's editor); nothing without a list.
void EditAddressExceptions(HWND owner);
