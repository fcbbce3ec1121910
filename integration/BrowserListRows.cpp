// integration/BrowserListRows.cpp
#include "integration/BrowserListRows.h"
#include "integration/BrowserRecords.h"
#include <commctrl.h>
#include <shellapi.h>
#include <string>

void PrepareBrowserList(HWND list, DWORD extraStyle)
{
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | extraStyle);
    SHFILEINFOA info = {};
    HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SHGetFileInfoA(
        ".txt", FILE_ATTRIBUTE_NORMAL, &info, sizeof(info), SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    if (images)
        ListView_SetImageList(list, images, LVSIL_SMALL);
}

void AddBrowserColumn(HWND list, int index, const char* heading, int width)
{
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.cx = width;
    column.pszText = const_cast<char*>(heading);
    column.iSubItem = index;
    SendMessageA(list, LVM_INSERTCOLUMNA, index, reinterpret_cast<LPARAM>(&column));
}

int AddBrowserRow(HWND list, const DetectedBrowser& record, const BrowserInstall& install, LPARAM data)
{
    SHFILEINFOA info = {};
    const char* exe = install.exePath;
    // A program that is gone gets the icon of its type.
    UINT flags = SHGFI_SYSICONINDEX | SHGFI_SMALLICON |
                 (GetFileAttributesA(exe) == INVALID_FILE_ATTRIBUTES ? SHGFI_USEFILEATTRIBUTES : 0);
    int icon = SHGetFileInfoA(exe, FILE_ATTRIBUTE_NORMAL, &info, sizeof(info), flags) ? info.iIcon : 0;
    std::string text = std::string(static_cast<const char*>(record.shortName)) + " " +
                       static_cast<const char*>(install.version);
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    item.iItem = ListView_GetItemCount(list);
    item.pszText = const_cast<char*>(text.c_str());
    item.lParam = data;
    item.iImage = icon;
    return static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}
