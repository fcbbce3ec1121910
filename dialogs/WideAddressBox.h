// dialogs/WideAddressBox.h
#pragma once
#include <windows.h>
#include "platform/mfc/CString.h"

class CDialog;
class CUrlHistory;

// The address box of the add-address and batch dialogs: a UTF-16 combo box made at run time over
// the template's, which is hidden, or the template's own when the wide one cannot be made.  Its
// texts reach the dialogs in narrow form (WideUrlToAnsi), at most 1999 characters.
class WideAddressBox {
public:
    WideAddressBox() : m_box(NULL), m_wide(false) {}

    // wide: the platform has the wide window functions.  atTop: the new box is put at the top of
    // the z-order, else right behind the template's.  The box in use.
    HWND Create(HWND dialog, int templateId, bool wide, bool atTop);
    HWND Handle() const { return m_box; }
    bool IsWide() const { return m_wide; }
    // A WM_COMMAND from the wide box: it is no template control and has no id of its own.
    bool IsFrom(LPARAM control) const { return m_wide && control && (HWND)control == m_box; }

    CString Text() const;
    void SetText(const CString& text);
    // The selected entry; false when none is selected or it is too long.
    bool SelectedText(CString& text) const;
    // The history's entries at the end of the list, in their order (inserting does not sort).
    void AppendHistory(const CUrlHistory& history);

private:
    HWND m_box;
    bool m_wide;
};

// Translates the dialog (with a language file in use) and widens the check box to its old width
// x (new length + 5) / old length, keeping its left edge, top and height.
void LocalizeWideningBox(CDialog* dialog, UINT dialogId, int boxId);
