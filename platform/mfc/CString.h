// platform/mfc/CString.h
#pragma once
#include "platform/mfc/AfxCore.h"
#include <cstdarg>

// Narrow text value.  Each object owns its buffer alone (no sharing); an empty string may hold no
// buffer, yet its LPCSTR is always a valid "".  Positions and counts out of range are clamped;
// a failed allocation throws CMemoryException*.
// Pass (LPCSTR)s, never a CString object, as a variadic argument of Format.
class CString {
public:
    CString();
    CString(const CString& stringSrc);
    CString(CString&& stringSrc) noexcept;
    CString(LPCSTR lpsz);  // NULL gives the empty string
    CString(LPCSTR lpch, int nLength);
    CString(char ch, int nRepeat = 1);
    ~CString();

    CString& operator=(const CString& stringSrc);
    CString& operator=(CString&& stringSrc) noexcept;
    CString& operator=(LPCSTR lpsz);
    CString& operator=(char ch);

    CString& operator+=(const CString& string);
    CString& operator+=(LPCSTR lpsz);
    CString& operator+=(char ch);

    int GetLength() const { return m_nLength; }
    BOOL IsEmpty() const { return m_nLength == 0; }
    void Empty();
    operator LPCSTR() const { return GetString(); }
    LPCSTR GetString() const { return m_pchData ? m_pchData : ""; }

    // Index GetLength() reads the terminating null; other indexes out of range read 0.
    char GetAt(int nIndex) const;
    char operator[](int nIndex) const { return GetAt(nIndex); }
    void SetAt(int nIndex, char ch);  // ignored out of range

    CString Left(int nCount) const;
    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;
    CString Right(int nCount) const;
    CString SpanIncluding(LPCSTR lpszCharSet) const;
    CString SpanExcluding(LPCSTR lpszCharSet) const;

    // Index of the first match at or after nStart, or -1 (also for nStart out of range).
    int Find(char ch, int nStart = 0) const;
    int Find(LPCSTR lpszSub, int nStart = 0) const;
    int ReverseFind(char ch) const;
    int FindOneOf(LPCSTR lpszCharSet) const;

    // strcmp order; CompareNoCase folds ASCII letters only.
    int Compare(LPCSTR lpsz) const;
    int CompareNoCase(LPCSTR lpsz) const;

    // Case changes touch ASCII letters only, whatever the code page.
    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();

    // Left-to-right, matches do not overlap; returns the number replaced or removed.
    int Replace(char chOld, char chNew);
    int Replace(LPCSTR lpszOld, LPCSTR lpszNew);
    int Remove(char chRemove);
    // nIndex is clamped into 0..GetLength(); both return the new length.
    int Insert(int nIndex, char ch);
    int Insert(int nIndex, LPCSTR psz);
    int Delete(int nIndex, int nCount = 1);

    // Without an argument these trim the C locale's white space.
    CString& Trim();
    CString& Trim(char chTarget);
    CString& Trim(LPCSTR pszTargets);
    CString& TrimLeft();
    CString& TrimLeft(char chTarget);
    CString& TrimLeft(LPCSTR pszTargets);
    CString& TrimRight();
    CString& TrimRight(char chTarget);
    CString& TrimRight(LPCSTR pszTargets);

    // The buffer has room for nMinBufLength chars (at least the current text) plus a null and
    // stays valid until ReleaseBuffer or any other change.  ReleaseBuffer(-1) takes the length
    // up to the first null.
    LPSTR GetBuffer(int nMinBufLength);
    LPSTR GetBuffer() { return GetBuffer(0); }
    LPSTR GetBufferSetLength(int nNewLength);
    void ReleaseBuffer(int nNewLength = -1);

    // printf conversions of the C runtime (msvcrt), including %I64d.  A null or broken format
    // leaves the text as it was.
    void Format(LPCSTR lpszFormat, ...);
    void FormatV(LPCSTR lpszFormat, va_list args);
    void AppendFormat(LPCSTR lpszFormat, ...);
    void AppendFormatV(LPCSTR lpszFormat, va_list args);

    // Reads string nID of the running program's own string table; FALSE, text unchanged,
    // when there is none.
    BOOL LoadString(UINT nID);

private:
    void Reserve(int nChars);
    void SetLength(int nLength);
    void AssignChars(LPCSTR lpch, int nLength);
    void AppendChars(LPCSTR lpch, int nLength);
    void ReplaceRange(int nIndex, int nRemove, LPCSTR lpch, int nInsert);
    void TrimLeftSet(LPCSTR set, int setLength);
    void TrimRightSet(LPCSTR set, int setLength);
    static bool FormatPiece(CString& piece, LPCSTR lpszFormat, va_list args);

    char* m_pchData;  // null or m_nAlloc + 1 chars
    int m_nLength;
    int m_nAlloc;
};

CString operator+(const CString& string1, const CString& string2);
CString operator+(const CString& string, LPCSTR lpsz);
CString operator+(LPCSTR lpsz, const CString& string);
CString operator+(const CString& string, char ch);
CString operator+(char ch, const CString& string);

inline bool operator==(const CString& s1, const CString& s2) { return s1.Compare(s2) == 0; }
inline bool operator==(const CString& s1, LPCSTR s2) { return s1.Compare(s2) == 0; }
inline bool operator==(LPCSTR s1, const CString& s2) { return s2.Compare(s1) == 0; }
inline bool operator!=(const CString& s1, const CString& s2) { return s1.Compare(s2) != 0; }
inline bool operator!=(const CString& s1, LPCSTR s2) { return s1.Compare(s2) != 0; }
inline bool operator!=(LPCSTR s1, const CString& s2) { return s2.Compare(s1) != 0; }
inline bool operator<(const CString& s1, const CString& s2) { return s1.Compare(s2) < 0; }
inline bool operator<(const CString& s1, LPCSTR s2) { return s1.Compare(s2) < 0; }
inline bool operator<(LPCSTR s1, const CString& s2) { return s2.Compare(s1) > 0; }
inline bool operator>(const CString& s1, const CString& s2) { return s1.Compare(s2) > 0; }
inline bool operator>(const CString& s1, LPCSTR s2) { return s1.Compare(s2) > 0; }
inline bool operator>(LPCSTR s1, const CString& s2) { return s2.Compare(s1) < 0; }
inline bool operator<=(const CString& s1, const CString& s2) { return s1.Compare(s2) <= 0; }
inline bool operator<=(const CString& s1, LPCSTR s2) { return s1.Compare(s2) <= 0; }
inline bool operator<=(LPCSTR s1, const CString& s2) { return s2.Compare(s1) >= 0; }
inline bool operator>=(const CString& s1, const CString& s2) { return s1.Compare(s2) >= 0; }
inline bool operator>=(const CString& s1, LPCSTR s2) { return s1.Compare(s2) >= 0; }
inline bool operator>=(LPCSTR s1, const CString& s2) { return s2.Compare(s1) <= 0; }
