// dialogs/CDownloadCompleteDlg.cpp
#include "dialogs/CDownloadCompleteDlg.h"
#include "dialogs/WindowCascade.h"
#include "foundation/AppGlobals.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "foundation/SizeText.h"
#include "foundation/WindowsVersion.h"
#include "options/HelpViewer.h"
#include "platform/OrxMessageBox.h"
#include "platform/mfc/CCriticalSection.h"
#include <commctrl.h>
#include <string>
#include <vector>

namespace {

const UINT_PTR kDragTipTimer = 2;
const UINT_PTR kFlvTimer = 3;
const UINT_PTR kWebmTimer = 4;
const char kPlayerPage[] = "https://www.orvex.com/flv_player.html";

// Wine's text analysis keeps one cache per font for the whole process and corrupts its list when
// two threads make the first one for a font at the same instant: the notices of a batch, each on
// its download's thread, set their fonts and texts one at a time.
CCriticalSection g_textSetupLock;

bool SettingExists(const char* name)
{
    return g_orxRegKey && RegQueryValueExA(g_orxRegKey, name, NULL, NULL, NULL, NULL) == ERROR_SUCCESS;
}

bool ClassKeyExists(const char* name)
{
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, name, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::string Narrow(const wchar_t* text)
{
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, NULL, 0, NULL, NULL);
    std::vector<char> out(n > 0 ? n : 1, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), n, NULL, NULL);
    return out.data();
}

// The extension from the last dot, "" when none.
std::wstring LastExtension(const wchar_t* path)
{
    const wchar_t* dot = path ? wcsrchr(path, L'.') : NULL;
    return dot ? dot : L"";
}

} // namespace

CDownloadCompleteDlg::CDownloadCompleteDlg(__int64 byteCount, int known, const wchar_t* path, const wchar_t* from,
                                           HWND ownerWindow)
    : CDialog(IDD, NULL), action(kNone), savedPath(path ? path : L""), address(from ? from : L""),
      bytes(byteCount), sizeKnown(known), owner(ownerWindow), m_toolTip(NULL), m_toolTipActive(0), m_balloon(NULL),
      m_addressEdit(NULL), m_pathEdit(NULL), m_wideTexts(g_isNtFamily ? 1 : 0)
{
}

CDownloadCompleteDlg::~CDownloadCompleteDlg()
{
    if (m_balloon && IsWindow(m_balloon))
        ::DestroyWindow(m_balloon);
    if (m_toolTip && IsWindow(m_toolTip))
        ::DestroyWindow(m_toolTip);
    m_drag.Detach();
}

