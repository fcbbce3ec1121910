// tests/protocols/FtpListingTest.cpp
// The listing parser over the line forms servers send, and lines no server should.
#include "protocols/FtpListing.h"
#include <gtest/gtest.h>
#include <cstring>
#include <ctime>
#include <string>

namespace {

struct LineCase {
    const char* what;
    const char* line;
    int recognised;
    const char* name;
    int dir;
    int retr;
    int sizetype;
    __int64 size;
    int timetype;
    __int64 time;  // checked when timetype is 1 or 3 (exact dates), and for the VMS form
};

const __int64 k2020_01_15 = 1579046400;
const __int64 k2100_03_01 = 4107542400LL;

const LineCase kLines[] = {
    // EPLF: facts up to the TAB, the name after it.
    {"eplf file", "+i8388621.48594,m1000000000,r,s280,\ta.html", 1, "a.html", 0, 1, 1, 280, 1, 1000000000},
    {"eplf directory", "+i8388621.50690,m824255907,/,\t514", 1, "514", 1, 0, 0, 0, 1, 824255907},
    {"eplf without a tab", "+i8388621.48594,m1000000000,r,s280,a.html", 0},
    {"eplf size past 4 GiB", "+s5000000000,r,\tbig.iso", 1, "big.iso", 0, 1, 1, 5000000000LL, 0, 0},
    {"eplf time past 2038", "+m4102444800,r,\tlate", 1, "late", 0, 1, 0, 0, 1, 4102444800LL},
    {"eplf size not a number", "+s12x4,r,\tx", 1, "x", 0, 1, 0, 0, 0, 0},
    // Unix ls -l, with a year.
    {"unix file with year", "-rw-r--r--   1 root     other        531 Jan 15  2020 file.bin", 1, "file.bin", 0, 1, 2,
     531, 3, k2020_01_15},
    {"unix size past 4 GiB", "-rw-r--r-- 1 ftp ftp 6442450944 Jan 15 2020 dvd.iso", 1, "dvd.iso", 0, 1, 2,
     6442450944LL, 3, k2020_01_15},
    {"unix year past 2038", "-rw-r--r-- 1 ftp ftp 10 Mar  1 2100 future", 1, "future", 0, 1, 2, 10, 3, k2100_03_01},
    {"unix directory", "drwxr-xr-x   2 root     other        512 Jan 15  2020 pub", 1, "pub", 1, 0, 2, 512, 3,
     k2020_01_15},
    {"unix link: the name alone", "lrwxrwxrwx 1 root root 7 Jan 15 2020 bin -> usr/bin", 1, "bin", 1, 1, 2, 7, 3,
     k2020_01_15},
    {"unix without owner and group", "-rw-r--r-- folder 531 Jan 15 2020 f.txt", 1, "f.txt", 0, 1, 2, 531, 3,
     k2020_01_15},
    {"unix with a group column", "-rw-r--r--  1 owner group 531 Jan 15 2020 g.txt", 1, "g.txt", 0, 1, 2, 531, 3,
     k2020_01_15},
    {"unix name with spaces", "-rw-r--r-- 1 o g 5 Jan 15 2020 a b  c", 1, "a b  c", 0, 1, 2, 5, 3, k2020_01_15},
    {"unix month in capitals", "-rw-r--r-- 1 o g 5 JAN 15 2020 up", 1, "up", 0, 1, 2, 5, 3, k2020_01_15},
    // NetWare: the second character is a blank or '[', the name starts after three more blanks.
    {"netware file", "- [RWCEAFMS] owner 1024 Jan 15 2020    nw.dat", 1, "nw.dat", 0, 1, 2, 1024, 3, k2020_01_15},
    // VMS/MultiNet.
    {"vms file", "README.TXT;1        2  15-JAN-2020 10:20 [SYSTEM] (RWED,RWED,RE,)", 1, "README.TXT", 0, 1, 0, 0, 2,
     k2020_01_15 + 10 * 3600 + 20 * 60},
    {"vms directory", "PUB.DIR;1 1 15-JAN-2020 00:00 [SYSTEM]", 1, "PUB", 1, 0, 0, 0, 2, k2020_01_15},
    {"vms without time", "A.TXT;1 2 15-JAN-2020", 0},
    {"vms bad month", "A.TXT;1 2 15-XYZ-2020 10:20 x", 0},
    // MS-DOS (IIS) lines are no form this parser reads: the size then comes from SIZE or nowhere.
    {"dos file", "01-15-20  10:20AM                 1234 dos.bin", 0},
    {"dos directory", "01-15-20  10:20AM       <DIR>          folder", 0},
    // What servers put around the entries, and hostile lines.
    {"total line", "total 12", 0},
    {"empty", "", 0},
    {"one character", "-", 0},
    {"size not a number", "-rw-r--r-- 1 o g 12ab Jan 15 2020 x", 0},
    {"size of 19 digits", "-rw-r--r-- 1 o g 9999999999999999999 Jan 15 2020 x", 0},
    {"four-letter month", "-rw-r--r-- 1 o g 5 Janu 15 2020 x", 0},
    {"day not a number", "-rw-r--r-- 1 o g 5 Jan xx 2020 x", 0},
    {"short year field", "-rw-r--r-- 1 o g 5 Jan 15 20 x", 0},
    {"nothing after the date", "-rw-r--r-- 1 o g 5 Jan 15 2020", 0},
    {"only blanks", "          ", 0},
    {"control characters", "\x01\x02\x03;\x04", 0},
};

TEST(FtpListingTest, LineFormsAndHostileLines)
{
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.what);
        ListingEntry e;
        ASSERT_EQ(c.recognised, ParseListLine(&e, c.line, (int)std::strlen(c.line)));
        if (!c.recognised)
            continue;
        EXPECT_EQ(std::string(c.name), std::string(e.name, e.namelen));
        EXPECT_EQ(c.dir, e.flagdir);
        EXPECT_EQ(c.retr, e.flagtryretr);
        EXPECT_EQ(c.sizetype, e.sizetype);
        EXPECT_EQ(c.size, e.size);
        EXPECT_EQ(c.timetype, e.timetype);
        if (c.timetype == 1 || c.timetype == 3 || (c.timetype == 2 && c.line[0] != '-'))
            EXPECT_EQ(c.time, e.time);
    }
}

