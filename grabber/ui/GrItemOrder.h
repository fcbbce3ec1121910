// grabber/ui/GrItemOrder.h
#pragma once
#include <functional>
#include <vector>

class FileTypeIconCache;
class GrItem;

// The file list's columns, which are also its sort orders.
enum GrListColumn {
    kColFileName = 0,
    kColFileType = 1,
    kColSize = 2,
    kColStatus = 3,
    kColLinkText = 4,
    kColUrl = 5,
    kColSaveTo = 6,
    kColCount = 7,
};

// The order of one column, as the project database keeps it: names, addresses and save-to paths
// case folded; types by their display names and link texts case folded, an empty one after every
// other; sizes largest first; statuses complete, in progress, error, forbidden, not found, none.
class GrItemOrder {
public:
    // types: the project's file-type names; null sorts every type as empty.
    GrItemOrder(int column, bool forward, FileTypeIconCache* types)
        : m_column(column), m_forward(forward), m_types(types)
    {
    }

    // Below 0 when a comes first in this direction.
    int Compare(const GrItem& a, const GrItem& b) const;
    // A new item without a name, address or save-to path (for those columns) goes first.
    bool GoesFirst(const GrItem& item) const;

private:
    int CompareForward(const GrItem& a, const GrItem& b) const;

    int m_column;
    bool m_forward;
    FileTypeIconCache* m_types;
};

// Where the item goes among the visible items: the end when unsorted (order null), else by a
// binary search that reads each middle item; an empty list or an item that cannot be read gives 0.
typedef std::function<bool(long index, GrItem& item)> GrItemReader;
int FindSortedPos(const std::vector<long>& visible, const GrItem& item, const GrItemOrder* order,
                  const GrItemReader& read);
