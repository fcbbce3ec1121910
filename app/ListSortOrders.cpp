// app/ListSortOrders.cpp
#include "app/ListSortOrders.h"
#include "app/COrxListCtrl.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/GlobalErrorLog.h"
#include "platform/mfc/CException.h"
#include <mbstring.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>

namespace {

const ListSortContext& ContextOf(LPARAM context)
{
    return *reinterpret_cast<const ListSortContext*>(context);
}

bool FindPair(LPARAM context, LPARAM item1, LPARAM item2, SessionManager*& d1, SessionManager*& d2)
{
    const ListSortContext& c = ContextOf(context);
    auto a = c.downloads.find(item1), b = c.downloads.find(item2);
    if (a == c.downloads.end() || b == c.downloads.end() || !a->second || !b->second)
        return false;
    d1 = a->second;
    d2 = b->second;
    return true;
}

int Sign(__int64 difference)
{
    return difference < 0 ? -1 : difference > 0 ? 1 : 0;
}

// The running session's rate is what the controller keeps in `speed` while it runs, the stored
// Speed between runs.
__int64 RateOf(const SessionManager& d)
{
    return d.speed;
}

template<PFNLVCOMPARE Base>
int CALLBACK Reversed(LPARAM item1, LPARAM item2, LPARAM context)
{
    return -Base(item1, item2, context);
}

// Non-empty before empty; then the comparison.
template<class Text, class Compare>
int EmptyLast(const Text& a, const Text& b, Compare compare)
{
    if (!a.empty() && b.empty())
        return -1;
    if (a.empty() && !b.empty())
        return 1;
    if (a.empty())
        return 0;
    return compare(a, b);
}

const ListSortOrder kOrders[kSortOrderCount] = {
    {1, 1, 32828, CompareItemsByDownloadId, 0},
    {1, 0, 32828, Reversed<CompareItemsByDownloadId>, 0},
    {0, 1, 32830, CompareItemsByFileName, 1},
    {0, 0, 32830, Reversed<CompareItemsByFileName>, 1},
    {3, 0, 32832, CompareItemsBySize, 0},
    {3, 1, 32832, Reversed<CompareItemsBySize>, 0},
    {4, 0, 32834, CompareItemsByStatus, 0},
    {4, 1, 32834, Reversed<CompareItemsByStatus>, 0},
    {5, 1, 32836, CompareItemsByTimeLeft, 0},
    {5, 0, 32836, Reversed<CompareItemsByTimeLeft>, 0},
    {6, 1, 32838, CompareItemsByRate, 0},
    {6, 0, 32838, Reversed<CompareItemsByRate>, 0},
    {8, 1, 32840, SortDescr, 2},
    {8, 0, 32840, Reversed<SortDescr>, 2},
    {9, 1, 33004, CompareItemsByColumnText, 1},
    {9, 0, 33004, Reversed<CompareItemsByColumnText>, 1},
    {10, 1, 33005, CompareItemsByColumnTextA, 2},
    {10, 0, 33005, Reversed<CompareItemsByColumnTextA>, 2},
    {7, 1, 33006, CompareItemsByLastTry, 0},
    {7, 0, 33006, Reversed<CompareItemsByLastTry>, 0},
};

const int kFirstOrderOfColumn[11] = {2, 0, -1, 4, 6, 8, 10, 18, 12, 14, 16};

void CollectTexts(COrxListCtrl& list, int column, int kind, ListSortContext& context)
{
    const int count = list.GetItemCount();
    for (int row = 0; row < count; ++row) {
        LPARAM data = list.GetItemData(row);
        if (kind == 1) {
            // The file name and path columns are read into 256 characters, as the list shows them.
            wchar_t text[256] = L"";
            LVITEMW item = {};
            item.iSubItem = column;
            item.pszText = text;
            item.cchTextMax = 256;
            ::SendMessageW(list.m_hWnd, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
            context.wideTexts[data] = text;
        } else {
            char text[4096] = "";
            LVITEMA item = {};
            item.iSubItem = column;
            item.pszText = text;
            item.cchTextMax = sizeof(text);
            ::SendMessageA(list.m_hWnd, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
            context.narrowTexts[data] = text;
        }
    }
}

template<class Text>
bool FindTexts(const std::unordered_map<LPARAM, Text>& texts, LPARAM item1, LPARAM item2, const Text*& a,
               const Text*& b)
{
    auto i = texts.find(item1), j = texts.find(item2);
    if (i == texts.end() || j == texts.end())
        return false;
    a = &i->second;
    b = &j->second;
    return true;
}

int CompareNarrowTexts(LPARAM item1, LPARAM item2, LPARAM context)
{
    const std::string *a = nullptr, *b = nullptr;
    if (!FindTexts(ContextOf(context).narrowTexts, item1, item2, a, b))
        return 0;
    return EmptyLast(*a, *b, [](const std::string& x, const std::string& y) {
        return Sign(_mbsicmp(reinterpret_cast<const unsigned char*>(x.c_str()),
                             reinterpret_cast<const unsigned char*>(y.c_str())));
    });
}

} // namespace

const ListSortOrder* GetListSortOrder(int order)
{
    return order >= 0 && order < kSortOrderCount ? &kOrders[order] : nullptr;
}

int FirstSortOrderOfColumn(int column)
{
    return column >= 0 && column < 11 ? kFirstOrderOfColumn[column] : -1;
}

int NextSortOrder(int currentOrder, int column)
{
    int first = FirstSortOrderOfColumn(column);
    if (first < 0)
        return -1;
    return currentOrder == first ? first + 1 : first;
}

int ColumnOfSortCommand(UINT command)
{
    for (const ListSortOrder& o : kOrders)
        if (o.menuCommand == command)
            return o.column;
    return -1;
}

bool SortListRows(COrxListCtrl& list, CSessionsArray* downloads, int order)
{
    const ListSortOrder* o = GetListSortOrder(order);
    if (!o)
        return false;
    ListSortContext context;
    if (o->textKind == 0) {
        if (downloads)
            for (int i = 0; i < downloads->GetSize(); ++i)
                if (SessionManager* d = downloads->GetDownload(i))
                    context.downloads[d->id] = d;
    } else {
        CollectTexts(list, o->column, o->textKind, context);
    }
    ::SendMessageA(list.m_hWnd, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&context),
                   reinterpret_cast<LPARAM>(o->compare));
    return true;
}

int CALLBACK CompareItemsByDownloadId(LPARAM item1, LPARAM item2, LPARAM)
{
    return Sign(static_cast<__int64>(item1) - static_cast<__int64>(item2));
}

int CALLBACK CompareItemsByFileName(LPARAM item1, LPARAM item2, LPARAM context)
{
    const std::wstring *a = nullptr, *b = nullptr;
    if (!FindTexts(ContextOf(context).wideTexts, item1, item2, a, b))
        return 0;
    return Sign(_wcsicmp(a->c_str(), b->c_str()));
}

int CALLBACK CompareItemsBySize(LPARAM item1, LPARAM item2, LPARAM context)
{
    SessionManager *d1, *d2;
    if (!FindPair(context, item1, item2, d1, d2))
        return 0;
    return Sign(d2->fileSize - d1->fileSize);
}

int CALLBACK CompareItemsByStatus(LPARAM item1, LPARAM item2, LPARAM context)
{
    SessionManager *d1, *d2;
    if (!FindPair(context, item1, item2, d1, d2))
        return 0;
    bool c1 = d1->status == kStatusComplete, c2 = d2->status == kStatusComplete;
    if (c1 || c2)
        return c1 && c2 ? 0 : c1 ? -1 : 1;
    float f1 = d1->fileSize ? static_cast<float>(d1->downloaded) / static_cast<float>(d1->fileSize) : 0.0f;
    float f2 = d2->fileSize ? static_cast<float>(d2->downloaded) / static_cast<float>(d2->fileSize) : 0.0f;
    if (f1 > 0 || f2 > 0)
        return f1 > f2 ? -1 : f1 < f2 ? 1 : 0;
    bool known1 = d1->fileSize != 0, known2 = d2->fileSize != 0;
    return known1 == known2 ? 0 : known1 ? -1 : 1;
}

int CALLBACK CompareItemsByTimeLeft(LPARAM item1, LPARAM item2, LPARAM context)
{
    SessionManager *d1, *d2;
    if (!FindPair(context, item1, item2, d1, d2))
        return 0;
    __int64 r1 = RateOf(*d1), r2 = RateOf(*d2);
    if (!r1 || !r2 || d1->fileSize <= d1->downloaded || d2->fileSize <= d2->downloaded)
        return 0;
    return Sign((d1->fileSize - d1->downloaded) / r1 - (d2->fileSize - d2->downloaded) / r2);
}

int CALLBACK CompareItemsByRate(LPARAM item1, LPARAM item2, LPARAM context)
{
    SessionManager *d1, *d2;
    if (!FindPair(context, item1, item2, d1, d2))
        return 0;
    return Sign(RateOf(*d1) - RateOf(*d2));
}

int CALLBACK SortDescr(LPARAM item1, LPARAM item2, LPARAM context)
{
    try {
        return CompareNarrowTexts(item1, item2, context);
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    LogUnknownError("SortDescr()");
    return 0;
}

int CALLBACK CompareItemsByColumnText(LPARAM item1, LPARAM item2, LPARAM context)
{
    const std::wstring *a = nullptr, *b = nullptr;
    if (!FindTexts(ContextOf(context).wideTexts, item1, item2, a, b))
        return 0;
    return EmptyLast(*a, *b, [](const std::wstring& x, const std::wstring& y) {
        return Sign(_wcsnicmp(x.c_str(), y.c_str(), x.size() > y.size() ? x.size() : y.size()));
    });
}

int CALLBACK CompareItemsByColumnTextA(LPARAM item1, LPARAM item2, LPARAM context)
{
    try {
        return CompareNarrowTexts(item1, item2, context);
    } catch (...) {
    }
    return 0;
}

time_t ParseLastTryDate(const char* text)
{
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (!text || std::strlen(text) < 5)
        return 0;
    int month = 0;
    for (int m = 0; m < 12 && !month; ++m)
        if (!_strnicmp(text, kMonths[m], 3))
            month = m + 1;
    int day = 0, hour = 0, minute = 0, second = 0, year = 0;
    if (!month || std::sscanf(text + 4, "%d %d:%d:%d %d", &day, &hour, &minute, &second, &year) != 5)
        return 0;
    struct tm fields = {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    time_t t = std::mktime(&fields);
    return t == static_cast<time_t>(-1) ? 0 : t;
}

int CALLBACK CompareItemsByLastTry(LPARAM item1, LPARAM item2, LPARAM context)
{
    try {
        SessionManager *d1, *d2;
        if (!FindPair(context, item1, item2, d1, d2))
            return 0;
        const char* a = d1->url.lastTryDate;
        const char* b = d2->url.lastTryDate;
        if (!*a)
            return -1;
        if (!*b)
            return 1;
        time_t t1 = ParseLastTryDate(a);
        if (!t1)
            return -1;
        time_t t2 = ParseLastTryDate(b);
        if (!t2)
            return 1;
        return t1 < t2 ? -1 : t1 > t2 ? 1 : 0;
    } catch (...) {
    }
    return 0;
}
