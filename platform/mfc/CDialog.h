// platform/mfc/CDialog.h
#pragma once
#include "platform/mfc/CString.h"
#include "platform/mfc/CWnd.h"

// Message maps: a dialog lists the WM_COMMAND notifications it handles with handlers that take
// no arguments, and a derived dialog's map is searched before its base's.
typedef void (CWnd::*AFX_PMSG)();

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // WM_COMMAND; 0 ends the map
    UINT nCode;     // the notification code
    UINT nID;       // the control or command id
    AFX_PMSG pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* pBaseMap;
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                         \
protected:                                            \
    static const AFX_MSGMAP* GetThisMessageMap();     \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                          \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                   \
    {                                                                                 \
        typedef theClass ThisClass;                                                   \
        typedef baseClass TheBaseClass;                                               \
        static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                               \
    {0, 0, 0, nullptr}                                                                  \
    }                                                                                   \
    ;                                                                                   \
    static const AFX_MSGMAP messageMap = {TheBaseClass::GetThisMessageMap(), entries}; \
    return &messageMap;                                                                 \
    }

#define ON_BN_CLICKED(id, memberFxn) {WM_COMMAND, BN_CLICKED, (id), static_cast<AFX_PMSG>(&ThisClass::memberFxn)},
#define ON_EN_CHANGE(id, memberFxn) {WM_COMMAND, EN_CHANGE, (id), static_cast<AFX_PMSG>(&ThisClass::memberFxn)},
#define ON_CBN_SELENDOK(id, memberFxn) {WM_COMMAND, CBN_SELENDOK, (id), static_cast<AFX_PMSG>(&ThisClass::memberFxn)},

// Moves values between a dialog's controls and its fields: to the fields when saving.
class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
    HWND PrepareCtrl(int nIDC) const { return ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC); }

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
};

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
// BST_CHECKED is 1, BST_UNCHECKED 0; a third state is kept as 2.
void AFXAPI DDX_Check(CDataExchange* pDX, int nIDC, int& value);

// A dialog from a template of the program's resources, modal (DoModal) or modeless (Create).
class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = NULL);
    ~CDialog() override;

    // The EndDialog result, or -1 when the template is missing or the dialog cannot be made.
    virtual INT_PTR DoModal();
    // A modeless dialog, a child when its template says so; FALSE when it cannot be made.
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = NULL);
    BOOL DestroyWindow();
    // Modal: ends the loop with the result.  Modeless: hides the window, which stays until
    // DestroyWindow.
    void EndDialog(int nResult);
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    void SetDlgItemText(int nID, LPCSTR lpszString) { ::SetDlgItemTextA(m_hWnd, nID, lpszString); }
    int GetDlgItemText(int nID, CString& rString) const;
    void CheckDlgButton(int nIDButton, UINT nCheck) { ::CheckDlgButton(m_hWnd, nIDButton, nCheck); }
    UINT IsDlgButtonChecked(int nIDButton) const { return ::IsDlgButtonChecked(m_hWnd, nIDButton); }

    UINT m_nIDHelp;

protected:
    virtual BOOL OnInitDialog();  // UpdateData(FALSE); TRUE lets the system set the focus
    virtual void OnOK();          // UpdateData(TRUE), then EndDialog(IDOK)
    virtual void OnCancel();      // EndDialog(IDCANCEL)
    virtual void DoDataExchange(CDataExchange* pDX);
    // IDOK and IDCANCEL, then the message map; TRUE when handled.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // Every other message; TRUE when handled, with *pResult the message's result.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // After the window is gone and detached; the object is no longer used by the class library.
    virtual void PostNcDestroy();
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;

    CWnd* m_pParentWnd;

    // The dialog procedure of every dialog of the library; WM_INITDIALOG's lParam is the object.
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    BOOL m_bModal;
};
