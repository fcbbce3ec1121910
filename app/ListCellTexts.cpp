// app/ListCellTexts.cpp
#include "app/ListCellTexts.h"
#include "foundation/FixedText.h"
#include <windows.h>

void ListSizeText(__int64 bytes, CString& out)
{
    out.Format("%I64d  %s", bytes, GetFixedText(20579));
}

void ListTimeLeftText(__int64 seconds, CString& out)
{
    if (seconds < 0)
        out = GetFixedText(20445);
    else
        out.Format("%I64d sec", seconds);
}

CString ListDecimalSeparator()
{
    char separator[4] = "";
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, sizeof(separator)) <= 0 || !separator[0])
        return CString(",");
    return CString(separator);
}