HWND CDownloadCompleteDlg::ReplaceEdit(int id)
{
    HWND original = ::GetDlgItem(m_hWnd, id);
    if (!m_wideTexts)
        return original;
    RECT r = {};
    ::GetWindowRect(original, &r);
    ::MapWindowPoints(NULL, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_READONLY, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, m_hWnd, NULL, GetModuleHandleA(NULL), NULL);
    if (!edit) {
        m_wideTexts = 0;
        return original;
    }
    ::ShowWindow(original, SW_HIDE);
    ::SetWindowPos(edit, original, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return edit;
}

BOOL CDownloadCompleteDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CSingleLock textSetup(&g_textSetupLock, TRUE);
    try {
        m_addressEdit = ReplaceEdit(IDC_DC_ADDRESS);
        m_pathEdit = ReplaceEdit(IDC_DC_PATH);
        if (!m_wideTexts) {
            // One edit could not be made: both show narrow text in the template's own edits.
            for (HWND* edit : {&m_addressEdit, &m_pathEdit}) {
                int id = edit == &m_addressEdit ? IDC_DC_ADDRESS : IDC_DC_PATH;
                if (*edit != ::GetDlgItem(m_hWnd, id))
                    ::DestroyWindow(*edit);
                *edit = ::GetDlgItem(m_hWnd, id);
                ::ShowWindow(*edit, SW_SHOW);
            }
        }
        m_font.SetFace(m_hWnd, "Tahoma");
        if (g_languageManager.languageFileInUse)
            g_languageManager.LocalizeDialog(this, IDD);
        SetWindowText(GetFixedText(20694));
        m_drag.Attach(::GetDlgItem(m_hWnd, IDC_DC_DRAG));
        m_drag.Setup(savedPath.GetText());
        LVITEMA item = {};
        item.mask = LVIF_IMAGE | LVIF_TEXT;
        item.pszText = const_cast<char*>("");
        item.iImage = 0;
        int row = (int)SendMessageA(m_drag.m_hWnd, LVM_INSERTITEMA, 0, (LPARAM)&item);
        // Selected from the start: Wine's list begins a drag before it selects the item pressed.
        ListView_SetItemState(m_drag.m_hWnd, row, LVIS_SELECTED, LVIS_SELECTED);
        ShowTexts();
        if (!SettingExists("bShTipDD")) {
            SetTimer(m_hWnd, kDragTipTimer, 700, NULL);
        } else {
            m_toolTip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, NULL, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, NULL,
                                        GetModuleHandleA(NULL), NULL);
            if (m_toolTip) {
                TOOLINFOA tool = {};
                tool.cbSize = sizeof(tool);
                // The tooltip watches the handle's own messages: nothing needs relaying to it.
                tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
                tool.hwnd = m_hWnd;
                tool.uId = (UINT_PTR)m_drag.m_hWnd;
                tool.lpszText = const_cast<char*>(GetFixedText(20751));
                SendMessageA(m_toolTip, TTM_ADDTOOLA, 0, (LPARAM)&tool);
                SendMessageA(m_toolTip, TTM_ACTIVATE, TRUE, 0);
                m_toolTipActive = 1;
            }
        }
        std::wstring extension = LastExtension(savedPath.GetText());
        if (_wcsicmp(extension.c_str(), L".flv") == 0 && !ClassKeyExists(".flv") && !SettingExists("bShTipFLVPlayer"))
            SetTimer(m_hWnd, kFlvTimer, 400, NULL);
        else if (_wcsicmp(extension.c_str(), L".webm") == 0 && !ClassKeyExists(".webm") &&
                 !SettingExists("bShTipWEBMPlayer"))
            SetTimer(m_hWnd, kWebmTimer, 400, NULL);
        else if (_wcsicmp(extension.c_str(), L".exe") == 0)
            ::EnableWindow(::GetDlgItem(m_hWnd, IDC_DC_OPEN_WITH), FALSE);
        ShowQuietly();
    } catch (...) {
    }
    // No focus is set: the notice waits until the user turns to it.
    return FALSE;
}

// At its progress window's place and off the box the user may be answering, above the other
// windows but neither topmost nor activated: the keys and clicks meant for another box stay
// there.  The dialog manager finds it shown and shows it no more.
void CDownloadCompleteDlg::ShowQuietly()
{
    ShowNotice(m_hWnd, owner);
}

void CDownloadCompleteDlg::ShowTexts()
{
    std::wstring shown = savedPath.GetText();
    if (!g_documentsFolder.IsEmpty() && !g_documentsFolderName.IsEmpty() &&
        wcscmp(g_documentsFolder.GetText(), g_documentsFolderName.GetText()) != 0) {
        WideString replaced(shown.c_str());
        replaced.ReplaceAll(g_documentsFolder.GetText(), g_documentsFolderName.GetText());
        shown = replaced.GetText();
    }
    if (m_wideTexts) {
        SetWindowTextW(m_pathEdit, shown.c_str());
        SetWindowTextW(m_addressEdit, address.GetText());
    } else {
        ::SetWindowTextA(m_pathEdit, Narrow(shown.c_str()).c_str());
        ::SetWindowTextA(m_addressEdit, Narrow(address.GetText()).c_str());
    }
    CString size, amount, message;
    FormatSizeText(bytes, size);
    amount.Format(GetFixedText(20691), size.GetString(), bytes);
    if (sizeKnown)
        message.Format("%s\r\n%s", GetFixedText(20694), amount.GetString());
    else
        message.Format("%s. %s.\r\n%s", GetFixedText(20694), amount.GetString(), GetFixedText(20692));
    SetDlgItemText(IDC_DC_MESSAGE, message);
}

