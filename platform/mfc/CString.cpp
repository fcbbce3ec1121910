// platform/mfc/CString.cpp
#include "platform/mfc/CString.h"
#include "platform/mfc/CException.h"
#include "platform/TextHelpers.h"
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
const char kWhiteSpace[] = " \t\n\v\f\r";
const int kWhiteSpaceLength = sizeof(kWhiteSpace) - 1;

int SafeLength(LPCSTR lpsz)
{
    if (!lpsz)
        return 0;
    size_t n = std::strlen(lpsz);
    if (n >= static_cast<size_t>(INT_MAX))
        AfxThrowMemoryException();
    return static_cast<int>(n);
}

bool InSet(char ch, LPCSTR set, int setLength)
{
    return setLength > 0 && std::memchr(set, ch, setLength) != NULL;
}

int Clamp(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

char AsciiUpper(char ch)
{
    return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
}


// Index of the first occurrence of sub[0..subLength) in text[start..length), or -1.
int FindBytes(const char* text, int length, int start, const char* sub, int subLength)
{
    for (int i = start; i + subLength <= length; ++i) {
        if (std::memcmp(text + i, sub, subLength) == 0)
            return i;
    }
    return -1;
}
} // namespace

CString::CString() : m_pchData(NULL), m_nLength(0), m_nAlloc(0) {}

CString::CString(const CString& stringSrc) : CString()
{
    AssignChars(stringSrc.m_pchData, stringSrc.m_nLength);
}

CString::CString(CString&& stringSrc) noexcept
    : m_pchData(stringSrc.m_pchData), m_nLength(stringSrc.m_nLength), m_nAlloc(stringSrc.m_nAlloc)
{
    stringSrc.m_pchData = NULL;
    stringSrc.m_nLength = 0;
    stringSrc.m_nAlloc = 0;
}

CString::CString(LPCSTR lpsz) : CString()
{
    AssignChars(lpsz, SafeLength(lpsz));
}

CString::CString(LPCSTR lpch, int nLength) : CString()
{
    if (lpch && nLength > 0)
        AssignChars(lpch, nLength);
}

CString::CString(char ch, int nRepeat) : CString()
{
    if (nRepeat > 0) {
        Reserve(nRepeat);
        std::memset(m_pchData, ch, nRepeat);
        SetLength(nRepeat);
    }
}

CString::~CString()
{
    std::free(m_pchData);
}

CString& CString::operator=(const CString& stringSrc)
{
    if (this != &stringSrc)
        AssignChars(stringSrc.m_pchData, stringSrc.m_nLength);
    return *this;
}

CString& CString::operator=(CString&& stringSrc) noexcept
{
    if (this != &stringSrc) {
        std::free(m_pchData);
        m_pchData = stringSrc.m_pchData;
        m_nLength = stringSrc.m_nLength;
        m_nAlloc = stringSrc.m_nAlloc;
        stringSrc.m_pchData = NULL;
        stringSrc.m_nLength = 0;
        stringSrc.m_nAlloc = 0;
    }
    return *this;
}

CString& CString::operator=(LPCSTR lpsz)
{
    AssignChars(lpsz, SafeLength(lpsz));
    return *this;
}

CString& CString::operator=(char ch)
{
    AssignChars(&ch, 1);
    return *this;
}

CString& CString::operator+=(const CString& string)
{
    AppendChars(string.m_pchData, string.m_nLength);
    return *this;
}

CString& CString::operator+=(LPCSTR lpsz)
{
    AppendChars(lpsz, SafeLength(lpsz));
    return *this;
}

CString& CString::operator+=(char ch)
{
    AppendChars(&ch, 1);
    return *this;
}

void CString::Empty()
{
    std::free(m_pchData);
    m_pchData = NULL;
    m_nLength = 0;
    m_nAlloc = 0;
}

char CString::GetAt(int nIndex) const
{
    if (nIndex < 0 || nIndex >= m_nLength)
        return 0;
    return m_pchData[nIndex];
}

void CString::SetAt(int nIndex, char ch)
{
    if (nIndex >= 0 && nIndex < m_nLength)
        m_pchData[nIndex] = ch;
}

void CString::Reserve(int nChars)
{
    if (m_pchData && nChars <= m_nAlloc)
        return;
    if (nChars < 0 || nChars >= INT_MAX)
        AfxThrowMemoryException();
    // Growing by half keeps a run of appends linear.
    long long grown = static_cast<long long>(m_nAlloc) + m_nAlloc / 2;
    int newAlloc = nChars;
    if (m_pchData && grown > nChars)
        newAlloc = grown >= INT_MAX ? INT_MAX - 1 : static_cast<int>(grown);
    char* p = static_cast<char*>(std::realloc(m_pchData, static_cast<size_t>(newAlloc) + 1));
    if (!p)
        AfxThrowMemoryException();
    if (!m_pchData)
        p[0] = 0;
    m_pchData = p;
    m_nAlloc = newAlloc;
}

