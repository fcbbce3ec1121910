// protocols/FtpListing.h
#pragma once
#include <windows.h>

// One line of an FTP listing as the parser read it.  name and uniqueid point into the line and are
// not terminated.  Times are seconds since 1 January 1970 00:00 UTC, in 64 bits: a listing may name
// dates past 2038.
struct ListingEntry {
    const char* name;
    int namelen;
    int flagdir;      // a directory, or a link that may be one
    int flagtryretr;  // retrievable as a file, or a link that may be one
    int sizetype;     // 0 unknown, 1 from an EPLF fact, 2 from the ls -l form
    __int64 size;
    int timetype;     // 0 unknown, 1 exact (EPLF), 2 date and time of day, 3 the date only
    __int64 time;
    int hasuniqueid;
    const char* uniqueid;
    int uniqueidlen;
};

// 1 when the line is an EPLF, Unix ls -l (with its variants) or VMS/MultiNet line and the entry is
// filled, else 0.  Sizes are runs of at most 18 decimal digits; any other size field refuses the line.
int ParseListLine(ListingEntry* entry, const char* line, int length);

// Value of the decimal digits (no check that they are digits), in 64 bits.
__int64 ParseDecimal(const char* text, int length);
// Seconds since 1970 of the date at 00:00 UTC, proleptic Gregorian; month 0-11.
__int64 DateToSeconds(__int64 year, int month, int day);
// 0-11 for a three-letter month name in any letter case, else -1.
int ParseMonth(const char* text, int length);
// The date (month 0-11) in the first year from last year on, up to 99 years ahead, that lies less
// than 350 days before now (a date ahead of now qualifies); 0 when none does.
__int64 GuessYearDate(int month, int day);
__int64 GuessYearDate(int month, int day, __int64 now);
