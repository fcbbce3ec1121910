// tests/support/ScopedBstr.h
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <string>

namespace orxtest {

// A BSTR that frees itself; the narrow text is taken as ASCII.
class ScopedBstr {
public:
    explicit ScopedBstr(const std::string& text)
    {
        std::wstring w(text.begin(), text.end());
        m_b = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
    }
    ScopedBstr(const wchar_t* text, UINT length) : m_b(SysAllocStringLen(text, length)) {}
    ~ScopedBstr() { SysFreeString(m_b); }
    ScopedBstr(const ScopedBstr&) = delete;
    ScopedBstr& operator=(const ScopedBstr&) = delete;
    operator BSTR() const { return m_b; }

private:
    BSTR m_b;
};

} // namespace orxtest
