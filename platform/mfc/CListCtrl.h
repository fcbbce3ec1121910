// platform/mfc/CListCtrl.h
#pragma once
#include "platform/mfc/CWnd.h"
#include <commctrl.h>

// A list view control; each method is one list-view message.
class CListCtrl : public CWnd {
public:
    int InsertColumn(int nCol, LPCSTR lpszColumnHeading, int nFormat, int nWidth)
    {
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH | LVCF_SUBITEM;
        column.fmt = nFormat;
        column.cx = nWidth;
        column.pszText = const_cast<LPSTR>(lpszColumnHeading);
        column.iSubItem = nCol;
        return static_cast<int>(::SendMessageA(m_hWnd, LVM_INSERTCOLUMNA, nCol, reinterpret_cast<LPARAM>(&column)));
    }
    int GetColumnWidth(int nCol) const { return static_cast<int>(::SendMessageA(m_hWnd, LVM_GETCOLUMNWIDTH, nCol, 0)); }
    BOOL SetColumnWidth(int nCol, int cx) { return static_cast<BOOL>(::SendMessageA(m_hWnd, LVM_SETCOLUMNWIDTH, nCol, cx)); }
    BOOL GetColumnOrderArray(LPINT piArray, int iCount) const
    {
        return static_cast<BOOL>(::SendMessageA(m_hWnd, LVM_GETCOLUMNORDERARRAY, iCount, reinterpret_cast<LPARAM>(piArray)));
    }
    BOOL SetColumnOrderArray(int iCount, LPINT piArray)
    {
        return static_cast<BOOL>(::SendMessageA(m_hWnd, LVM_SETCOLUMNORDERARRAY, iCount, reinterpret_cast<LPARAM>(piArray)));
    }
    DWORD SetExtendedStyle(DWORD dwNewStyle)
    {
        return static_cast<DWORD>(::SendMessageA(m_hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, dwNewStyle));
    }
    HIMAGELIST SetImageList(HIMAGELIST list, int nImageListType)
    {
        return reinterpret_cast<HIMAGELIST>(::SendMessageA(m_hWnd, LVM_SETIMAGELIST, nImageListType, reinterpret_cast<LPARAM>(list)));
    }
    int GetItemCount() const { return static_cast<int>(::SendMessageA(m_hWnd, LVM_GETITEMCOUNT, 0, 0)); }
    BOOL DeleteAllItems() { return static_cast<BOOL>(::SendMessageA(m_hWnd, LVM_DELETEALLITEMS, 0, 0)); }
    int InsertItemW(int nItem, LPCWSTR text, LPARAM data)
    {
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = nItem;
        item.pszText = const_cast<LPWSTR>(text);
        item.lParam = data;
        return static_cast<int>(::SendMessageW(m_hWnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    }
    BOOL SetItemTextW(int nItem, int nSubItem, LPCWSTR text)
    {
        LVITEMW item = {};
        item.iSubItem = nSubItem;
        item.pszText = const_cast<LPWSTR>(text);
        return static_cast<BOOL>(::SendMessageW(m_hWnd, LVM_SETITEMTEXTW, nItem, reinterpret_cast<LPARAM>(&item)));
    }
    BOOL SetItemText(int nItem, int nSubItem, LPCSTR text)
    {
        LVITEMA item = {};
        item.iSubItem = nSubItem;
        item.pszText = const_cast<LPSTR>(text);
        return static_cast<BOOL>(::SendMessageA(m_hWnd, LVM_SETITEMTEXTA, nItem, reinterpret_cast<LPARAM>(&item)));
    }
    int GetNextItem(int nItem, int nFlags) const
    {
        return static_cast<int>(::SendMessageA(m_hWnd, LVM_GETNEXTITEM, nItem, MAKELPARAM(nFlags, 0)));
    }
    LPARAM GetItemData(int nItem) const
    {
        LVITEMA item = {};
        item.mask = LVIF_PARAM;
        item.iItem = nItem;
        ::SendMessageA(m_hWnd, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        return item.lParam;
    }
    int FindItem(LVFINDINFOA* pFindInfo, int nStart = -1) const
    {
        return static_cast<int>(::SendMessageA(m_hWnd, LVM_FINDITEMA, nStart, reinterpret_cast<LPARAM>(pFindInfo)));
    }
    HWND GetHeaderCtrl() const { return reinterpret_cast<HWND>(::SendMessageA(m_hWnd, LVM_GETHEADER, 0, 0)); }
};
