// options/ButtonPreview.cpp
#include "options/ButtonPreview.h"
#include "foundation/AppGlobals.h"
#include "foundation/WideString.h"
#include <string>

namespace {

// The call the add-ons make: parent, place and parent's client rectangle by value, 0, two texts,
// seven zeros, the wide text "test mode", fourteen zeros.
typedef void(__cdecl* CreateOrxButtonFn)(HWND, RECT, RECT, int, const wchar_t*, const wchar_t*, int, int, int, int,
                                         int, int, int, const wchar_t*, int, int, int, int, int, int, int, int, int,
                                         int, int, int, int, int);

CreateOrxButtonFn g_create = NULL;

CreateOrxButtonFn Library()
{
    if (g_create)
        return g_create;
    if (!g_programFolderKnown || g_programFolderW.IsEmpty())
        return NULL;
    // Our own module, by absolute path only.
    std::wstring path = g_programFolderW.GetText();
    if (path.back() != L'\\')
        path += L'\\';
    path += L"orxbrbtn.dll";
    HMODULE module = ::LoadLibraryExW(path.c_str(), NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return NULL;
    g_create = reinterpret_cast<CreateOrxButtonFn>(::GetProcAddress(module, "CreateOrxButton"));
    if (!g_create)
        ::FreeLibrary(module);
    return g_create;
}

} // namespace

void ShowButtonPreview(HWND page, int placeId, const wchar_t* firstText, const wchar_t* secondText)
{
    HWND place = ::GetDlgItem(page, placeId);
    RECT where = {}, client = {};
    ::GetWindowRect(place, &where);
    ::MapWindowPoints(NULL, page, reinterpret_cast<POINT*>(&where), 2);
    ::GetClientRect(page, &client);
    ::ShowWindow(place, SW_HIDE);
    CreateOrxButtonFn create = Library();
    if (!create)
        return;
    try {
        create(page, where, client, 0, firstText, secondText, 0, 0, 0, 0, 0, 0, 0, L"test mode", 0, 0, 0, 0, 0, 0, 0, 0,
               0, 0, 0, 0, 0, 0);
    } catch (...) {
    }
}
