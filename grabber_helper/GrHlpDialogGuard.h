// grabber_helper/GrHlpDialogGuard.h
#pragma once
#include "platform/mfc/CDialog.h"

// The dialog guard of the main thread: a dialog that is not the helper's own is closed while it is
// being created, and nothing of the helper takes the activation or the focus, except its own
// dialogs in the login mode.
void InstallDialogGuard();
void RemoveDialogGuard();
bool DialogGuardInstalled();
// 1 lets own dialogs be activated; 2 (hidden processing) does not.
void SetDialogGuardMode(int mode);

// The ownership handshake: WM_USER with lParam pointing at a word that holds the first marker;
// the helper's dialogs replace it by the second.
const DWORD kGrHlpAskMarker = 0x4F584731;
const DWORD kGrHlpOwnMarker = 0x4F584732;

// A dialog of the helper: it answers the handshake, and the guard lets it be created (the system
// creates a dialog's window before its procedure can answer anything).
class CGrHlpDialog : public CDialog {
public:
    explicit CGrHlpDialog(UINT nIDTemplate, CWnd* pParentWnd = NULL) : CDialog(nIDTemplate, pParentWnd) {}
    INT_PTR DoModal() override;
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = NULL);

    // True once for the dialog window whose creation this thread has just begun.
    static bool TakeOwnCreation();

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};
