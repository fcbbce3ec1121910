// options/CServiceDialog.h
#pragma once
#include "platform/mfc/CDialog.h"

// A dialog of the service runs (update check, component download, tips): translated by its id
// when it is initialised ("Tahoma" first for language 41), and, while it exists, among the
// windows the program's exit closes.  WM_CLOSE acts as Cancel.
class CServiceDialog : public CDialog {
public:
    CServiceDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}
    ~CServiceDialog() override;

protected:
    // Call first from OnInitDialog.
    void InitServiceDialog();
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    HFONT m_font = NULL;
    bool m_registered = false;
};
