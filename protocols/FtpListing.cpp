// protocols/FtpListing.cpp
// The three listing forms: EPLF ("+facts\tname"), Unix ls -l (also without owner and group, and
// NetWare's), and VMS/MultiNet ("NAME.EXT;1  12  1-JAN-2024 10:20").
#include "protocols/FtpListing.h"
#include <cstring>
#include <ctime>

namespace {

const __int64 kDay = 86400;
const __int64 kYearWindow = 350 * kDay;
const int kMaxSizeDigits = 18;  // below 2^63

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool AllDigits(const char* p, int n)
{
    if (n <= 0 || n > kMaxSizeDigits)
        return false;
    for (int i = 0; i < n; ++i)
        if (!IsDigit(p[i]))
            return false;
    return true;
}

__int64 NowSeconds()
{
    return (__int64)::time(NULL);
}

int YearOf(__int64 seconds)
{
    // Days since 1 March of year 0, then back to the civil year.
    __int64 days = seconds / kDay;
    if (seconds % kDay < 0)
        --days;
    days += 719468;
    const __int64 era = (days >= 0 ? days : days - 146096) / 146097;
    const __int64 doe = days - era * 146097;
    const __int64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const __int64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const __int64 mp = (5 * doy + 2) / 153;
    return (int)(yoe + era * 400 + (mp >= 10 ? 1 : 0));
}

int ParseEplf(ListingEntry* e, const char* line, int n)
{
    int i = 1;
    int factStart = 1;
    while (i < n) {
        if (line[i] == '\t') {
            e->name = line + i + 1;
            e->namelen = n - i - 1;
            return 1;
        }
        if (line[i] == ',') {
            const char* fact = line + factStart;
            const int len = i - factStart;
            if (len > 0) {
                switch (fact[0]) {
                case '/': e->flagdir = 1; break;
                case 'i':
                    e->hasuniqueid = 1;
                    e->uniqueid = fact + 1;
                    e->uniqueidlen = len - 1;
                    break;
                case 'm':
                    if (AllDigits(fact + 1, len - 1)) {
                        e->timetype = 1;
                        e->time = ParseDecimal(fact + 1, len - 1);
                    }
                    break;
                case 'r': e->flagtryretr = 1; break;
                case 's':
                    if (AllDigits(fact + 1, len - 1)) {
                        e->sizetype = 1;
                        e->size = ParseDecimal(fact + 1, len - 1);
                    }
                    break;
                default: break;
                }
            }
            factStart = i + 1;
        }
        ++i;
    }
    return 0;
}

bool IsTimeOfDay(const char* f, int n, int* hours, int* minutes)
{
    if (n == 4 && f[1] == ':' && IsDigit(f[0]) && IsDigit(f[2]) && IsDigit(f[3])) {
        *hours = f[0] - '0';
        *minutes = (int)ParseDecimal(f + 2, 2);
        return true;
    }
    if (n == 5 && f[2] == ':' && IsDigit(f[0]) && IsDigit(f[1]) && IsDigit(f[3]) && IsDigit(f[4])) {
        *hours = (int)ParseDecimal(f, 2);
        *minutes = (int)ParseDecimal(f + 3, 2);
        return true;
    }
    return false;
}

int ParseUnix(ListingEntry* e, const char* line, int n)
{
    switch (line[0]) {
    case 'd': e->flagdir = 1; break;
    case '-': e->flagtryretr = 1; break;
    case 'l': e->flagdir = e->flagtryretr = 1; break;
    default: break;
    }
    int state = 1;
    __int64 size = 0;
    bool sizeValid = false;
    int month = 0;
    __int64 day = 0;
    int i = 0;
    while (i < n && state < 8) {
        while (i < n && line[i] == ' ')
            ++i;
        if (i >= n)
            break;
        const int start = i;
        while (i < n && line[i] != ' ')
            ++i;
        const char* f = line + start;
        const int len = i - start;
        switch (state) {
        case 1: state = 2; break;
        case 2: state = len == 6 && f[0] == 'f' ? 4 : 3; break;
        case 3: state = 4; break;
        case 4:
            sizeValid = AllDigits(f, len);
            size = sizeValid ? ParseDecimal(f, len) : 0;
            state = 5;
            break;
        case 5: {
            const int m = ParseMonth(f, len);
            if (m >= 0) {
                month = m;
                state = 6;
            } else {
                // The group column shifted the size.
                sizeValid = AllDigits(f, len);
                size = sizeValid ? ParseDecimal(f, len) : 0;
            }
            break;
        }
        case 6:
            if (!AllDigits(f, len) || len > 2)
                return 0;
            day = ParseDecimal(f, len);
            state = 7;
            break;
        case 7: {
            int hours = 0, minutes = 0;
            if (IsTimeOfDay(f, len, &hours, &minutes)) {
                e->timetype = 2;
                e->time = GuessYearDate(month, (int)day) + hours * 3600 + minutes * 60;
            } else if (len >= 4 && AllDigits(f, len) && len <= 9) {
                e->timetype = 3;
                e->time = DateToSeconds(ParseDecimal(f, len), month, (int)day);
            } else {
                return 0;
            }
            // The name is everything after this field's ending space.
            if (i >= n)
                return 0;
            e->name = line + i + 1;
            e->namelen = n - i - 1;
            state = 8;
            break;
        }
        }
    }
    if (state != 8 || !sizeValid)
        return 0;
    e->size = size;
    e->sizetype = 2;
    if (line[0] == 'l' && e->namelen > 3) {
        for (int k = 0; k + 3 < e->namelen; ++k)
            if (e->name[k] == ' ' && e->name[k + 1] == '-' && e->name[k + 2] == '>' && e->name[k + 3] == ' ') {
                e->namelen = k;
                break;
            }
    }
    if ((line[1] == ' ' || line[1] == '[') && e->namelen >= 3 && std::strncmp(e->name, "   ", 3) == 0) {
        e->name += 3;
        e->namelen -= 3;
    }
    return 1;
}

int ParseVms(ListingEntry* e, const char* line, int n)
{
    int semicolon = -1;
    for (int i = 0; i < n; ++i)
        if (line[i] == ';') {
            semicolon = i;
            break;
        }
    if (semicolon < 0)
        return 0;
    e->name = line;
    e->namelen = semicolon;
    if (e->namelen > 4 && std::strncmp(e->name + e->namelen - 4, ".DIR", 4) == 0) {
        e->namelen -= 4;
        e->flagdir = 1;
    }
    if (!e->flagdir)
        e->flagtryretr = 1;
    int i = semicolon;
    auto skipTo = [&](char c) {
        while (i < n && line[i] != c)
            ++i;
        return i < n;
    };
    auto skipWhile = [&](char c) {
        while (i < n && line[i] == c)
            ++i;
        return i < n;
    };
    if (!skipTo(' ') || !skipWhile(' ') || !skipTo(' ') || !skipWhile(' '))
        return 0;
    int start = i;
    if (!skipTo('-'))
        return 0;
    const __int64 day = AllDigits(line + start, i - start) ? ParseDecimal(line + start, i - start) : -1;
    if (!skipWhile('-'))
        return 0;
    start = i;
    if (!skipTo('-'))
        return 0;
    const int month = ParseMonth(line + start, i - start);
    if (month < 0 || day < 1 || day > 31 || !skipWhile('-'))
        return 0;
    start = i;
    if (!skipTo(' '))
        return 0;
    if (!AllDigits(line + start, i - start) || i - start > 9)
        return 0;
    const __int64 year = ParseDecimal(line + start, i - start);
    if (!skipWhile(' '))
        return 0;
    start = i;
    if (!skipTo(':'))
        return 0;
    if (!AllDigits(line + start, i - start) || i - start > 2)
        return 0;
    const __int64 hours = ParseDecimal(line + start, i - start);
    if (!skipWhile(':'))
        return 0;
    start = i;
    while (i < n && line[i] != ':' && line[i] != ' ')
        ++i;
    if (i >= n || !AllDigits(line + start, i - start) || i - start > 2)
        return 0;
    const __int64 minutes = ParseDecimal(line + start, i - start);
    e->timetype = 2;
    e->time = DateToSeconds(year, month, (int)day) + hours * 3600 + minutes * 60;
    return 1;
}

} // namespace

