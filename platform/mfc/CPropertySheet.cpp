// platform/mfc/CPropertySheet.cpp
#include "platform/mfc/CPropertySheet.h"
#include "platform/ErrorReport.h"
#include <commctrl.h>

namespace {

// The styles the sheet being made on this thread is to have; read by its pre-create callback.
struct PendingStyles {
    DWORD style;
    DWORD exStyle;
};
thread_local PendingStyles* t_pending = nullptr;
// The modal sheet being made on this thread; read by its initialised callback.
thread_local CPropertySheet* t_modal = nullptr;

// Of the template's own styles only those that shape a dialog's contents stay.
const DWORD kKeptTemplateStyles = DS_SETFONT | DS_3DLOOK | DS_FIXEDSYS | DS_SHELLFONT;

const int kSheetButtons[] = {IDOK, IDCANCEL, IDHELP, 0x3021 /* Apply */};

} // namespace

CPropertySheet::~CPropertySheet()
{
    DestroyWindow();
}

CPropertyPage* CPropertySheet::GetPage(int index) const
{
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

// MSDN: PSCB_PRECREATE hands over the sheet's dialog template before the sheet is made; its
// style may be changed there.  A DLGTEMPLATEEX starts with the version 1 and the signature 0xFFFF.
int CALLBACK CPropertySheet::SheetCallback(HWND, UINT message, LPARAM lParam)
{
    if (message != PSCB_PRECREATE || !lParam || !t_pending)
        return 0;
    WORD* words = reinterpret_cast<WORD*>(lParam);
    DWORD* style;
    DWORD* exStyle;
    if (words[0] == 1 && words[1] == 0xFFFF) {
        exStyle = reinterpret_cast<DWORD*>(words + 4);
        style = reinterpret_cast<DWORD*>(words + 6);
    } else {
        style = reinterpret_cast<DWORD*>(words);
        exStyle = reinterpret_cast<DWORD*>(words + 2);
    }
    *style = (*style & kKeptTemplateStyles) | DS_CONTROL | t_pending->style;
    *exStyle = t_pending->exStyle;
    return 0;
}

BOOL CPropertySheet::Create(CWnd* pParentWnd, DWORD dwStyle, DWORD dwExStyle, int startPage)
{
    if (m_hWnd || m_pages.empty() || !pParentWnd)
        return FALSE;
    std::vector<PROPSHEETPAGEA> pages;
    for (CPropertyPage* page : m_pages)
        pages.push_back(page->m_psp);
    PROPSHEETHEADERA header = {};
    header.dwSize = sizeof(header);
    header.dwFlags = PSH_MODELESS | PSH_PROPSHEETPAGE | PSH_USECALLBACK | PSH_NOAPPLYNOW;
    header.hwndParent = pParentWnd->m_hWnd;
    header.hInstance = ::GetModuleHandleA(NULL);
    header.nPages = static_cast<UINT>(pages.size());
    header.nStartPage = startPage >= 0 && startPage < GetPageCount() ? static_cast<UINT>(startPage) : 0;
    header.ppsp = pages.data();
    header.pfnCallback = &CPropertySheet::SheetCallback;
    PendingStyles styles = {dwStyle, dwExStyle};
    t_pending = &styles;
    HWND sheet = reinterpret_cast<HWND>(::PropertySheetA(&header));
    t_pending = nullptr;
    if (!sheet || sheet == reinterpret_cast<HWND>(-1))
        return FALSE;
    if (!Attach(sheet)) {
        ::DestroyWindow(sheet);
        return FALSE;
    }
    for (int id : kSheetButtons)
        if (HWND button = ::GetDlgItem(sheet, id))
            ::ShowWindow(button, SW_HIDE);
    return TRUE;
}

BOOL CPropertySheet::DestroyWindow()
{
    HWND sheet = Detach();
    return sheet && ::IsWindow(sheet) ? ::DestroyWindow(sheet) : FALSE;
}

int CPropertySheet::GetActiveIndex() const
{
    HWND tab = m_hWnd ? GetTabControl() : NULL;
    return tab ? static_cast<int>(::SendMessageA(tab, TCM_GETCURSEL, 0, 0)) : -1;
}

// MSDN: PSCB_INITIALIZED comes once the sheet's window exists, from its WM_INITDIALOG.
int CALLBACK CPropertySheet::ModalCallback(HWND hWnd, UINT message, LPARAM)
{
    if (message != PSCB_INITIALIZED || !t_modal)
        return 0;
    CPropertySheet* sheet = t_modal;
    t_modal = nullptr;
    try {
        sheet->StartModal(hWnd);
    } catch (...) {
        ReportError("Unknown error during CPropertySheet::OnInitDialog()\n");
    }
    return 0;
}

void CPropertySheet::StartModal(HWND sheet)
{
    if (!SubclassWindow(sheet))
        return;
    if (m_icon) {
        ::SendMessageA(sheet, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
        ::SendMessageA(sheet, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
    }
    OnInitDialog();
}

INT_PTR CPropertySheet::DoModal(HWND parent)
{
    if (m_hWnd)
        return -1;
    if (m_pages.empty())
        return 0;
    std::vector<PROPSHEETPAGEA> pages;
    for (CPropertyPage* page : m_pages)
        pages.push_back(page->m_psp);
    PROPSHEETHEADERA header = {};
    header.dwSize = sizeof(header);
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_USECALLBACK | PSH_NOAPPLYNOW | (m_icon ? PSH_USEHICON : 0);
    header.hwndParent = parent;
    header.hInstance = ::GetModuleHandleA(NULL);
    header.hIcon = m_icon;
    header.pszCaption = m_title;
    header.nPages = static_cast<UINT>(pages.size());
    header.ppsp = pages.data();
    header.pfnCallback = &CPropertySheet::ModalCallback;
    CPropertySheet* outer = t_modal;
    t_modal = this;
    INT_PTR result = ::PropertySheetA(&header);
    t_modal = outer;
    Detach();
    return result;
}

BOOL CPropertySheet::OnCommand(WPARAM, LPARAM)
{
    return FALSE;
}

LRESULT CPropertySheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && OnCommand(wParam, lParam))
        return 0;
    if (message == WM_QUERYDRAGICON && m_icon)
        return reinterpret_cast<LRESULT>(m_icon);
    return CWnd::WindowProc(message, wParam, lParam);
}