// A date with a time of day and no year lies within the last 350 days (or ahead of now).
TEST(FtpListingTest, TimeOfDayTakesTheYearThatFits)
{
    struct {
        const char* what;
        int month, day;
        __int64 now;
        __int64 expected;
    } const cases[] = {
        {"earlier this year", 0, 15, k2020_01_15 + 100 * 86400, k2020_01_15},
        {"late last year", 11, 20, k2020_01_15, DateToSeconds(2019, 11, 20)},
        {"a day ahead", 0, 16, k2020_01_15, DateToSeconds(2020, 0, 16)},
        {"near 2100", 1, 28, k2100_03_01, DateToSeconds(2100, 1, 28)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, GuessYearDate(c.month, c.day, c.now));
    }
    // The ls -l form uses the process's now: the date is at most 350 days back.
    const char line[] = "-rw-r--r--   1 root other 531 Jan 15 10:20 now.bin";
    ListingEntry e;
    ASSERT_EQ(1, ParseListLine(&e, line, (int)std::strlen(line)));
    EXPECT_EQ(2, e.timetype);
    const __int64 now = (__int64)time(NULL);
    EXPECT_LT(now - e.time, 351 * 86400LL);
    EXPECT_EQ(10 * 3600 + 20 * 60, e.time % 86400);
}

TEST(FtpListingTest, CalendarAndMonths)
{
    EXPECT_EQ(0, DateToSeconds(1970, 0, 1));
    EXPECT_EQ(951782400, DateToSeconds(2000, 1, 29));  // a leap day
    EXPECT_EQ(2147558400LL, DateToSeconds(2038, 0, 20));
    EXPECT_EQ(0, ParseMonth("jan", 3));
    EXPECT_EQ(11, ParseMonth("Dec", 3));
    EXPECT_EQ(4, ParseMonth("MAY", 3));
    EXPECT_EQ(-1, ParseMonth("Janu", 4));
    EXPECT_EQ(-1, ParseMonth("ja", 2));
    EXPECT_EQ(-1, ParseMonth("j@n", 3));
    EXPECT_EQ(5000000000LL, ParseDecimal("5000000000", 10));
}

} // namespace
