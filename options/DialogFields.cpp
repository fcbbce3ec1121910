// options/DialogFields.cpp
#include "options/DialogFields.h"
#include <commctrl.h>
#include "foundation/LanguageManager.h"
#include "urlmodel/UrlReencode.h"
#include <vector>

HWND ReplaceWithUnicodeEdit(HWND dialog, int ansiId, int newId)
{
    HWND ansi = ::GetDlgItem(dialog, ansiId);
    if (!ansi)
        return NULL;
    RECT place = {};
    ::GetWindowRect(ansi, &place);
    ::MapWindowPoints(NULL, dialog, reinterpret_cast<POINT*>(&place), 2);
    ::ShowWindow(ansi, SW_HIDE);
    HWND wide = NULL;
    OSVERSIONINFOA version = {sizeof(version)};
    if (::GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT)
        wide = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                                 place.left, place.top, place.right - place.left, place.bottom - place.top, dialog,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(newId)), ::GetModuleHandleA(NULL), NULL);
    if (wide)
        ::SetWindowPos(wide, ansi, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    else
        ::ShowWindow(ansi, SW_SHOW);
    return wide;
}

std::wstring ReadFieldText(HWND unicodeEdit, HWND dialog, int ansiId, int maxChars)
{
    if (maxChars <= 0)
        return std::wstring();
    if (unicodeEdit) {
        std::vector<wchar_t> text(static_cast<size_t>(maxChars) + 1, L'\0');
        ::GetWindowTextW(unicodeEdit, text.data(), maxChars + 1);
        return text.data();
    }
    std::vector<char> narrow(static_cast<size_t>(maxChars) * 2 + 1, '\0');
    ::GetDlgItemTextA(dialog, ansiId, narrow.data(), static_cast<int>(narrow.size()));
    std::vector<wchar_t> wide(narrow.size(), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, narrow.data(), -1, wide.data(), static_cast<int>(wide.size()));
    wide[static_cast<size_t>(maxChars)] = 0;
    return wide.data();
}

CString NarrowAddress(const std::wstring& text)
{
    std::vector<char> buffer(2000, '\0');
    WideUrlToAnsi(text.c_str(), buffer.data(), static_cast<int>(buffer.size()));
    return CString(buffer.data());
}

void FillComboBox(HWND list, const char* const* items, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[i]));
}

void SelectComboText(HWND list, const char* text)
{
    LRESULT at = ::SendMessageA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    ::SendMessageA(list, CB_SETCURSEL, at == CB_ERR ? 0 : at, 0);
}

CString ComboText(HWND list)
{
    LRESULT at = ::SendMessageA(list, CB_GETCURSEL, 0, 0);
    char text[32] = "";
    if (at != CB_ERR && ::SendMessageA(list, CB_GETLBTEXTLEN, at, 0) < static_cast<LRESULT>(sizeof(text)))
        ::SendMessageA(list, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text));
    return CString(text);
}

CString LanguageTextOr(int id, const char* english)
{
    CString text;
    if (g_languageManager.languageFileInUse && g_languageManager.LookupControlText(id, text) && !text.IsEmpty())
        return text;
    return CString(english);
}

int ListRowOfData(HWND list, LPARAM data)
{
    LVFINDINFOA find = {};
    find.flags = LVFI_PARAM;
    find.lParam = data;
    return static_cast<int>(::SendMessageA(list, LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
}

LPARAM ListMarkedData(HWND list)
{
    const int mark = static_cast<int>(::SendMessageA(list, LVM_GETSELECTIONMARK, 0, 0));
    if (mark < 0 || mark >= static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)))
        return 0;
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = mark;
    return ::SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)) ? item.lParam : 0;
}
