// platform/mfc/CDialog.cpp
#include "platform/mfc/CDialog.h"
#include "platform/ErrorReport.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CWinApp.h"
#include "platform/mfc/ModelessDialogKeys.h"
#include "platform/mfc/OwnNotifications.h"
#include <vector>

namespace {

const AFX_MSGMAP_ENTRY kNoEntries[] = {{0, 0, 0, nullptr}};
const AFX_MSGMAP kDialogMap = {nullptr, kNoEntries};

HWND HandleOf(CWnd* window)
{
    return window ? window->m_hWnd : NULL;
}

} // namespace

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND control = pDX->PrepareCtrl(nIDC);
    if (!pDX->m_bSaveAndValidate) {
        ::SetWindowTextA(control, value);
        return;
    }
    int length = ::GetWindowTextLengthA(control);
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    int copied = ::GetWindowTextA(control, text.data(), static_cast<int>(text.size()));
    value = CString(text.data(), copied > 0 ? copied : 0);
}

void AFXAPI DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessageA(control, BM_GETCHECK, 0, 0));
    else
        ::SendMessageA(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd), m_bModal(FALSE)
{
}

CDialog::~CDialog()
{
    if (m_hWnd && !m_bModal)
        DestroyWindow();
}

const AFX_MSGMAP* CDialog::GetThisMessageMap()
{
    return &kDialogMap;
}

const AFX_MSGMAP* CDialog::GetMessageMap() const
{
    return GetThisMessageMap();
}

INT_PTR CDialog::DoModal()
{
    HINSTANCE program = ::GetModuleHandleA(NULL);
    if (!::FindResourceA(program, MAKEINTRESOURCEA(m_nIDHelp), MAKEINTRESOURCEA(5)))
        return -1;
    m_bModal = TRUE;
    INT_PTR result = ::DialogBoxParamA(program, MAKEINTRESOURCEA(m_nIDHelp), HandleOf(m_pParentWnd),
                                       &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    m_bModal = FALSE;
    return result;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    if (m_hWnd)
        return FALSE;
    m_nIDHelp = nIDTemplate;
    if (pParentWnd)
        m_pParentWnd = pParentWnd;
    HINSTANCE program = ::GetModuleHandleA(NULL);
    if (!::FindResourceA(program, MAKEINTRESOURCEA(nIDTemplate), MAKEINTRESOURCEA(5)))
        return FALSE;
    m_bModal = FALSE;
    HWND created = ::CreateDialogParamA(program, MAKEINTRESOURCEA(nIDTemplate), HandleOf(m_pParentWnd),
                                        &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    if (created && !(::GetWindowLongA(created, GWL_STYLE) & WS_CHILD))
        ModelessDialogKeys::Add(created);
    return created != NULL;
}

BOOL CDialog::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    return ::DestroyWindow(m_hWnd);
}

void CDialog::EndDialog(int nResult)
{
    if (m_bModal)
        ::EndDialog(m_hWnd, nResult);
    else
        ::ShowWindow(m_hWnd, SW_HIDE);
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange exchange(this, bSaveAndValidate);
    DoDataExchange(&exchange);
    return TRUE;
}

int CDialog::GetDlgItemText(int nID, CString& rString) const
{
    CDataExchange exchange(const_cast<CDialog*>(this), TRUE);
    DDX_Text(&exchange, nID, rString);
    return rString.GetLength();
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pBaseMap) {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->nMessage; ++entry) {
            if (entry->nMessage == WM_COMMAND && entry->nID == id && entry->nCode == code) {
                (this->*(entry->pfn))();
                return TRUE;
            }
        }
    }
    // A button or menu command (code 0), or an accelerator (code 1).
    if (code <= 1 && id == IDOK) {
        OnOK();
        return TRUE;
    }
    if (code <= 1 && id == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    // As in MFC, a command the dialog does not take goes on to the application.
    CWinApp* app = AfxGetApp();
    if (code <= 1 && app)
        return app->OnCmdMsg(id);
    return FALSE;
}

INT_PTR CDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND:
        return OnCommand(wParam, lParam);
    case WM_NCDESTROY: {
        ModelessDialogKeys::Remove(m_hWnd);
        LRESULT ignored = 0;
        OnWndMsg(message, wParam, lParam, &ignored);
        Detach();
        // Last: a modeless dialog may delete itself here.
        PostNcDestroy();
        return FALSE;
    }
    }
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        return FALSE;
    // MSDN: the colour messages, WM_COMPAREITEM, WM_VKEYTOITEM, WM_CHARTOITEM and
    // WM_QUERYDRAGICON return their result directly (a brush, a position); DWLP_MSGRESULT is not read.
    if ((message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) || message == WM_COMPAREITEM ||
        message == WM_VKEYTOITEM || message == WM_CHARTOITEM || message == WM_QUERYDRAGICON)
        return (INT_PTR)result;
    // MSDN: a dialog procedure returns a message's own result through DWLP_MSGRESULT.
    ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, result);
    return TRUE;
}

BOOL CDialog::OnWndMsg(UINT, WPARAM, LPARAM, LRESULT*)
{
    return FALSE;
}

void CDialog::PostNcDestroy() {}

// MSDN: a dialog procedure returns TRUE for a message it processed; WM_INITDIALOG returns
// whether the system is to set the focus.
INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        CDialog* dialog = reinterpret_cast<CDialog*>(lParam);
        ::SetWindowLongPtrA(hWnd, DWLP_USER, lParam);
        dialog->Attach(hWnd);
        OwnNotifications::WatchThisThread();
    }
    CDialog* self = reinterpret_cast<CDialog*>(::GetWindowLongPtrA(hWnd, DWLP_USER));
    if (!self || self->m_hWnd != hWnd || OwnNotifications::IsForeign(message, lParam))
        return FALSE;
    try {
        return self->OnMessage(message, wParam, lParam);
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    ReportError("Unknown error during CDialog::DialogProc()\n");
    return message == WM_INITDIALOG ? TRUE : FALSE;
}