__int64 ParseDecimal(const char* text, int length)
{
    unsigned __int64 v = 0;  // unsigned: a hostile run of digits wraps instead of overflowing
    for (int i = 0; i < length; ++i)
        v = v * 10 + (unsigned __int64)(text[i] - '0');
    return (__int64)v;
}

__int64 DateToSeconds(__int64 year, int month, int day)
{
    // Counted from 1 March, so that the leap day ends the year.
    __int64 y = year;
    int m = month + 1;  // 1-12
    if (m <= 2)
        --y;
    const __int64 era = (y >= 0 ? y : y - 399) / 400;
    const __int64 yoe = y - era * 400;
    const __int64 mp = (m + 9) % 12;
    const __int64 doy = (153 * mp + 2) / 5 + day - 1;
    const __int64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const __int64 days = era * 146097 + doe - 719468;
    return days * kDay;
}

int ParseMonth(const char* text, int length)
{
    static const char kMonths[] = "janfebmaraprmayjunjulaugsepoctnovdec";
    if (length != 3)
        return -1;
    for (int m = 0; m < 12; ++m) {
        bool same = true;
        for (int k = 0; k < 3 && same; ++k) {
            const char t = kMonths[m * 3 + k];
            same = text[k] == t || t == text[k] + 32;
        }
        if (same)
            return m;
    }
    return -1;
}

__int64 GuessYearDate(int month, int day, __int64 now)
{
    const int year = YearOf(now);
    for (int y = year - 1; y <= year + 99; ++y) {
        const __int64 t = DateToSeconds(y, month, day);
        if (now - t < kYearWindow)
            return t;
    }
    return 0;
}

__int64 GuessYearDate(int month, int day)
{
    static const __int64 now = NowSeconds();  // computed once, as the listing's "now"
    return GuessYearDate(month, day, now);
}

int ParseListLine(ListingEntry* entry, const char* line, int length)
{
    std::memset(entry, 0, sizeof(*entry));
    if (!line || length <= 1)
        return 0;
    switch (line[0]) {
    case '+': return ParseEplf(entry, line, length);
    case 'b': case 'c': case 'd': case 'l': case 'p': case 's': case '-':
        return ParseUnix(entry, line, length);
    default: return ParseVms(entry, line, length);
    }
}
