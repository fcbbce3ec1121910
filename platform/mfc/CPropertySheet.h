// platform/mfc/CPropertySheet.h
#pragma once
#include "platform/mfc/CPropertyPage.h"
#include "platform/mfc/CWnd.h"
#include <vector>

// A property sheet, either made as a modeless child of another window (the system's sheet with
// its template turned into a child one, its standard buttons hidden) or run modally as a window of
// its own without an Apply button.  The pages are borrowed and must outlive the sheet's window.
class CPropertySheet : public CWnd {
public:
    CPropertySheet() : m_icon(NULL) {}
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

    // Modal: the caption and the icon (big, small and drag icon; not owned) of the window.  Only
    // before DoModal.
    void SetTitle(const char* title) { m_title = title ? title : ""; }
    void SetIcon(HICON icon) { m_icon = icon; }
    // Runs the sheet over parent (may be null) until it closes; the system sheet's result, -1 when
    // the sheet cannot be made.  A sheet without pages closes at once.
    INT_PTR DoModal(HWND parent);

protected:
    // Modal only: the sheet and its start page exist and the window is subclassed.
    virtual void OnInitDialog() {}
    // Modal only: a WM_COMMAND of the sheet; TRUE when handled, FALSE for the sheet's own handling
    // (IDOK applies the pages and closes).
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    static int CALLBACK SheetCallback(HWND hWnd, UINT message, LPARAM lParam);
    static int CALLBACK ModalCallback(HWND hWnd, UINT message, LPARAM lParam);
    void StartModal(HWND sheet);

    std::vector<CPropertyPage*> m_pages;
    CString m_title;
    HICON m_icon;
};