void CString::SetLength(int nLength)
{
    m_nLength = nLength;
    if (m_pchData)
        m_pchData[nLength] = 0;
}

void CString::AssignChars(LPCSTR lpch, int nLength)
{
    if (!lpch || nLength <= 0) {
        SetLength(0);
        return;
    }
    if (m_pchData && lpch >= m_pchData && lpch <= m_pchData + m_nLength) {
        // A piece of our own text: it fits where it is.
        std::memmove(m_pchData, lpch, nLength);
        SetLength(nLength);
        return;
    }
    Reserve(nLength);
    std::memcpy(m_pchData, lpch, nLength);
    SetLength(nLength);
}

void CString::AppendChars(LPCSTR lpch, int nLength)
{
    if (!lpch || nLength <= 0)
        return;
    if (nLength > INT_MAX - 1 - m_nLength)
        AfxThrowMemoryException();
    bool own = m_pchData && lpch >= m_pchData && lpch <= m_pchData + m_nLength;
    ptrdiff_t offset = own ? lpch - m_pchData : 0;
    Reserve(m_nLength + nLength);
    if (own)
        lpch = m_pchData + offset;
    std::memmove(m_pchData + m_nLength, lpch, nLength);
    SetLength(m_nLength + nLength);
}

// Replaces nRemove chars at nIndex with lpch[0..nInsert); the caller has clamped the range.
void CString::ReplaceRange(int nIndex, int nRemove, LPCSTR lpch, int nInsert)
{
    if (nInsert > 0 && m_pchData && lpch >= m_pchData && lpch <= m_pchData + m_nAlloc) {
        CString copy(lpch, nInsert);
        ReplaceRange(nIndex, nRemove, copy.m_pchData, nInsert);
        return;
    }
    if (nInsert - nRemove > INT_MAX - 1 - m_nLength)
        AfxThrowMemoryException();
    int newLength = m_nLength - nRemove + nInsert;
    if (newLength == 0) {
        SetLength(0);
        return;
    }
    Reserve(newLength);
    std::memmove(m_pchData + nIndex + nInsert, m_pchData + nIndex + nRemove, m_nLength - nIndex - nRemove);
    if (nInsert > 0)
        std::memcpy(m_pchData + nIndex, lpch, nInsert);
    SetLength(newLength);
}

CString CString::Left(int nCount) const
{
    return CString(m_pchData, Clamp(nCount, 0, m_nLength));
}

CString CString::Mid(int nFirst) const
{
    return Mid(nFirst, m_nLength);
}

CString CString::Mid(int nFirst, int nCount) const
{
    nFirst = Clamp(nFirst, 0, m_nLength);
    nCount = Clamp(nCount, 0, m_nLength - nFirst);
    return CString(m_pchData + nFirst, nCount);
}

CString CString::Right(int nCount) const
{
    nCount = Clamp(nCount, 0, m_nLength);
    return CString(m_pchData + m_nLength - nCount, nCount);
}

CString CString::SpanIncluding(LPCSTR lpszCharSet) const
{
    int setLength = SafeLength(lpszCharSet);
    int n = 0;
    while (n < m_nLength && InSet(m_pchData[n], lpszCharSet, setLength))
        ++n;
    return Left(n);
}

CString CString::SpanExcluding(LPCSTR lpszCharSet) const
{
    int setLength = SafeLength(lpszCharSet);
    int n = 0;
    while (n < m_nLength && !InSet(m_pchData[n], lpszCharSet, setLength))
        ++n;
    return Left(n);
}

int CString::Find(char ch, int nStart) const
{
    if (nStart < 0 || nStart >= m_nLength)
        return -1;
    const void* p = std::memchr(m_pchData + nStart, ch, m_nLength - nStart);
    return p ? static_cast<int>(static_cast<const char*>(p) - m_pchData) : -1;
}

int CString::Find(LPCSTR lpszSub, int nStart) const
{
    if (!lpszSub || nStart < 0 || nStart > m_nLength)
        return -1;
    return FindBytes(GetString(), m_nLength, nStart, lpszSub, SafeLength(lpszSub));
}

int CString::ReverseFind(char ch) const
{
    for (int i = m_nLength - 1; i >= 0; --i) {
        if (m_pchData[i] == ch)
            return i;
    }
    return -1;
}

