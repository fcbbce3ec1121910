// platform/mfc/CMenu.h
#pragma once
#include "platform/mfc/AfxCore.h"

// Thin wrapper of an HMENU.  A CMenu that was attached to a menu destroys it in its destructor;
// the wrappers handed out by FromHandle and GetSubMenu are never deleted and stay valid for the
// rest of the run (one per handle value), so a caller may keep them.
// Menus belong to the user-interface thread; so do the wrappers.
class CMenu {
public:
    CMenu() : m_hMenu(NULL) {}
    virtual ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    static CMenu* FromHandle(HMENU hMenu);  // NULL for a null handle

    BOOL Attach(HMENU hMenu);
    HMENU Detach();
    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL DestroyMenu();

    HMENU GetSafeHmenu() const { return m_hMenu; }
    operator HMENU() const { return GetSafeHmenu(); }

    int GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
    // (UINT)-1 for an item that opens a submenu or a position out of range; 0 for a separator.
    UINT GetMenuItemID(int nPos) const { return ::GetMenuItemID(m_hMenu, nPos); }
    CMenu* GetSubMenu(int nPos) const { return FromHandle(::GetSubMenu(m_hMenu, nPos)); }

    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = NULL)
    {
        return ::AppendMenuA(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
    }
    // Replaces the text of the item at nPos in place: its command id or submenu, its state (checked,
    // grayed) and its other type bits stay.  FALSE for an item that is not a text item.
    BOOL SetMenuItemText(UINT nPos, LPCSTR lpszText);
    BOOL CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDItem, UINT nFlags)
    {
        return ::CheckMenuRadioItem(m_hMenu, nIDFirst, nIDLast, nIDItem, nFlags);
    }

    HMENU m_hMenu;
};
