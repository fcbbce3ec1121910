// app/CDropTargetDlg.cpp
#include "app/CDropTargetDlg.h"
#include "app/CDownloaderDlg.h"
#include "app/COleListCtrlDropTarget.h"
#include "app/MainWndCommands.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/LocalizedDialog.h"
#include "foundation/SettingsKey.h"

CDropTargetPicture::~CDropTargetPicture()
{
    Revoke();
}

void CDropTargetPicture::Initialize(CDownloaderDlg* owner)
{
    try {
        if (m_target || !m_hWnd)
            return;
        m_target = new COleListCtrlDropTarget(owner);
        if (!m_target->Register(m_hWnd)) {
            delete m_target;
            m_target = nullptr;
        }
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CDropTargetPicture::Initialize()\n", 1);
    }
}

void CDropTargetPicture::Revoke()
{
    if (!m_target)
        return;
    m_target->Revoke();
    delete m_target;
    m_target = nullptr;
}

void SaveShowDropTarget(bool visible)
{
    WriteSettingDword("ShowDropTarget", visible ? 1 : 0);
}

CDropTargetDlg::CDropTargetDlg(CDownloaderDlg* owner) : CDialog(IDD, owner), m_owner(owner), m_font(NULL) {}

CDropTargetDlg::~CDropTargetDlg()
{
    m_picture.Revoke();
    m_picture.Detach();
    if (m_font)
        DeleteObject(m_font);
}

POINT CDropTargetDlg::PlaceOnScreen(int screenWidth, int screenHeight, const RECT& window)
{
    POINT at = {screenWidth - 25 - (window.right - window.left), screenHeight - 30 - (window.bottom - window.top)};
    return at;
}

BOOL CDropTargetDlg::OnInitDialog()
{
    try {
        m_font = LocalizeDialogWithFont(m_hWnd, this, IDD);
        if (HWND picture = ::GetDlgItem(m_hWnd, IDC_DROP_TARGET_PICTURE)) {
            m_picture.Attach(picture);
            m_picture.Initialize(m_owner);
        }
        RECT window = {};
        ::GetWindowRect(m_hWnd, &window);
        const POINT at = PlaceOnScreen(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), window);
        ::SetWindowPos(m_hWnd, NULL, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    } catch (...) {
        GlobalErrorLog().Write("DropTargetWnd err 2\n", 1);
    }
    return TRUE;
}

BOOL CDropTargetDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_CLOSE)
        return CDialog::OnWndMsg(message, wParam, lParam, pResult);
    ::ShowWindow(m_hWnd, SW_HIDE);
    if (m_owner && m_owner->m_hWnd)
        ::SendMessageA(m_owner->m_hWnd, WM_COMMAND, ID_DROP_TARGET_HIDDEN, 0);
    SaveShowDropTarget(false);
    *pResult = 0;
    return TRUE;
}