BOOL CDownloadCompleteDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (code <= 1) {
        switch (id) {
        case IDC_DC_OPEN:
            action = kOpen;
            EndDialog(IDOK);
            return TRUE;
        case IDC_DC_OPEN_FOLDER:
            action = kOpenFolder;
            EndDialog(IDOK);
            return TRUE;
        case IDC_DC_OPEN_WITH:
            action = kOpenWith;
            EndDialog(IDOK);
            return TRUE;
        case IDC_DC_DONT_SHOW:
            OnDontShowAgain();
            return TRUE;
        case IDC_DC_CLOSE:
            action = kNone;
            EndDialog(IDCANCEL);
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDownloadCompleteDlg::OnDontShowAgain()
{
    bool ticked = IsDlgButtonChecked(IDC_DC_DONT_SHOW) == BST_CHECKED;
    WriteSettingDword("ComplDlgShowing", ticked ? 0 : 1);
    if (ticked && !SettingExists("bComlDlgVMS")) {
        WriteSettingDword("bComlDlgVMS", 1);
        OrxMessageBox(m_hWnd, GetFixedText(20689), GetFixedText(20690), MB_OK | MB_ICONINFORMATION);
    }
}

POINT CDownloadCompleteDlg::DragHandleCorner() const
{
    RECT r = {};
    ::GetWindowRect(m_drag.m_hWnd, &r);
    POINT corner = {r.right, r.bottom};
    return corner;
}

void CDownloadCompleteDlg::FollowDragHandle()
{
    if (!m_balloon || !IsWindow(m_balloon))
        return;
    POINT corner = DragHandleCorner();
    SendMessageA(m_balloon, TTM_TRACKPOSITION, 0, MAKELPARAM(corner.x, corner.y));
}

void CDownloadCompleteDlg::OfferPlayer(const char* setting, const char* kind)
{
    if (!WriteSettingDword(setting, 1))
        return;
    CString text, caption;
    text.Format(GetFixedText(20919), kind, kind, kind);
    caption.Format(GetFixedText(20920), kind);
    if (OrxMessageBox(m_hWnd, text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES)
        OpenUrlInBrowser(m_hWnd, kPlayerPage);
}

void CDownloadCompleteDlg::OnTimer(UINT_PTR id)
{
    KillTimer(m_hWnd, id);
    if (id == kDragTipTimer) {
        POINT corner = DragHandleCorner();
        if (m_balloon && IsWindow(m_balloon))
            ::DestroyWindow(m_balloon);
        m_balloon = ShowBalloonTip(m_hWnd, GetFixedText(20749), GetFixedText(20750), FALSE, &corner);
        WriteSettingDword("bShTipDD", 1);
    } else if (id == kFlvTimer) {
        OfferPlayer("bShTipFLVPlayer", "FLV");
    } else if (id == kWebmTimer) {
        OfferPlayer("bShTipWEBMPlayer", "WEBM");
    }
}

BOOL CDownloadCompleteDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_TIMER:
        if (wParam == kDragTipTimer || wParam == kFlvTimer || wParam == kWebmTimer) {
            OnTimer(wParam);
            return TRUE;
        }
        return FALSE;
    case WM_MOVE:
        FollowDragHandle();
        return FALSE;
    case WM_SIZE:
        // The progress window may belong to another thread: it is told, not touched.
        if (wParam == SIZE_MINIMIZED && owner && IsWindow(owner))
            ::ShowWindowAsync(owner, SW_HIDE);
        return FALSE;
    case WM_HELP:
        HelpViewer(m_hWnd).ShowTopic(0, "CompleteDlg.htm");
        *pResult = TRUE;
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->hwndFrom == m_drag.m_hWnd && header->code == LVN_BEGINDRAG) {
            m_drag.OnBeginDrag();
            return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}

int RunDownloadCompleteDlg(__int64 bytes, int sizeKnown, const wchar_t* savedPath, const wchar_t* address,
                           HWND owner)
{
    CDownloadCompleteDlg dialog(bytes, sizeKnown, savedPath, address, owner);
    return dialog.DoModal() == IDOK ? dialog.action : CDownloadCompleteDlg::kNone;
}
