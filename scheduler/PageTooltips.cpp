// scheduler/PageTooltips.cpp
#include "scheduler/PageTooltips.h"
#include "foundation/LanguageManager.h"
#include <commctrl.h>

PageTooltips::~PageTooltips()
{
    if (m_tip && IsWindow(m_tip))
        DestroyWindow(m_tip);
}

void PageTooltips::Create(HWND page)
{
    if (m_tip || !page)
        return;
    m_tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, NULL, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, page, NULL, NULL, NULL);
    if (!m_tip)
        return;
    SendMessageA(m_tip, TTM_SETMAXTIPWIDTH, 0, 300);
    for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        TTTOOLINFOA tool = {};
        tool.cbSize = sizeof(tool);
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = page;
        tool.uId = reinterpret_cast<UINT_PTR>(child);
        tool.lpszText = LPSTR_TEXTCALLBACKA;
        SendMessageA(m_tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

const char* PageTooltips::TextOf(int controlId, char* buffer, int size)
{
    buffer[0] = '\0';
    if (controlId <= 0)
        return buffer;
    if (g_languageManager.languageFileInUse) {
        const char* text = g_languageManager.GetTooltipText(controlId);
        if (text && *text) {
            lstrcpynA(buffer, text, size);
            return buffer;
        }
    }
    if (LoadStringA(GetModuleHandleA(NULL), static_cast<UINT>(controlId), buffer, size) <= 0)
        buffer[0] = '\0';
    return buffer;
}

bool PageTooltips::OnNotify(LPARAM lParam)
{
    NMTTDISPINFOA* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
    if (!m_tip || !info || info->hdr.hwndFrom != m_tip || info->hdr.code != TTN_GETDISPINFOA)
        return false;
    int id = (info->uFlags & TTF_IDISHWND) ? GetDlgCtrlID(reinterpret_cast<HWND>(info->hdr.idFrom))
                                            : static_cast<int>(info->hdr.idFrom);
    info->lpszText = const_cast<char*>(TextOf(id, m_text, sizeof(m_text)));
    info->hinst = NULL;
    return true;
}
