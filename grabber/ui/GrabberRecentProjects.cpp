// grabber/ui/GrabberRecentProjects.cpp
#include "grabber/ui/GrabberRecentProjects.h"
#include "grabber/engine/GrabberProjectCatalog.h"
#include "grabber/engine/GrabberSettings.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kRecentValueNames[GrabberRecentProjects::kMaxCount][2] = {"1", "2", "3", "4"};
// Menus of the program nest a few levels; a handle seen again or a deeper chain is not walked.
const size_t kMaxMenusWalked = 256;

std::string RecentKeyPath()
{
    return std::string(kGrabberStsKey) + "\\RecentProjects";
}

// "%d %s" with the project's name cut before its last dot.
std::string EntryText(int position, const CString& name)
{
    std::string shown(name.GetString());
    size_t dot = shown.rfind('.');
    if (dot != std::string::npos)
        shown.erase(dot);
    char number[16];
    snprintf(number, sizeof number, "%d ", position);
    return number + shown;
}

} // namespace

GrabberRecentProjects::GrabberRecentProjects(const GrabberProjectCatalog& catalog)
    : m_catalog(catalog), m_ids(), m_count(0)
{
    Load();
}

GrabberRecentProjects::~GrabberRecentProjects()
{
    Save();
}

void GrabberRecentProjects::Load()
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, RecentKeyPath().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    for (int i = kMaxCount - 1; i >= 0; --i) {
        DWORD type = 0, value = 0, size = sizeof value;
        if (RegQueryValueExA(key, kRecentValueNames[i], NULL, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                ERROR_SUCCESS ||
            type != REG_DWORD || size != sizeof value)
            continue;
        if (m_catalog.Find((long)value) >= 0)
            Add((long)value);
    }
    RegCloseKey(key);
}

void GrabberRecentProjects::Add(long id)
{
    int at = 0;
    while (at < m_count && m_ids[at] != id)
        ++at;
    if (at == m_count)
        at = m_count < kMaxCount ? m_count++ : kMaxCount - 1;
    for (; at > 0; --at)
        m_ids[at] = m_ids[at - 1];
    m_ids[0] = id;
}

void GrabberRecentProjects::Remove(int index)
{
    if (index < 0 || index >= m_count)
        return;
    for (int i = index; i + 1 < m_count; ++i)
        m_ids[i] = m_ids[i + 1];
    --m_count;
}

void GrabberRecentProjects::Save() const
{
    const std::string path = RecentKeyPath();
    RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str());
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, NULL, 0, KEY_WRITE, NULL, &key, NULL) != ERROR_SUCCESS)
        return;
    for (int i = 0; i < m_count; ++i) {
        DWORD value = (DWORD)m_ids[i];
        if (RegSetValueExA(key, kRecentValueNames[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                           sizeof value) != ERROR_SUCCESS)
            break;
    }
    RegCloseKey(key);
}

void GrabberRecentProjects::FillMenu(HMENU menu) const
{
    // Walked with a list of its own, not by recursion: a menu's depth is the caller's business.
    std::vector<HMENU> pending;
    std::vector<HMENU> seen;
    if (menu)
        pending.push_back(menu);
    while (!pending.empty() && seen.size() < kMaxMenusWalked) {
        HMENU current = pending.back();
        pending.pop_back();
        bool known = false;
        for (HMENU walked : seen)
            known = known || walked == current;
        if (known)
            continue;
        seen.push_back(current);
        if (GetMenuItemID(current, 0) == ID_GR_RECENT_FIRST) {
            FillRecentSubmenu(current);
            continue;
        }
        const int count = GetMenuItemCount(current);
        for (int i = 0; i < count; ++i)
            if (HMENU sub = GetSubMenu(current, i))
                pending.push_back(sub);
    }
}

void GrabberRecentProjects::FillRecentSubmenu(HMENU submenu) const
{
    for (UINT id = ID_GR_RECENT_FIRST + 1; id <= ID_GR_RECENT_LAST; ++id)
        DeleteMenu(submenu, id, MF_BYCOMMAND);
    bool firstShown = false;
    for (int k = 0; k < m_count; ++k) {
        const int at = m_catalog.Find(m_ids[k]);
        if (at < 0)
            continue;
        const std::string text = EntryText(k + 1, m_catalog.GetAt(at).name);
        if (k == 0) {
            ModifyMenuA(submenu, ID_GR_RECENT_FIRST, MF_BYCOMMAND | MF_STRING | MF_ENABLED, ID_GR_RECENT_FIRST,
                        text.c_str());
            firstShown = true;
        } else {
            AppendMenuA(submenu, MF_STRING, ID_GR_RECENT_FIRST + k, text.c_str());
        }
    }
    // An empty list, or a first entry the catalog lost, leaves no stale name on the first item.
    if (!firstShown)
        ModifyMenuA(submenu, ID_GR_RECENT_FIRST, MF_BYCOMMAND | MF_STRING | MF_GRAYED, ID_GR_RECENT_FIRST,
                    "Recent...");
}
