// engine/CookieList.cpp
#include "engine/CookieList.h"
#include "platform/mfc/CException.h"

namespace {

const size_t kInitialPairs = 10;
const size_t kGrowPairs = 5;

} // namespace

CookieList::CookieList()
{
    try {
        m_pairs.reserve(kInitialPairs);
    } catch (...) {
        // An empty list without storage still works: the first add grows it.
    }
}

bool CookieList::HasUnsafeChar(LPCSTR text)
{
    if (!text)
        return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if ((*p < 0x20 && *p != '\t') || *p == 0x7F)
            return true;
    }
    return false;
}

void CookieList::Append(LPCSTR name, LPCSTR value)
{
    Pair pair;
    pair.name = name;
    pair.value = value;
    if (m_pairs.size() == m_pairs.capacity())
        m_pairs.reserve(m_pairs.capacity() + kGrowPairs);
    m_pairs.push_back(std::move(pair));
}

void CookieList::Add(LPCSTR name, LPCSTR value)
{
    if (HasUnsafeChar(name) || HasUnsafeChar(value))
        return;
    try {
        Append(name, value);
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
}

void CookieList::Set(LPCSTR name, LPCSTR value)
{
    if (HasUnsafeChar(name) || HasUnsafeChar(value))
        return;
    try {
        CString key(name);
        CString newValue(value);
        bool found = false;
        for (Pair& pair : m_pairs) {
            if (pair.name.CompareNoCase(key) == 0) {
                pair.value = newValue;
                found = true;
            }
        }
        if (!found)
            Append(key, newValue);
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
}

void CookieList::SplitInto(LPCSTR text, bool replace)
{
    // An empty text has no pairs: it must not put an empty one before the merged cookies.
    if (!text || !*text)
        return;
    try {
        CString copy(text);
        int start = 0;
        for (;;) {
            int end = copy.Find(';', start);
            CString piece = end < 0 ? copy.Mid(start) : copy.Mid(start, end - start);
            piece.TrimLeft(' ');
            int eq = piece.Find('=');
            CString name = eq < 0 ? piece : piece.Left(eq);
            CString value = eq < 0 ? CString() : piece.Mid(eq + 1);
            if (replace)
                Set(name, value);
            else
                Add(name, value);
            if (end < 0)
                break;
            start = end + 1;
        }
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
}

void CookieList::AddFromText(LPCSTR text)
{
    SplitInto(text, false);
}

void CookieList::MergeFromText(LPCSTR text)
{
    SplitInto(text, true);
}

bool CookieList::Compose(CString& out) const
{
    if (m_pairs.empty())
        return false;
    try {
        CString text;
        for (size_t i = 0; i < m_pairs.size(); ++i) {
            if (i > 0)
                text += "; ";
            text += m_pairs[i].name;
            if (!m_pairs[i].value.IsEmpty()) {
                text += '=';
                text += m_pairs[i].value;
            }
        }
        out += text;
        return true;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return false;
}
