// grabber/engine/GrArrays.h
#pragma once
#include <windows.h>

// Entries of the eight-byte and sixteen-byte arrays.
struct GrPair {
    DWORD a;
    DWORD b;
};
struct GrQuad {
    DWORD a;
    DWORD b;
    DWORD c;
    DWORD d;
};

// A growable array of fixed-width entries kept raw, as its file holds them: capacity 10000 when new
// or reset, 10000 more each time it is full (a growth that finds no memory throws CMemoryException).
// Positions outside the allowed range make InsertAt, RemoveAt and SetAt do nothing.
template<class Entry>
class GrArray {
public:
    enum { kStep = 10000 };
    // An index file larger than this is no index file.
    static const __int64 kMaxFileBytes = 64 * 1024 * 1024;

    GrArray();
    ~GrArray();
    GrArray(const GrArray&) = delete;
    GrArray& operator=(const GrArray&) = delete;

    int GetCount() const { return m_count; }
    int GetCapacity() const { return m_capacity; }
    const Entry& GetAt(int position) const { return m_data[position]; }
    const Entry* GetData() const { return m_data; }

    int Append(const Entry& entry);
    void InsertAt(int position, const Entry& entry);  // 0..count
    void RemoveAt(int position);
    void SetAt(int position, const Entry& entry);
    void Reset();
    // Writes count x width bytes beside the old file, then over it; false when that fails.
    bool Save(const wchar_t* file) const;
    // Reads the whole file: count becomes its length / width.  An empty file leaves the array as
    // it was; false when the file is missing, unreadable or too large.
    bool Load(const wchar_t* file);

private:
    void Reserve(int capacity);

    Entry* m_data;
    int m_count;
    int m_capacity;
};

class GrIntArray : public GrArray<DWORD> {};
class GrPairArray : public GrArray<GrPair> {};
class GrQuadArray : public GrArray<GrQuad> {};
