// tests/support/MainWindowTest.cpp
#include "tests/support/MainWindowTest.h"
#include <commctrl.h>

namespace orxtest {

std::string ListCellText(HWND list, int row, int column)
{
    char buffer[512] = "";
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = sizeof(buffer);
    SendMessageA(list, LVM_GETITEMTEXTA, row, (LPARAM)&item);
    return buffer;
}

} // namespace orxtest
