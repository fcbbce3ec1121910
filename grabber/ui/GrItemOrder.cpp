// grabber/ui/GrItemOrder.cpp
#include "grabber/ui/GrItemOrder.h"
#include "grabber/engine/FileTypeIconCache.h"
#include "grabber/engine/GrItem.h"
#include <cstring>
#include <cwchar>

namespace {

int Sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// An empty text sorts after every other (as the single character 172 would, compared unsigned).
int CompareEmptyLast(const char* a, const char* b)
{
    if (!*a || !*b)
        return (*a ? -1 : 0) + (*b ? 1 : 0);
    return Sign(_stricmp(a, b));
}

// 0 first: complete, in progress, error, forbidden, not found, then none; a status of no meaning
// (from a damaged record) ranks as none, as in the database's order.
int StatusPlace(int status)
{
    static const int kOrder[] = {1, 5, 4, 3, 2};
    for (int i = 0; i < 5; ++i)
        if (kOrder[i] == status)
            return i;
    return 5;
}

CString TypeName(FileTypeIconCache* types, long typeId)
{
    CString name;
    if (!types || typeId <= 0 || !types->GetTypeName(typeId, name))
        name.Empty();
    return name;
}

} // namespace

int GrItemOrder::CompareForward(const GrItem& a, const GrItem& b) const
{
    switch (m_column) {
    case kColFileName:
        return Sign(_stricmp(a.fileName, b.fileName));
    case kColFileType:
        return CompareEmptyLast(TypeName(m_types, a.fileTypeId), TypeName(m_types, b.fileTypeId));
    case kColSize: {
        const __int64 sa = a.size < 0 ? 0 : a.size, sb = b.size < 0 ? 0 : b.size;
        return sa > sb ? -1 : (sa < sb ? 1 : 0);
    }
    case kColStatus:
        return Sign(StatusPlace(a.status) - StatusPlace(b.status));
    case kColLinkText:
        return CompareEmptyLast(a.description, b.description);
    case kColUrl:
        return Sign(_stricmp(a.url, b.url));
    case kColSaveTo:
        return Sign(_wcsicmp(a.savePath.GetText(), b.savePath.GetText()));
    }
    return 0;
}

int GrItemOrder::Compare(const GrItem& a, const GrItem& b) const
{
    const int forward = CompareForward(a, b);
    return m_forward ? forward : -forward;
}

bool GrItemOrder::GoesFirst(const GrItem& item) const
{
    switch (m_column) {
    case kColFileName:
        return item.fileName.IsEmpty();
    case kColUrl:
        return item.url.IsEmpty();
    case kColSaveTo:
        return item.savePath.GetLength() == 0;
    }
    return false;
}

int FindSortedPos(const std::vector<long>& visible, const GrItem& item, const GrItemOrder* order,
                  const GrItemReader& read)
{
    if (!order)
        return (int)visible.size();
    if (order->GoesFirst(item) || visible.empty())
        return 0;
    int low = 0, high = (int)visible.size() - 1, middle = 0, last = 0;
    while (low <= high) {
        middle = (low + high) / 2;
        GrItem other;
        if (!read(visible[middle], other))
            return 0;
        last = order->Compare(item, other);
        if (last == 0)
            return middle;
        if (last > 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return last > 0 ? middle + 1 : middle;
}
