// grabber_helper/CPumpDlg.h
#pragma once
#include "grabber_helper/GrHlpDialogGuard.h"

// Keeps the thread's messages flowing for about 50 ms: a modal dialog that is never shown and
// ends on its timer.
class CPumpDlg : public CGrHlpDialog {
public:
    CPumpDlg();

protected:
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};