int CString::FindOneOf(LPCSTR lpszCharSet) const
{
    int setLength = SafeLength(lpszCharSet);
    for (int i = 0; i < m_nLength; ++i) {
        if (InSet(m_pchData[i], lpszCharSet, setLength))
            return i;
    }
    return -1;
}

int CString::Compare(LPCSTR lpsz) const
{
    return std::strcmp(GetString(), lpsz ? lpsz : "");
}

int CString::CompareNoCase(LPCSTR lpsz) const
{
    return ::CompareNoCase(GetString(), lpsz);
}

CString& CString::MakeUpper()
{
    for (int i = 0; i < m_nLength; ++i)
        m_pchData[i] = AsciiUpper(m_pchData[i]);
    return *this;
}

CString& CString::MakeLower()
{
    for (int i = 0; i < m_nLength; ++i)
        m_pchData[i] = FoldAscii(m_pchData[i]);
    return *this;
}

CString& CString::MakeReverse()
{
    for (int i = 0, j = m_nLength - 1; i < j; ++i, --j) {
        char c = m_pchData[i];
        m_pchData[i] = m_pchData[j];
        m_pchData[j] = c;
    }
    return *this;
}

int CString::Replace(char chOld, char chNew)
{
    int count = 0;
    for (int i = 0; i < m_nLength; ++i) {
        if (m_pchData[i] == chOld) {
            m_pchData[i] = chNew;
            ++count;
        }
    }
    return count;
}

int CString::Replace(LPCSTR lpszOld, LPCSTR lpszNew)
{
    int oldLength = SafeLength(lpszOld);
    if (oldLength == 0 || m_nLength == 0)
        return 0;
    int newLength = SafeLength(lpszNew);
    CString result;
    int count = 0;
    int done = 0;
    for (int hit = FindBytes(m_pchData, m_nLength, 0, lpszOld, oldLength); hit >= 0;
         hit = FindBytes(m_pchData, m_nLength, done, lpszOld, oldLength)) {
        result.AppendChars(m_pchData + done, hit - done);
        result.AppendChars(lpszNew, newLength);
        done = hit + oldLength;
        ++count;
    }
    if (count > 0) {
        result.AppendChars(m_pchData + done, m_nLength - done);
        *this = static_cast<CString&&>(result);
    }
    return count;
}

int CString::Remove(char chRemove)
{
    int kept = 0;
    for (int i = 0; i < m_nLength; ++i) {
        if (m_pchData[i] != chRemove)
            m_pchData[kept++] = m_pchData[i];
    }
    int removed = m_nLength - kept;
    if (removed > 0)
        SetLength(kept);
    return removed;
}

int CString::Insert(int nIndex, char ch)
{
    ReplaceRange(Clamp(nIndex, 0, m_nLength), 0, &ch, 1);
    return m_nLength;
}

int CString::Insert(int nIndex, LPCSTR psz)
{
    int n = SafeLength(psz);
    if (n > 0)
        ReplaceRange(Clamp(nIndex, 0, m_nLength), 0, psz, n);
    return m_nLength;
}

int CString::Delete(int nIndex, int nCount)
{
    nIndex = Clamp(nIndex, 0, m_nLength);
    nCount = Clamp(nCount, 0, m_nLength - nIndex);
    if (nCount > 0)
        ReplaceRange(nIndex, nCount, NULL, 0);
    return m_nLength;
}

void CString::TrimLeftSet(LPCSTR set, int setLength)
{
    int n = 0;
    while (n < m_nLength && InSet(m_pchData[n], set, setLength))
        ++n;
    if (n > 0)
        ReplaceRange(0, n, NULL, 0);
}

void CString::TrimRightSet(LPCSTR set, int setLength)
{
    int n = m_nLength;
    while (n > 0 && InSet(m_pchData[n - 1], set, setLength))
        --n;
    if (n < m_nLength)
        SetLength(n);
}

CString& CString::Trim()
{
    TrimRightSet(kWhiteSpace, kWhiteSpaceLength);
    TrimLeftSet(kWhiteSpace, kWhiteSpaceLength);
    return *this;
}

CString& CString::Trim(char chTarget)
{
    TrimRightSet(&chTarget, 1);
    TrimLeftSet(&chTarget, 1);
    return *this;
}

CString& CString::Trim(LPCSTR pszTargets)
{
    int n = SafeLength(pszTargets);
    TrimRightSet(pszTargets, n);
    TrimLeftSet(pszTargets, n);
    return *this;
}

CString& CString::TrimLeft()
{
    TrimLeftSet(kWhiteSpace, kWhiteSpaceLength);
    return *this;
}

