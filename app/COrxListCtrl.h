// app/COrxListCtrl.h
#pragma once
#include <windows.h>
#include "platform/mfc/CListCtrl.h"

class COrxMainDlgTree;
class CSessionsArray;
class SessionManager;

// The download list of the main window: one row per download (item data its id) in eleven
// columns whose widths, visibility and order are kept under ListSettings.
class COrxListCtrl : public CListCtrl {
public:
    enum { kColumnCount = 11 };
    struct ColumnSetting {
        INT32 width;
        INT32 visible;  // 1 visible, 0 hidden
    };

    COrxListCtrl();

    // Extended styles; the list window must be attached.
    BOOL Initialize();
    // The eleven columns in index order, hidden ones 0 wide, then the stored display order.
    void CreateColumns();
    // The new row, or -1.  The tree filter comes with the tree.
    int AddItem(SessionManager* download, BOOL startIconThread, BOOL filterByTree);

    void LoadSettings();
    void SaveSettings();
    void SetDefaultColumns();
    void MoveHiddenColumnsLast();

    // Hidden columns after the visible ones, visible ones in their order.
    static void MoveHiddenLast(const ColumnSetting* columns, INT32* order);
    // A stored order is used only when it holds each column exactly once.
    static bool IsColumnOrder(const INT32* order);

    // The sorted column's header shows the arrow image (1 ascending, 0 descending); a negative
    // column marks none.
    void DrawSortArrow(int column, BOOL ascending);

    // LVN_BEGINDRAG: finished files go to other programs as a file drop, and the selection can
    // be moved onto the tree.
    void OnBegindrag();

    ColumnSetting columns[kColumnCount];
    INT32 order[kColumnCount];
    BYTE dragging;
    BYTE updating;
    HWND mainWindow;
    CSessionsArray* downloads;
    COrxMainDlgTree* tree = nullptr;

private:
    void FillSizeColumns(int row, SessionManager* download);
    void FillTextColumns(int row, SessionManager* download);
};

// Registry value names of the columns, by index, and their language texts.
extern const char* const kListColumnValueNames[COrxListCtrl::kColumnCount];
