// foundation/WideString.h
#pragma once
#include <windows.h>

// UTF-16 text value.  GetText never returns null: an empty string hands out its inline empty text,
// so the result can go straight to wide system calls.  The buffer is sized exactly and owned alone.
class WideString {
public:
    WideString();
    WideString(const wchar_t* text);
    WideString(const char* text);
    WideString(const WideString& other);
    WideString& operator=(const WideString& other);
    ~WideString();

    void Empty();
    WideString& Assign(const wchar_t* text);
    WideString& AssignMultiByte(const char* text, UINT codePage);
    WideString& Append(const wchar_t* text);
    // The format holds literal text and up to three "%s"; each takes one wide argument in order.
    // A null format or argument, or a result that does not fit, leaves the text unchanged.
    WideString& Format(const char* format, const wchar_t* a1);
    WideString& Format(const char* format, const wchar_t* a1, const wchar_t* a2);
    WideString& Format(const char* format, const wchar_t* a1, const wchar_t* a2, const wchar_t* a3);
    void ReplaceAll(const wchar_t* find, const wchar_t* replacement);
    void ReplaceChar(wchar_t find, wchar_t replacement);

    const wchar_t* GetText() const { return m_buffer ? m_buffer : &m_inlineEmpty; }
    int GetLength() const { return m_length; }
    bool IsEmpty() const { return m_length == 0; }

private:
    WideString& FormatArgs(const char* format, int count, const wchar_t* const* args);
    bool OwnsPointer(const wchar_t* p) const;

    wchar_t* m_buffer;
    wchar_t m_inlineEmpty;
    int m_length;
};
