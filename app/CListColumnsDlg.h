// app/CListColumnsDlg.h
#pragma once
#include <windows.h>
#include "app/COrxListCtrl.h"
#include "platform/mfc/CDialog.h"

// The Columns dialog: which columns of the download list show, in which order and how wide.
// Nothing changes until OK.
class CListColumnsDlg : public CDialog {
public:
    CListColumnsDlg(COrxListCtrl* list, CWnd* parent);

    // Working widths by column index.
    INT32 widths[COrxListCtrl::kColumnCount];

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnOK() override;

private:
    void AddRow(int position, int column, bool checked);
    bool IsChecked(int row) const;
    void SetChecked(int row, bool checked);
    int Mark() const;
    void UpdateButtons();
    void Enable(int id, bool enable);
    // Moves the row at `from` to `to` (an adjacent place) with its text, data and check.
    void MoveRow(int from, int to);
    void OnMoveUp();
    void OnMoveDown();
    void OnReset();
    void OnWidthChanged();

    COrxListCtrl* m_list;
    HWND m_rows;
    bool m_filling;
    bool m_settingWidth;
};
