// platform/mfc/CMap.h
#pragma once
#include "platform/mfc/AfxCore.h"
#include "platform/mfc/CString.h"
#include <cstdlib>
#include <new>

// Bucket of a key.  CMap calls HashKey<ARG_KEY>(key); specialise it for other key types.
// The general form takes integers and pointers.
template<class ARG_KEY>
inline UINT AFXAPI HashKey(ARG_KEY key)
{
    // Heap pointers are aligned, so their low bits are mixed with higher ones.
    DWORD_PTR value = (DWORD_PTR)key;
    return static_cast<UINT>(value ^ (value >> 4));
}

template<>
inline UINT AFXAPI HashKey<__int64>(__int64 key)
{
    return static_cast<UINT>(key) ^ static_cast<UINT>(static_cast<unsigned __int64>(key) >> 32);
}

template<>
inline UINT AFXAPI HashKey<unsigned __int64>(unsigned __int64 key)
{
    return static_cast<UINT>(key) ^ static_cast<UINT>(key >> 32);
}

template<>
inline UINT AFXAPI HashKey<LPCSTR>(LPCSTR key)
{
    UINT hash = 0;
    if (key) {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p; ++p)
            hash = hash * 33 + *p;
    }
    return hash;
}

template<>
inline UINT AFXAPI HashKey<LPSTR>(LPSTR key)
{
    return HashKey<LPCSTR>(key);
}

template<>
inline UINT AFXAPI HashKey<CString>(CString key)
{
    return HashKey<LPCSTR>(key);
}

template<>
inline UINT AFXAPI HashKey<const CString&>(const CString& key)
{
    return HashKey<LPCSTR>(key);
}

// Hash map.  Walking order: by bucket (HashKey modulo the table size), and within a bucket in
// insertion order; an overwrite keeps an entry's place.  RemoveKey of an entry already returned
// by GetNextAssoc does not disturb the walk.  The table (17 buckets unless InitHashTable says
// otherwise) is allocated on the first insertion.  A failed allocation throws CMemoryException*
// and leaves the map as it was.
template<class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap {
protected:
    struct CAssoc {
        CAssoc* pNext;
        UINT nHashValue;  // full hash, before the modulo
        KEY key;
        VALUE value;
    };

public:
    // Entries are allocated one at a time; the block size is accepted for source compatibility.
    explicit CMap(INT_PTR nBlockSize = 10) : m_pHashTable(NULL), m_nHashTableSize(17), m_nCount(0)
    {
        (void)nBlockSize;
    }
    virtual ~CMap() { RemoveAll(); }
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }
    UINT GetHashTableSize() const { return m_nHashTableSize; }

    BOOL Lookup(ARG_KEY key, VALUE& rValue) const;
    // Adds the key with a default value when it is missing.
    VALUE& operator[](ARG_KEY key);
    void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }
    BOOL RemoveKey(ARG_KEY key);
    void RemoveAll();

    // NULL when the map is empty.
    POSITION GetStartPosition() const { return m_nCount == 0 ? NULL : BEFORE_START_POSITION; }
    // Returns the entry at rNextPosition and moves it on (to NULL after the last entry).
    void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const;

    // Sets the number of buckets (0 is taken as 1).  Only an empty map takes it: a map with
    // entries keeps its table, so that its walking order stays as documented.
    void InitHashTable(UINT hashSize, BOOL bAllocNow = TRUE);

protected:
    CAssoc** m_pHashTable;
    UINT m_nHashTableSize;
    INT_PTR m_nCount;

private:
    CAssoc* GetAssocAt(ARG_KEY key, UINT& nHashValue, CAssoc**& rpLink) const;
    static CAssoc** NewTable(UINT size);
};

template<class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
typename CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::CAssoc** CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::NewTable(UINT size)
{
    CAssoc** table = static_cast<CAssoc**>(std::calloc(size, sizeof(CAssoc*)));
    if (!table)
        AfxThrowMemoryException();
    return table;
}

// Finds the entry of key; rpLink is the link that points at it, or the empty link at the end of
// its bucket when it is missing (NULL when there is no table yet).
template<class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
typename CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::CAssoc*
CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::GetAssocAt(ARG_KEY key, UINT& nHashValue, CAssoc**& rpLink) const
{
    nHashValue = HashKey<ARG_KEY>(key);
    rpLink = NULL;
    if (!m_pHashTable)
        return NULL;
    CAssoc** link = &m_pHashTable[nHashValue % m_nHashTableSize];
    for (; *link; link = &(*link)->pNext) {
        if (CompareElements(&(*link)->key, &key)) {
            rpLink = link;
            return *link;
        }
    }
    rpLink = link;
    return NULL;
}

