// grabber/engine/GrPrDBBulkRead.cpp
// Many items read at once: one read of the file per block instead of one per record, which is what
// a view of a large project waits for.
#include "grabber/engine/GrItem.h"
#include "grabber/engine/GrPrDB.h"
#include <algorithm>

namespace {

struct Wanted {
    __int64 offset;
    DWORD slot;
    size_t at;
};

} // namespace

void GrPrDB::ReadItems(const std::vector<long>& indexes, const std::function<void(size_t at, GrItem& item)>& take)
{
    std::vector<Wanted> wanted;
    try {
        wanted.reserve(indexes.size());
        for (size_t i = 0; i < indexes.size(); ++i) {
            Place place;
            if (PlaceOf(indexes[i], place) && place.offset != GrDbFile::kFailed && place.slot >= kHeaderSize)
                wanted.push_back({place.offset, place.slot, i});
        }
        std::sort(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) { return a.offset < b.offset; });
        std::string block, slot, extension;
        __int64 blockStart = -1;
        for (const Wanted& want : wanted) {
            const __int64 end = want.offset + want.slot;
            if (blockStart < 0 || want.offset < blockStart || end > blockStart + (__int64)block.size()) {
                // A block from this record on, as far as the file goes.
                const __int64 room = m_file.GetLength() - want.offset;
                const __int64 length = std::min<__int64>(std::max<__int64>(kBlock, want.slot), room);
                if (length < want.slot)
                    continue;
                block.assign(static_cast<size_t>(length), '\0');
                if (!m_file.ReadAtShared(&block[0], want.offset, static_cast<DWORD>(length))) {
                    blockStart = -1;
                    continue;
                }
                blockStart = want.offset;
            }
            slot.assign(block, static_cast<size_t>(want.offset - blockStart), want.slot);
            const __int64 extensionLength = ExtensionLengthOf(slot);
            extension.clear();
            if (extensionLength > 0) {
                Place place = {want.offset, want.slot};
                if (!ReadRecord(place, true, slot, extension))
                    continue;
            }
            GrItem item;
            if (ParseRecord(slot, extension, item))
                take(want.at, item);
        }
    } catch (const std::bad_alloc&) {
    }
}