CString& CString::TrimLeft(char chTarget)
{
    TrimLeftSet(&chTarget, 1);
    return *this;
}

CString& CString::TrimLeft(LPCSTR pszTargets)
{
    TrimLeftSet(pszTargets, SafeLength(pszTargets));
    return *this;
}

CString& CString::TrimRight()
{
    TrimRightSet(kWhiteSpace, kWhiteSpaceLength);
    return *this;
}

CString& CString::TrimRight(char chTarget)
{
    TrimRightSet(&chTarget, 1);
    return *this;
}

CString& CString::TrimRight(LPCSTR pszTargets)
{
    TrimRightSet(pszTargets, SafeLength(pszTargets));
    return *this;
}

LPSTR CString::GetBuffer(int nMinBufLength)
{
    Reserve(nMinBufLength > m_nLength ? nMinBufLength : m_nLength);
    return m_pchData;
}

LPSTR CString::GetBufferSetLength(int nNewLength)
{
    if (nNewLength < 0)
        nNewLength = 0;
    Reserve(nNewLength);
    SetLength(nNewLength);
    return m_pchData;
}

void CString::ReleaseBuffer(int nNewLength)
{
    if (!m_pchData)
        return;
    if (nNewLength < 0) {
        // A caller that wrote no null must not make us read past the buffer.
        const void* end = std::memchr(m_pchData, 0, static_cast<size_t>(m_nAlloc) + 1);
        nNewLength = end ? static_cast<int>(static_cast<const char*>(end) - m_pchData) : m_nAlloc;
    }
    SetLength(Clamp(nNewLength, 0, m_nAlloc));
}

void CString::Format(LPCSTR lpszFormat, ...)
{
    va_list args;
    va_start(args, lpszFormat);
    FormatV(lpszFormat, args);
    va_end(args);
}

void CString::FormatV(LPCSTR lpszFormat, va_list args)
{
    CString piece;
    if (FormatPiece(piece, lpszFormat, args))
        *this = static_cast<CString&&>(piece);
}

void CString::AppendFormat(LPCSTR lpszFormat, ...)
{
    va_list args;
    va_start(args, lpszFormat);
    AppendFormatV(lpszFormat, args);
    va_end(args);
}

void CString::AppendFormatV(LPCSTR lpszFormat, va_list args)
{
    // A separate buffer, because an argument may point into our own text.
    CString piece;
    if (FormatPiece(piece, lpszFormat, args))
        AppendChars(piece.m_pchData, piece.m_nLength);
}

bool CString::FormatPiece(CString& piece, LPCSTR lpszFormat, va_list args)
{
    if (!lpszFormat)
        return false;
    // The msvcrt functions, called by name, so that %I64d works whatever stdio mode the build picks.
    va_list measure;
    va_copy(measure, args);
    int n = _vscprintf(lpszFormat, measure);
    va_end(measure);
    if (n < 0)
        return false;
    if (n >= INT_MAX - 1)
        AfxThrowMemoryException();
    if (n > 0) {
        piece.Reserve(n);
        _vsnprintf(piece.m_pchData, static_cast<size_t>(n) + 1, lpszFormat, args);
        piece.SetLength(n);
    }
    return true;
}

BOOL CString::LoadString(UINT nID)
{
    HINSTANCE module = GetModuleHandleA(NULL);
    // A zero buffer size hands out the read-only resource text itself and its length.
    const wchar_t* text = NULL;
    int wideLength = LoadStringW(module, nID, reinterpret_cast<LPWSTR>(&text), 0);
    if (wideLength <= 0 || !text)
        return FALSE;
    int n = WideCharToMultiByte(CP_ACP, 0, text, wideLength, NULL, 0, NULL, NULL);
    if (n <= 0)
        return FALSE;
    CString result;
    result.Reserve(n);
    n = WideCharToMultiByte(CP_ACP, 0, text, wideLength, result.m_pchData, n, NULL, NULL);
    if (n <= 0)
        return FALSE;
    result.SetLength(n);
    *this = static_cast<CString&&>(result);
    return TRUE;
}

CString operator+(const CString& string1, const CString& string2)
{
    CString s(string1);
    s += string2;
    return s;
}

CString operator+(const CString& string, LPCSTR lpsz)
{
    CString s(string);
    s += lpsz;
    return s;
}

CString operator+(LPCSTR lpsz, const CString& string)
{
    CString s(lpsz);
    s += string;
    return s;
}

CString operator+(const CString& string, char ch)
{
    CString s(string);
    s += ch;
    return s;
}

CString operator+(char ch, const CString& string)
{
    CString s(ch);
    s += string;
    return s;
}
