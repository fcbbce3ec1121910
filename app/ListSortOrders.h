// app/ListSortOrders.h
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <string>
#include <unordered_map>

class CSessionsArray;
class COrxListCtrl;
class SessionManager;

// What the comparison callbacks read, gathered once per sort: the downloads by id (the rows' item
// data), or the cell texts of the sorted column by item data.  A row missing here compares equal.
struct ListSortContext {
    std::unordered_map<LPARAM, SessionManager*> downloads;
    std::unordered_map<LPARAM, std::wstring> wideTexts;
    std::unordered_map<LPARAM, std::string> narrowTexts;
};

// One of the twenty orders.
struct ListSortOrder {
    int column;
    int ascendingImage;  // the header's image: 1 ascending arrow, 0 descending
    UINT menuCommand;
    PFNLVCOMPARE compare;
    int textKind;  // 0 the downloads, 1 wide cell texts, 2 narrow cell texts
};

enum { kSortOrderCount = 20, kFirstSortCommand = 32828, kLastSortCommand = 33006 };

// Null outside 0-19.
const ListSortOrder* GetListSortOrder(int order);
// The first order of a column, -1 for the "Q" column and unknown columns.
int FirstSortOrderOfColumn(int column);
// A click on the column (or its menu command): the column's first order, or its second when the
// first is the current one; -1 when the column has no order.
int NextSortOrder(int currentOrder, int column);
// The column of a sort command of the main menu, -1 for other commands.
int ColumnOfSortCommand(UINT command);

// Sorts the rows with LVM_SORTITEMS; false when the order is outside 0-19.
bool SortListRows(COrxListCtrl& list, CSessionsArray* downloads, int order);

// The callbacks: negative, 0 or positive when row 1 goes before, with or after row 2.
int CALLBACK CompareItemsByDownloadId(LPARAM item1, LPARAM item2, LPARAM context);
int CALLBACK CompareItemsByFileName(LPARAM item1, LPARAM item2, LPARAM context);
int CALLBACK CompareItemsBySize(LPARAM item1, LPARAM item2, LPARAM context);
int CALLBACK CompareItemsByStatus(LPARAM item1, LPARAM item2, LPARAM context);
int CALLBACK CompareItemsByTimeLeft(LPARAM item1, LPARAM item2, LPARAM context);
int CALLBACK CompareItemsByRate(LPARAM item1, LPARAM item2, LPARAM context);
int CALLBACK SortDescr(LPARAM item1, LPARAM item2, LPARAM context);
int CALLBACK CompareItemsByColumnText(LPARAM item1, LPARAM item2, LPARAM context);
int CALLBACK CompareItemsByColumnTextA(LPARAM item1, LPARAM item2, LPARAM context);
int CALLBACK CompareItemsByLastTry(LPARAM item1, LPARAM item2, LPARAM context);

// The local time of a last-try text ("Mon DD hh:mm:ss YYYY"), 0 when it cannot be read.
time_t ParseLastTryDate(const char* text);