template<class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
BOOL CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::Lookup(ARG_KEY key, VALUE& rValue) const
{
    UINT nHashValue;
    CAssoc** link;
    CAssoc* pAssoc = GetAssocAt(key, nHashValue, link);
    if (!pAssoc)
        return FALSE;
    rValue = pAssoc->value;
    return TRUE;
}

template<class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
VALUE& CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::operator[](ARG_KEY key)
{
    UINT nHashValue;
    CAssoc** link;
    CAssoc* pAssoc = GetAssocAt(key, nHashValue, link);
    if (pAssoc)
        return pAssoc->value;
    if (!m_pHashTable) {
        m_pHashTable = NewTable(m_nHashTableSize);
        link = &m_pHashTable[nHashValue % m_nHashTableSize];
    }
    void* p = ::operator new(sizeof(CAssoc), std::nothrow);
    if (!p)
        AfxThrowMemoryException();
    pAssoc = static_cast<CAssoc*>(p);
    try {
        ::new (static_cast<void*>(&pAssoc->key)) KEY(key);
        try {
            ::new (static_cast<void*>(&pAssoc->value)) VALUE();
        } catch (...) {
            pAssoc->key.~KEY();
            throw;
        }
    } catch (...) {
        ::operator delete(p);
        throw;
    }
    pAssoc->pNext = NULL;
    pAssoc->nHashValue = nHashValue;
    *link = pAssoc;
    ++m_nCount;
    return pAssoc->value;
}

template<class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
BOOL CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::RemoveKey(ARG_KEY key)
{
    UINT nHashValue;
    CAssoc** link;
    CAssoc* pAssoc = GetAssocAt(key, nHashValue, link);
    if (!pAssoc)
        return FALSE;
    *link = pAssoc->pNext;
    pAssoc->value.~VALUE();
    pAssoc->key.~KEY();
    ::operator delete(pAssoc);
    --m_nCount;
    return TRUE;
}

template<class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::RemoveAll()
{
    if (m_pHashTable) {
        for (UINT i = 0; i < m_nHashTableSize; ++i) {
            CAssoc* pAssoc = m_pHashTable[i];
            while (pAssoc) {
                CAssoc* pNext = pAssoc->pNext;
                pAssoc->value.~VALUE();
                pAssoc->key.~KEY();
                ::operator delete(pAssoc);
                pAssoc = pNext;
            }
        }
        std::free(m_pHashTable);
        m_pHashTable = NULL;
    }
    m_nCount = 0;
}

template<class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const
{
    CAssoc* pAssoc = reinterpret_cast<CAssoc*>(rNextPosition);
    UINT nBucket = 0;
    if (rNextPosition == BEFORE_START_POSITION) {
        pAssoc = NULL;
        for (; m_pHashTable && nBucket < m_nHashTableSize && !pAssoc; ++nBucket)
            pAssoc = m_pHashTable[nBucket];
        if (!pAssoc) {
            rNextPosition = NULL;
            return;
        }
    }
    rKey = pAssoc->key;
    rValue = pAssoc->value;
    CAssoc* pNext = pAssoc->pNext;
    for (nBucket = pAssoc->nHashValue % m_nHashTableSize + 1; !pNext && nBucket < m_nHashTableSize; ++nBucket)
        pNext = m_pHashTable[nBucket];
    rNextPosition = reinterpret_cast<POSITION>(pNext);
}

template<class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::InitHashTable(UINT hashSize, BOOL bAllocNow)
{
    if (m_nCount != 0)
        return;
    if (hashSize == 0)
        hashSize = 1;
    CAssoc** table = bAllocNow ? NewTable(hashSize) : NULL;
    std::free(m_pHashTable);
    m_pHashTable = table;
    m_nHashTableSize = hashSize;
}

class CMapStringToPtr : public CMap<CString, LPCSTR, void*, void*> {
public:
    using CMap<CString, LPCSTR, void*, void*>::CMap;
};

class CMapStringToString : public CMap<CString, LPCSTR, CString, LPCSTR> {
public:
    using CMap<CString, LPCSTR, CString, LPCSTR>::CMap;
};

class CMapPtrToPtr : public CMap<void*, void*, void*, void*> {
public:
    using CMap<void*, void*, void*, void*>::CMap;
};

class CMapWordToPtr : public CMap<WORD, WORD, void*, void*> {
public:
    using CMap<WORD, WORD, void*, void*>::CMap;
};
