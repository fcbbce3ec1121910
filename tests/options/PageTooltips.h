// tests/options/PageTooltips.h
#pragma once
// What an options page's tool tips are: how many tools against its controls, and the text the
// page hands out for a control, asked as the tip window asks when it shows.
#include <windows.h>
#include <commctrl.h>
#include "foundation/LanguageManager.h"
#include <initializer_list>
#include <string>

namespace orxtest {

struct TipsSeen {
    int tools = -1;
    int controls = 0;
    std::string text;
    bool answered = false;
};

struct Search {
    HWND page;
    HWND found;
};

inline BOOL CALLBACK FindTips(HWND window, LPARAM data)
{
    Search* s = reinterpret_cast<Search*>(data);
    char name[64] = "";
    GetClassNameA(window, name, sizeof(name));
    if (lstrcmpiA(name, TOOLTIPS_CLASSA) != 0)
        return TRUE;
    // The tip window of the page is the one whose tools report to the page.
    TOOLINFOA tool = {};
    tool.cbSize = TTTOOLINFOA_V1_SIZE;
    if (SendMessageA(window, TTM_ENUMTOOLSA, 0, reinterpret_cast<LPARAM>(&tool)) && tool.hwnd == s->page) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

inline HWND TipsOf(HWND page)
{
    Search search = {page, NULL};
    EnumThreadWindows(GetWindowThreadProcessId(page, NULL), &FindTips, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline TipsSeen LookAtTips(HWND page, int control)
{
    TipsSeen seen;
    for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        ++seen.controls;
    HWND tips = TipsOf(page);
    if (tips)
        seen.tools = static_cast<int>(SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0));
    // From the tip window, as the page takes notifications only from its own thread's windows.
    NMTTDISPINFOA info = {};
    info.hdr.hwndFrom = tips;
    info.hdr.idFrom = reinterpret_cast<UINT_PTR>(GetDlgItem(page, control));
    info.hdr.code = TTN_NEEDTEXTA;
    info.uFlags = TTF_IDISHWND;
    SendMessageA(page, WM_NOTIFY, static_cast<WPARAM>(control), reinterpret_cast<LPARAM>(&info));
    seen.answered = info.lpszText != NULL;
    if (info.lpszText)
        seen.text = info.lpszText;
    return seen;
}

// A language file's tool tip for each id, in place while the object lives.
class LanguageTips {
public:
    LanguageTips(std::initializer_list<int> ids)
    {
        m_inUse = g_languageManager.languageFileInUse;
        m_tips.Copy(g_languageManager.tooltipTable);
        g_languageManager.tooltipTable.RemoveAll();
        for (int id : ids) {
            LangTableEntry entry;
            entry.id = id;
            entry.text = Text(id).c_str();
            g_languageManager.tooltipTable.Add(entry);
        }
    }
    ~LanguageTips()
    {
        g_languageManager.languageFileInUse = m_inUse;
        g_languageManager.tooltipTable.Copy(m_tips);
    }
    static std::string Text(int id) { return "Tipp " + std::to_string(id); }

private:
    BOOL m_inUse = FALSE;
    CArray<LangTableEntry> m_tips;
};

} // namespace orxtest
