// foundation/SizeText.cpp
#include "foundation/SizeText.h"
#include "foundation/FixedText.h"
#include <windows.h>
#include <cstring>

namespace {

const LangTextId kTextBytes = 20579;
const LangTextId kTextKB = 20578;
const LangTextId kTextMB = 20577;
const LangTextId kTextGB = 20576;
const LangTextId kTextUnknown = 20445;
const LangTextId kTextHoursMinutes = 20421;
const LangTextId kTextMinutesSeconds = 20422;
const LangTextId kTextSeconds = 20423;
const __int64 kMaxHours = 10000;

// Hundredths of the next unit, truncated: 440 KB of a MB are ",42".
int Hundredths(unsigned __int64 rest)
{
    return static_cast<int>(rest * 1000 / 1024 / 10);
}

void CopyToBuffer(const CString& text, char* buffer, int bufferSize)
{
    if (!buffer || bufferSize <= 0)
        return;
    lstrcpynA(buffer, text, bufferSize);
}

} // namespace

CString UserDecimalSeparator()
{
    char separator[3];
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, sizeof(separator)) == 0)
        return CString(",");
    separator[sizeof(separator) - 1] = '\0';
    return CString(separator);
}

void FormatSizeTextWith(__int64 value, LPCSTR separator, CString& out)
{
    // A negative count is shown as its magnitude after a minus sign, never as "-4,-88".
    unsigned __int64 v = value < 0 ? 0 - static_cast<unsigned __int64>(value) : static_cast<unsigned __int64>(value);
    const char* sign = value < 0 ? "-" : "";
    int b = static_cast<int>(v % 1024);
    int k = static_cast<int>(v / 1024 % 1024);
    int m = static_cast<int>(v / 1048576 % 1024);
    // Whole gigabytes go past 32 bits only beyond 2^61 bytes; the text stays right there too.
    unsigned __int64 g = v / 1073741824;
    if (g != 0 || m > 999)
        out.Format("%s%I64u%s%02d  %s", sign, g, separator, Hundredths(m), GetFixedText(kTextGB));
    else if (m != 0 || k > 999)
        out.Format("%s%d%s%02d  %s", sign, m, separator, Hundredths(k), GetFixedText(kTextMB));
    else if (k != 0)
        out.Format("%s%d%s%02d  %s", sign, k, separator, Hundredths(b), GetFixedText(kTextKB));
    else
        out.Format("%s%d  %s", sign, b, GetFixedText(kTextBytes));
}

void FormatSizeText(__int64 value, CString& out)
{
    FormatSizeTextWith(value, UserDecimalSeparator(), out);
}

void FormatSizeText(__int64 value, char* buffer, int bufferSize)
{
    CString text;
    FormatSizeText(value, text);
    CopyToBuffer(text, buffer, bufferSize);
}

void FormatTimeLeftText(__int64 t, CString& out)
{
    if (t < 0) {
        out.Format(GetFixedText(kTextUnknown));
        return;
    }
    int s = static_cast<int>(t % 60);
    int n = static_cast<int>(t / 60 % 60);
    __int64 h = t / 3600;
    if (h > kMaxHours)
        out = " ";
    else if (h != 0)
        out.Format(GetFixedText(kTextHoursMinutes), static_cast<long>(h), n);
    else if (n != 0)
        out.Format(GetFixedText(kTextMinutesSeconds), n, s);
    else
        out.Format(GetFixedText(kTextSeconds), s);
}

void FormatTimeLeftText(__int64 seconds, char* buffer, int bufferSize)
{
    CString text;
    FormatTimeLeftText(seconds, text);
    CopyToBuffer(text, buffer, bufferSize);
}
