// foundation/LanguageManagerLocalize.cpp
// The language's texts applied to dialogs, menus and tooltips, and the languages submenu.
#include "foundation/LanguageManager.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CWnd.h"

namespace {

// First entry wins: a language file may repeat an id, the earlier line counts.
const LangTableEntry* FindEntry(const CArray<LangTableEntry>& table, int id)
{
    for (INT_PTR i = 0; i < table.GetSize(); ++i) {
        if (table[i].id == id)
            return &table[i];
    }
    return NULL;
}

// Labels without a name of their own (0, or 0xFFFF as resource scripts give them) are never
// translated: one such line would otherwise rename every unnamed label of every dialog.
bool IsUnnamedControl(int id)
{
    return id == 0 || id == 0xFFFF;
}

// Rows 1 to this number have a command in the main window's range.
int MenuRows(const CArray<LanguageRow>& list)
{
    int limit = static_cast<int>(LanguageManager::kLastLanguageMenuCommand - LanguageManager::kEnglishMenuCommand);
    int rows = static_cast<int>(list.GetSize());
    return rows < limit ? rows : limit;
}

// The submenu whose first item is the English command.
bool IsLanguagesSubmenu(CMenu* submenu)
{
    return submenu->GetMenuItemCount() > 0 && submenu->GetMenuItemID(0) == LanguageManager::kEnglishMenuCommand;
}

} // namespace

const char* LanguageManager::GetTooltipText(int id) const
{
    const LangTableEntry* entry = FindEntry(tooltipTable, id);
    return entry ? entry->text.GetString() : "";
}

CString LanguageManager::GetControlText(int id) const
{
    const LangTableEntry* entry = FindEntry(controlTable, id);
    return entry ? entry->text : CString();
}

int LanguageManager::LookupControlText(int id, CString& text) const
{
    const LangTableEntry* entry = FindEntry(controlTable, id);
    if (!entry)
        return 0;
    text = entry->text;
    return 1;
}

void LanguageManager::LocalizeDialog(CWnd* dialog, UINT dialogId)
{
    if (!dialog || !dialog->GetSafeHwnd())
        return;
    if (const LangTableEntry* caption = FindEntry(controlTable, static_cast<int>(dialogId)))
        dialog->SetWindowText(caption->text);
    LocalizeChildWindows(dialog->GetSafeHwnd());
}

// Direct children only, by raw handle: no temporary wrappers pile up for the controls.
void LanguageManager::LocalizeChildWindows(HWND window)
{
    if (!window)
        return;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        int id = GetDlgCtrlID(child);
        if (IsUnnamedControl(id))
            continue;
        if (const LangTableEntry* entry = FindEntry(controlTable, id))
            SetWindowTextA(child, entry->text);
    }
}

void LanguageManager::LocalizeMenu(CMenu* menu)
{
    if (!menu || !menu->GetSafeHmenu())
        return;
    int count = menu->GetMenuItemCount();
    for (int pos = 0; pos < count; ++pos) {
        if (CMenu* submenu = menu->GetSubMenu(pos)) {
            LocalizeMenu(submenu);
            // A first item that opens a submenu of its own gives the id -1, looked up like any other.
            UINT firstId = submenu->GetMenuItemID(0);
            if (firstId == 0)
                continue;
            if (const LangTableEntry* title = FindEntry(popupTable, static_cast<int>(firstId)))
                menu->SetMenuItemText(pos, title->text);
            continue;
        }
        UINT id = menu->GetMenuItemID(pos);
        if (id == 0)
            continue;
        if (const LangTableEntry* entry = FindEntry(controlTable, static_cast<int>(id)))
            menu->SetMenuItemText(pos, entry->text);
    }
}

void LanguageManager::BuildLanguagesMenu(CMenu* menu)
{
    if (!menu || !menu->GetSafeHmenu() || languageList.IsEmpty())
        return;
    int count = menu->GetMenuItemCount();
    for (int pos = 0; pos < count; ++pos) {
        CMenu* submenu = menu->GetSubMenu(pos);
        if (!submenu)
            continue;
        BuildLanguagesMenu(submenu);
        if (!IsLanguagesSubmenu(submenu))
            continue;
        int rows = MenuRows(languageList);
        for (int n = 1; n <= rows; ++n)
            submenu->AppendMenu(MF_STRING, kEnglishMenuCommand + n, languageList[n - 1].displayName);
        lastLanguagesCommand = rows;
        UINT checked = kEnglishMenuCommand;
        if (selectedLanguage != kEnglish)
            checked += GetLanguageMenuIndex(selectedLanguage);
        submenu->CheckMenuRadioItem(kEnglishMenuCommand, kEnglishMenuCommand + rows, checked, MF_BYCOMMAND);
        languagesSubmenu = submenu;
    }
}

void LanguageManager::AppendLanguageMenuItems(CMenu* menu, LANGID langId)
{
    if (!menu || !menu->GetSafeHmenu() || languageList.IsEmpty())
        return;
    int count = menu->GetMenuItemCount();
    for (int pos = 0; pos < count; ++pos) {
        CMenu* submenu = menu->GetSubMenu(pos);
        if (!submenu)
            continue;
        AppendLanguageMenuItems(submenu, langId);
        if (!IsLanguagesSubmenu(submenu))
            continue;
        int rows = MenuRows(languageList);
        for (int n = 1; n <= rows; ++n) {
            if (languageList[n - 1].langId != langId)
                continue;
            submenu->AppendMenu(MF_STRING, kEnglishMenuCommand + n, languageList[n - 1].displayName);
            if (lastLanguagesCommand < n)
                lastLanguagesCommand = n;
        }
    }
}
