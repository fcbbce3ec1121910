// tests/urlmodel/FakeMimeSniffer.cpp
#include "tests/urlmodel/FakeMimeSniffer.h"
#include "urlmodel/ContentSniffing.h"
#include <objbase.h>
#include <cstring>
#include <cwchar>

namespace {

const wchar_t* g_answer = NULL;
bool g_removed = false;
int g_calls = 0;

HRESULT WINAPI FakeSniffer(LPBC, LPCWSTR, LPVOID, DWORD, LPCWSTR, DWORD, LPWSTR* out, DWORD)
{
    ++g_calls;
    if (!g_answer)
        return E_FAIL;
    size_t bytes = (std::wcslen(g_answer) + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    std::memcpy(*out, g_answer, bytes);
    return S_OK;
}

} // namespace

FindMimeFromDataFunction GetMimeSniffer()
{
    return g_removed ? NULL : FakeSniffer;
}

namespace orxtest {

void ScriptMimeSniffer(const wchar_t* answer)
{
    g_answer = answer;
    g_calls = 0;
}

void RemoveMimeSniffer(bool removed)
{
    g_removed = removed;
}

int MimeSnifferCalls()
{
    return g_calls;
}

} // namespace orxtest
