// options/ControlTooltips.cpp
#include "options/ControlTooltips.h"
#include "foundation/LanguageManager.h"

namespace {

void AddTool(HWND tips, HWND dialog, HWND control)
{
    TOOLINFOA tool = {};
    tool.cbSize = TTTOOLINFOA_V1_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = dialog;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = LPSTR_TEXTCALLBACKA;
    ::SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
}

} // namespace

HWND AddControlTooltips(HWND dialog, const int* ids, size_t count)
{
    HWND tips = ::CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, NULL, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, NULL, ::GetModuleHandleA(NULL),
                                  NULL);
    if (!tips)
        return NULL;
    if (ids) {
        for (size_t i = 0; i < count; ++i)
            if (HWND control = ::GetDlgItem(dialog, ids[i]))
                AddTool(tips, dialog, control);
    } else {
        for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
            AddTool(tips, dialog, child);
    }
    return tips;
}

bool ControlTooltipText(NMHDR* header, char* buffer, int size)
{
    NMTTDISPINFOA* info = reinterpret_cast<NMTTDISPINFOA*>(header);
    UINT_PTR id = header->idFrom;
    if (info->uFlags & TTF_IDISHWND)
        id = static_cast<UINT_PTR>(::GetDlgCtrlID(reinterpret_cast<HWND>(header->idFrom)));
    if (id == 0 || id > 0xFFFF || size <= 0)
        return false;
    const char* text = g_languageManager.languageFileInUse ? g_languageManager.GetTooltipText(static_cast<int>(id)) : "";
    if (text && *text)
        lstrcpynA(buffer, text, size);
    else if (!::LoadStringA(::GetModuleHandleA(NULL), static_cast<UINT>(id), buffer, size))
        return false;
    info->lpszText = buffer;
    return true;
}
