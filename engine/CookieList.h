// engine/CookieList.h
#pragma once
#include "platform/mfc/CString.h"
#include <vector>

// The (name, value) pairs of a Cookie header value, in order: "a=1; b; c=3".
// A null text is taken as an empty one; an empty cookie text has no pairs.  A failed operation (out of memory) changes nothing.
class CookieList {
public:
    struct Pair {
        CString name;
        CString value;
    };

    CookieList();

    void Add(LPCSTR name, LPCSTR value);
    // Replaces the value of every pair of that name (ASCII case ignored), or appends the pair.
    void Set(LPCSTR name, LPCSTR value);
    void AddFromText(LPCSTR text);
    void MergeFromText(LPCSTR text);
    // False when empty; else appends the pairs joined by "; " to out.
    bool Compose(CString& out) const;

    int Count() const { return static_cast<int>(m_pairs.size()); }
    int Capacity() const { return static_cast<int>(m_pairs.capacity()); }
    const Pair& At(int index) const { return m_pairs[index]; }

    // A name or value that could break out of the header it goes into: CR, LF, NUL and the other
    // control characters but tab.  Pairs carrying one are never stored.
    static bool HasUnsafeChar(LPCSTR text);

private:
    void Append(LPCSTR name, LPCSTR value);
    void SplitInto(LPCSTR text, bool replace);

    std::vector<Pair> m_pairs;
};
