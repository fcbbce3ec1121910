// app/CDownloaderDlgSort.cpp
// The download list's sort orders in the main window.
#include "app/CDownloaderDlg.h"
#include "app/ListSortOrders.h"

void COrxListCtrl::DrawSortArrow(int column, BOOL ascending)
{
    HWND header = GetHeaderCtrl();
    if (!header)
        return;
    const int count = static_cast<int>(::SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        HDITEMA item = {};
        item.mask = HDI_FORMAT;
        ::SendMessageA(header, HDM_GETITEMA, i, reinterpret_cast<LPARAM>(&item));
        // Keep the alignment; the image and its side are ours.
        item.fmt &= HDF_JUSTIFYMASK;
        item.fmt |= HDF_STRING;
        if (i == column) {
            item.mask |= HDI_IMAGE;
            item.fmt |= HDF_IMAGE | HDF_BITMAP_ON_RIGHT;
            item.iImage = ascending ? 1 : 0;
        }
        ::SendMessageA(header, HDM_SETITEMA, i, reinterpret_cast<LPARAM>(&item));
    }
}

void CDownloaderDlg::SortUrlList(int order)
{
    sortOrder = order;
    const ListSortOrder* o = GetListSortOrder(order);
    if (o && list.m_hWnd) {
        list.DrawSortArrow(o->column, o->ascendingImage);
        SortListRows(list, downloads, order);
    }
    if (mainMenu)
        ::CheckMenuRadioItem(mainMenu, kFirstSortCommand, kLastSortCommand, o ? o->menuCommand : kFirstSortCommand,
                             MF_BYCOMMAND);
}

void CDownloaderDlg::OnColumnClick(int column)
{
    int order = NextSortOrder(sortOrder, column);
    if (order >= 0)
        SortUrlList(order);
}
