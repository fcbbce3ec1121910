// dialogs/BatchSeries.h
#pragma once
#include <string>
#include <vector>

// The arithmetic of a batch download: an address with '*' becomes a series of addresses, the '*'
// replaced by zero-padded numbers or by letters.

// What the batch dialog makes of an address found in the clipboard.
struct BatchPatternGuess {
    bool guessed = false;  // a digit stands past position 10: the boxes take width and to below
    bool made = false;     // the first run of digits became '*'
    std::string address;   // the address for the box, changed or not
    int width = 1;         // the size box
    long to = 10;          // the To box
};
BatchPatternGuess GuessBatchPattern(const std::string& address);

// The number zero-padded to width digits (width 1 when 0 or less, at most 10).
std::string BatchNumberText(long value, int width);
std::string ReplaceAsterisks(const std::string& text, const std::string& value);
std::wstring ReplaceAsterisks(const std::wstring& text, const std::wstring& value);

// A number series runs from `from` to `to`, both included, counting up or down; it may hold at
// most 1002 numbers (the dialog refuses more).
bool BatchSeriesTooLong(long from, long to);
// The texts of a series.  Numbers are those of the up-down controls (0-9999); letters are
// unsigned 8-bit character codes, so the series runs between them without wrapping.
std::vector<std::string> BatchNumberSeries(long from, long to, int width);
std::vector<std::string> BatchLetterSeries(unsigned char first, unsigned char last);
// The first, second and last text of the series as the dialog's preview shows them.
std::vector<std::string> BatchNumberPreview(long from, long to, int width);
std::vector<std::string> BatchLetterPreview(unsigned char first, unsigned char last);

// The highest number the boxes take; a longer number typed by hand reads as this.
const long kBatchMaxNumber = 9999;
// A box's decimal text: empty reads as 0, anything above the maximum as the maximum.
long ReadBatchNumber(const std::string& text, long maximum);

// The local names of a series from the default local path of the pattern's download: a file name
// without '*' gets it before its first dot ("archive.tar.gz" -> "archive*.tar.gz") or at its end.
// templatePath is the full path with '*', fileName its file part; false when the name is empty.
bool BatchNameTemplate(const std::wstring& defaultPath, std::wstring& templatePath, std::wstring& fileName);
