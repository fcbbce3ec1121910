// platform/mfc/CPropertySheet.h
#pragma once
#include "platform/mfc/CPropertyPage.h"
#include "platform/mfc/CWnd.h"
#include <vector>

// A property sheet made as a modeless child of another window (the system's sheet with its
// template turned into a child one), its standard buttons hidden.  The pages are borrowed and
// must outlive the sheet's window.
class CPropertySheet : public CWnd {
public:
    CPropertySheet() {}
    ~CPropertySheet() override;

    void AddPage(CPropertyPage* page) { m_pages.push_back(page); }
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;

    // dwStyle and dwExStyle replace those of the sheet's template (WS_CHILD | WS_VISIBLE ...).
    // FALSE when the sheet cannot be made.
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle, DWORD dwExStyle, int startPage = 0);
    BOOL DestroyWindow();

    BOOL SetActivePage(int index) { return static_cast<BOOL>(::SendMessageA(m_hWnd, PSM_SETCURSEL, index, 0)); }
    // The shown page's index, -1 without a sheet.
    int GetActiveIndex() const;
    HWND GetTabControl() const { return reinterpret_cast<HWND>(::SendMessageA(m_hWnd, PSM_GETTABCONTROL, 0, 0)); }

private:
    static int CALLBACK SheetCallback(HWND hWnd, UINT message, LPARAM lParam);

    std::vector<CPropertyPage*> m_pages;
};
