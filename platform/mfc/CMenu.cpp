// platform/mfc/CMenu.cpp
#include "platform/mfc/CMenu.h"
#include <map>

namespace {

// Wrappers by handle value.  Entries are never removed: a wrapper holds nothing but the handle,
// so one reused for a later menu with the same handle value is still right.
std::map<HMENU, CMenu*>& HandleWrappers()
{
    static std::map<HMENU, CMenu*>* wrappers = new std::map<HMENU, CMenu*>;
    return *wrappers;
}

} // namespace

CMenu::~CMenu()
{
    DestroyMenu();
}

CMenu* CMenu::FromHandle(HMENU hMenu)
{
    if (!hMenu)
        return NULL;
    CMenu*& wrapper = HandleWrappers()[hMenu];
    if (!wrapper)
        wrapper = new CMenu;
    wrapper->m_hMenu = hMenu;  // again, in case the wrapper destroyed an earlier menu of this value
    return wrapper;
}

BOOL CMenu::Attach(HMENU hMenu)
{
    if (!hMenu || m_hMenu)
        return FALSE;
    m_hMenu = hMenu;
    return TRUE;
}

HMENU CMenu::Detach()
{
    HMENU hMenu = m_hMenu;
    m_hMenu = NULL;
    return hMenu;
}

BOOL CMenu::CreateMenu()
{
    return Attach(::CreateMenu());
}

BOOL CMenu::CreatePopupMenu()
{
    return Attach(::CreatePopupMenu());
}

BOOL CMenu::DestroyMenu()
{
    if (!m_hMenu)
        return FALSE;
    return ::DestroyMenu(Detach());
}

BOOL CMenu::SetMenuItemText(UINT nPos, LPCSTR lpszText)
{
    MENUITEMINFOA info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_TYPE;
    if (!::GetMenuItemInfoA(m_hMenu, nPos, TRUE, &info))
        return FALSE;
    if (info.fType & (MFT_BITMAP | MFT_SEPARATOR | MFT_OWNERDRAW))
        return FALSE;
    // MIIM_TYPE alone leaves the id, the submenu and the state untouched; fType keeps the radio mark.
    info.fMask = MIIM_TYPE;
    info.dwTypeData = const_cast<LPSTR>(lpszText ? lpszText : "");
    return ::SetMenuItemInfoA(m_hMenu, nPos, TRUE, &info);
}
