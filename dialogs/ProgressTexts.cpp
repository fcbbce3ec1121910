// dialogs/ProgressTexts.cpp
#include "dialogs/ProgressTexts.h"
#include "foundation/FixedText.h"
#include "foundation/SizeText.h"
#include <cwchar>
#include <string>

namespace {

const LangTextId kTextGB = 20576;
const LangTextId kTextMB = 20577;
const LangTextId kTextKB = 20578;
const LangTextId kTextBytes = 20579;
const size_t kLongestName = 40;
const size_t kKeptStart = 36;

} // namespace

void FormatProgressSizeWith(__int64 n, const char* separator, CString& out)
{
    // The remainders keep the sign of the dividend, as the window has always shown them.
    __int64 bytes = n % 1024;
    __int64 kb = ((n - bytes) / 1024) % 1024;
    __int64 mb = ((n - kb * 1024 - bytes) / 1048576) % 1024;
    __int64 gb = n / 1073741824;
    if (gb != 0 || mb > 999)
        out.Format("%I64d%s%03d  %s", gb, separator, static_cast<int>(mb * 1000 / 1024), GetFixedText(kTextGB));
    else if (mb != 0 || kb > 999)
        out.Format("%d%s%03d  %s", static_cast<int>(mb), separator, static_cast<int>(kb * 1000 / 1024),
                   GetFixedText(kTextMB));
    else if (kb == 0)
        out.Format("%d  %s", static_cast<int>(bytes), GetFixedText(kTextBytes));
    else
        out.Format("%d%s%03d  %s", static_cast<int>(kb), separator, static_cast<int>(bytes * 1000 / 1024),
                   GetFixedText(kTextKB));
}

void FormatProgressSize(__int64 bytes, CString& out)
{
    FormatProgressSizeWith(bytes, UserDecimalSeparator(), out);
}

void FormatProgressTitle(int percent, const wchar_t* name, WideString& out)
{
    if (percent < 1) {
        out = name ? name : L"";
        return;
    }
    std::wstring title = std::to_wstring(percent) + L"% " + (name ? name : L"");
    out = title.c_str();
}

void ShortenDisplayName(const wchar_t* name, WideString& out)
{
    std::wstring text = name ? name : L"";
    if (text.size() <= kLongestName) {
        out = text.c_str();
        return;
    }
    std::wstring shortened = text.substr(0, kKeptStart) + L"...";
    size_t dot = text.rfind(L'.');
    if (dot != std::wstring::npos)
        shortened += text.substr(dot + 1);
    out = shortened.c_str();
}

void FormatDownloadedLine(const char* sizeText, float percent, const char* separator, CString& out)
{
    int whole = static_cast<int>(percent);
    int decimals = static_cast<int>((percent - whole) * 100);
    if (decimals < 0)
        decimals = 0;
    out.Format("%s  ( %d%s%02d %% )", sizeText, whole, separator, decimals);
}

void FormatDownloadedLineHundredths(const char* sizeText, __int64 hundredths, const char* separator, CString& out)
{
    if (hundredths < 0)
        hundredths = 0;
    out.Format("%s  ( %d%s%02d %% )", sizeText, static_cast<int>(hundredths / 100), separator,
               static_cast<int>(hundredths % 100));
}

__int64 PercentHundredths(__int64 done, __int64 total)
{
    if (total <= 0 || done <= 0)
        return 0;
    const __int64 kLargest = 0x7FFFFFFFFFFFFFFFLL / 10000;
    if (done <= kLargest)
        return done * 10000 / total;
    // Above about 900 TB the product would overflow: the total is scaled down instead.
    return done / (total / 10000 > 0 ? total / 10000 : 1);
}

int PositionToPixel(int width, __int64 position, __int64 extent)
{
    if (extent <= 0)
        return -1;
    return static_cast<int>(static_cast<double>(static_cast<__int64>(width) * position) / static_cast<double>(extent));
}

int ProgressBarPosition(__int64 done, __int64 total)
{
    // An unknown total would divide by zero: the bar stays where it is.
    if (total <= 0)
        return -1;
    double position = static_cast<double>(done) * 1024.0 / static_cast<double>(total);
    if (position < 0)
        return 0;
    return position > 1024 ? 1024 : static_cast<int>(position);
}

__int64 SecondsLeft(__int64 fileSize, __int64 downloaded, int speed)
{
    if (speed <= 10 || fileSize <= 0)
        return -1;
    __int64 left = (fileSize - downloaded) / speed;
    return left < 0 ? -1 : left;
}

__int64 SecondsLeftByDuration(double duration, double position, __int64 downloaded, int speed)
{
    if (speed <= 10 || duration <= 0 || position <= 0)
        return -1;
    __int64 left = static_cast<__int64>((duration / position - 1) * static_cast<double>(downloaded) / speed);
    return left < 0 ? -1 : left;
}
