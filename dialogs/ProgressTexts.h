// dialogs/ProgressTexts.h
#pragma once
#include "foundation/WideString.h"
#include "platform/mfc/CString.h"

// The texts and positions the progress window shows, apart from the window so that they can be
// checked against their tables.

// "1.500  KB": thousandths of the unit, truncated, two blanks before the unit; 1000 units or more
// of one step are shown in the next.
void FormatProgressSizeWith(__int64 bytes, const char* separator, CString& out);
void FormatProgressSize(__int64 bytes, CString& out);  // the user's separator

// "12% name": whole percent, "% " and the name; the name alone below 1 %.
void FormatProgressTitle(int percent, const wchar_t* name, WideString& out);

// Names longer than 40 characters: the first 36, "..." and what follows the last ".".
void ShortenDisplayName(const wchar_t* name, WideString& out);

// "<size>  ( 12,34 % )" from the percentage.
void FormatDownloadedLine(const char* sizeText, float percent, const char* separator, CString& out);
// The same from hundredths of a percent (1234 for 12,34 %).
void FormatDownloadedLineHundredths(const char* sizeText, __int64 hundredths, const char* separator, CString& out);

// Hundredths of a percent, truncated, of done out of total, as the download list shows them; 0
// when the total is not known.  Whole in 64 bits for every size a server may state.
__int64 PercentHundredths(__int64 done, __int64 total);

// Pixel of a position in a picture width pixels wide of an extent; -1 when the extent is not
// known (0 or less).
int PositionToPixel(int width, __int64 position, __int64 extent);

// Position 0..1024 of the progress bar; -1 (leave the bar) when the total is not known.
int ProgressBarPosition(__int64 done, __int64 total);

// Seconds left at a speed in bytes per second; -1 when no estimate: speed 10 or less, or a
// negative result.
__int64 SecondsLeft(__int64 fileSize, __int64 downloaded, int speed);
// Without a size, from the media duration d and the position p reached (seconds).
__int64 SecondsLeftByDuration(double duration, double position, __int64 downloaded, int speed);
