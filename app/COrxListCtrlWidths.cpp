// app/COrxListCtrlWidths.cpp
// The columns' widths by default: the standard ones, or what the column's title and the texts the
// program writes into it need in the list's font, whichever is wider.
#include "app/COrxListCtrl.h"
#include "foundation/FixedText.h"
#include "foundation/SizeText.h"
#include <vector>

namespace {

enum {
    kColDateAdded = 1,
    kColSize = 3,
    kColStatus = 4,
    kColTimeLeft = 5,
    kColRate = 6,
    kColLastTry = 7,
};

// What the list view keeps on either side of a cell's text.
const int kCellMargins = 12;

// A date as the records keep it (the month, day and time of ctime, then the year), for each month.
void AddDates(std::vector<CString>& texts)
{
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (const char* month : kMonths) {
        CString text;
        text.Format("%s 28 23:58:58 2088", month);
        texts.push_back(text);
    }
}

// The widest sizes of each unit.
void AddSizes(std::vector<CString>& texts, const char* suffix)
{
    const __int64 kKilo = 1024;
    for (__int64 value : {kKilo - 1, 999 * kKilo + kKilo - 1, 999 * kKilo * kKilo + kKilo * kKilo - 1,
                          9999 * kKilo * kKilo * kKilo + kKilo * kKilo * kKilo - 1}) {
        CString size;
        FormatSizeText(value, size);
        texts.push_back(size + suffix);
    }
}

std::vector<CString> ColumnTexts(int column)
{
    std::vector<CString> texts;
    switch (column) {
    case kColDateAdded:
    case kColLastTry:
        AddDates(texts);
        break;
    case kColSize:
        AddSizes(texts, "");
        break;
    case kColStatus: {
        for (LangTextId id : {20410, 20411, 20412, 20674, 20676})
            texts.push_back(GetFixedText(id));
        texts.push_back("Not modified");
        CString percent;
        percent.Format("100%s00%%", (const char*)UserDecimalSeparator());
        texts.push_back(percent);
        break;
    }
    case kColTimeLeft: {
        CString time;
        FormatTimeLeftText(59 * 60 + 59, time);
        texts.push_back(time);
        FormatTimeLeftText(99 * 3600 + 59 * 60, time);
        texts.push_back(time);
        break;
    }
    case kColRate: {
        CString perSecond;
        perSecond.Format("/%s", GetFixedText(20575));
        std::vector<CString> rates;
        AddSizes(rates, perSecond);
        for (const CString& rate : rates) {
            texts.push_back(rate);
            CString limited;
            limited.Format("%s %s", GetFixedText(20825), (const char*)rate);
            texts.push_back(limited);
        }
        break;
    }
    }
    return texts;
}

} // namespace

int COrxListCtrl::FittedDefaultWidth(int column) const
{
    if (column < 0 || column >= kColumnCount)
        return 0;
    int width = DefaultColumn(column).width;
    if (!m_hWnd)
        return width;
    std::vector<CString> texts = ColumnTexts(column);
    texts.push_back(ColumnTitle(column));
    for (const CString& text : texts) {
        const int needed = (int)SendMessageA(m_hWnd, LVM_GETSTRINGWIDTHA, 0, (LPARAM)(const char*)text) + kCellMargins;
        if (needed > width)
            width = needed;
    }
    return width;
}
