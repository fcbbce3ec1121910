// app/COrxListCtrl.h
#pragma once
#include <windows.h>
#include "platform/mfc/CListCtrl.h"
#include "platform/mfc/CString.h"

#include <string>

class CDownloadQueue;
class COrxMainDlgTree;
class CSessionsArray;
class SessionManager;

// The list's header: no resize cursor or double click right of the last column, where the
// zero-width dividers of hidden columns lie; a right click asks the main window for its menu.
class COrxHeaderCtrl : public CWnd {
public:
    // False in the band right of the last column, half a cursor wide.
    bool CanResizeAt(POINT client) const;
    // The header window's own messages; true when handled, with *result.
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    HWND notifyWindow = NULL;
    BOOL canResize = TRUE;
};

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
    ~COrxListCtrl() override;

    // Extended styles and the header's rules; the list window must be attached.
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
    // The column's title in the language in use, and its width and visibility by default.
    static const char* ColumnTitle(int column);
    static ColumnSetting DefaultColumn(int column);
    // The column's default width, or what its title and the texts the program writes into it
    // (statuses, dates, sizes, rates, times) need in the list's font, whichever is wider; the
    // standard width while the list has no window.
    int FittedDefaultWidth(int column) const;
    // A stored order is used only when it holds each column exactly once.
    static bool IsColumnOrder(const INT32* order);

    // The sorted column's header shows the arrow image (1 ascending, 0 descending); a negative
    // column marks none.
    void DrawSortArrow(int column, BOOL ascending);
    // The header's two sort images (bitmap 206, grey mask), made the header's image list.
    void InitHeaderImages();
    HIMAGELIST headerImages = NULL;

    // LVN_BEGINDRAG: finished files go to other programs as a file drop, and the selection can
    // be moved onto the tree.
    void OnBegindrag();

    // The download of a row's item data, or null.
    SessionManager* FindDownload(long id) const;
    // The tree's selected view shows the download (true without a tree or a selection).
    bool IsShownInTree(SessionManager* download) const;
    // The name whose type gives the row's icon: the local path, else the display name, or
    // "index.htm" for an address without a file name.
    static std::wstring IconQueryName(SessionManager* download);
    // Asks the shell for the row's icon on a thread of its own; the main window gets
    // WM_SET_ITEM_ICON with the icon and the download id.
    void StartIconThread(SessionManager* download);
    // NM_CUSTOMDRAW of the list: the queue mark in column 2.
    LRESULT OnCustomDraw(NMLVCUSTOMDRAW* draw);
    // WM_NOTIFY from the header: hidden columns are neither resized nor dragged, the last
    // visible one is at least 15 wide; true when refused or handled, with *result.
    bool OnHeaderNotify(NMHDR* header, LRESULT* result);
    // The queue mark's bitmap: 311 main queue, 315 synchronisation queue, 319 one-time, 323 other;
    // the next one when the scheduled start is on.
    static UINT QueueMarkBitmap(long queueId, bool oneTime, bool startEnabled);

    // While many rows are added at once: the user's decimal separator read once (each read is a
    // registry round trip under Wine).
    void CacheDecimalSeparator(bool cache);

    ColumnSetting columns[kColumnCount];
    // The column's width is the default one (no stored width): the columns' creation fits it.
    bool defaultWidth[kColumnCount] = {};
    INT32 order[kColumnCount];
    BYTE dragging;
    BYTE updating;
    HWND mainWindow;
    CSessionsArray* downloads;
    COrxMainDlgTree* tree = nullptr;
    COrxHeaderCtrl header;

private:
    bool separatorCached = false;
    CString cachedSeparator;
    void SubclassWindows();
    bool IsLastVisibleColumn(int column) const;
    CDownloadQueue* QueueOfRow(LPARAM itemData) const;
    void KeepLastColumnReachable(int column);
    static LRESULT CALLBACK ListSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    static LRESULT CALLBACK HeaderSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    void FillSizeColumns(int row, SessionManager* download);
    void FillTextColumns(int row, SessionManager* download);
};

// Registry value names of the columns, by index, and their language texts.
extern const char* const kListColumnValueNames[COrxListCtrl::kColumnCount];
