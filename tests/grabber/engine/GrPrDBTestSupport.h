// tests/grabber/engine/GrPrDBTestSupport.h
#pragma once
// Small project databases for the store's tests: a scratch folder with its base path, items made to
// order, and the little-endian fields the record files hold.
#include "grabber/engine/GrItem.h"
#include "grabber/engine/GrPrDB.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <string>

namespace grtest {

inline std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// A field written little-endian at its offset, the text growing as needed.
inline void PutLe(std::string& bytes, size_t offset, unsigned long long value, int width)
{
    if (bytes.size() < offset + width)
        bytes.resize(offset + width, '\0');
    for (int i = 0; i < width; ++i)
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline unsigned long long GetLe(const std::string& bytes, size_t offset, int width)
{
    unsigned long long v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return v;
}

inline GrItem MakeItem(const char* url, const char* fileName = "", const wchar_t* savePath = L"",
                       const char* description = "")
{
    GrItem item;
    item.url = url;
    item.fileName = fileName;
    item.savePath = WideString(savePath);
    item.description = description;
    return item;
}

// A database in a folder of its own, created empty.
class ScratchDb {
public:
    explicit ScratchDb(const char* tag = "grdb") : folder(tag), base(Wide(folder.File("grprdb")))
    {
        EXPECT_EQ(0u, db.Open(base.c_str(), false));
    }
    std::string File(const char* suffix) const { return folder.File((std::string("grprdb") + suffix).c_str()); }
    std::string Bytes(const char* suffix) const
    {
        std::string data;
        orxtest::ReadWholeFile(File(suffix), &data);
        return data;
    }
    // The main index entry of an item: its offset and slot length.
    void Entry(long index, long long& offset, unsigned& slot)
    {
        EXPECT_TRUE(db.SaveIndexes());
        const std::string mi = Bytes("_mi.pdb");
        offset = static_cast<long long>(GetLe(mi, 16 * index, 8));
        slot = static_cast<unsigned>(GetLe(mi, 16 * index + 8, 2));
    }

    orxtest::ScratchFolder folder;
    std::wstring base;
    GrPrDB db;
};

} // namespace grtest
