// options/CTipDlg.cpp
#include "options/CTipDlg.h"
#include "foundation/AppGlobals.h"
#include "foundation/WideString.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "platform/OrxMessageBox.h"
#include <vector>

namespace {

// The language file's text for the id, else the program's string resource.
CString TipText(int id)
{
    CString text;
    if (g_languageManager.languageFileInUse && g_languageManager.LookupControlText(id, text) && !text.IsEmpty())
        return text;
    char buffer[512] = "";
    LoadStringA(GetModuleHandleA(NULL), id, buffer, sizeof(buffer));
    return buffer;
}

std::wstring Wide(const char* text)
{
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, NULL, 0);
    std::vector<wchar_t> wide(n > 0 ? n : 1, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
    return wide.data();
}

} // namespace

CTipDlg::CTipDlg(CWnd* parent) : CServiceDialog(IDD, parent)
{
    try {
        m_showAtStartup = ReadSettingDword("TipStartUp", 0) == 0;
        OpenTips();
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CTipDlg::CTipDlg()\n", 1);
    }
}

CTipDlg::~CTipDlg()
{
    if (m_tips.IsOpen()) {
        __int64 offset = m_tips.Tell();
        WriteSettingDword("TipFilePos", offset >= 0 && offset <= 0xFFFFFFFFLL ? (DWORD)offset : 0);
        m_tips.Close();
    }
    if (m_white)
        DeleteObject(m_white);
    if (m_picture)
        DeleteObject(m_picture);
}

std::wstring CTipDlg::TipsPath()
{
    const LanguageManager& languages = g_languageManager;
    if (languages.languageFileInUse && !languages.tipsFile.IsEmpty() &&
        GetFileAttributesA(languages.tipsFile) != INVALID_FILE_ATTRIBUTES)
        return Wide(languages.tipsFile);
    std::wstring folder(g_programFolderW.GetText());
    return folder.empty() ? folder : folder + L"tips.txt";
}

void CTipDlg::OpenTips()
{
    if (!m_tips.Open(TipsPath().c_str())) {
        m_tip = (const char*)TipText(IDS_TIP_NO_FILE);
        return;
    }
    __int64 offset = ReadSettingDword("TipFilePos", 0);
    // A replaced file starts again from its first tip.
    if (m_tips.TimeText() != (const char*)ReadSettingString("TipTimeStamp", "")) {
        WriteSettingString("TipTimeStamp", m_tips.TimeText().c_str());
        offset = 0;
    }
    if (!m_tips.SeekTip(offset)) {
        OrxMessageBox(NULL, TipText(IDS_TIP_BAD_FILE), "Orvex", MB_OK | MB_ICONWARNING);
        return;
    }
    NextTip();
}

void CTipDlg::NextTip()
{
    std::string tip;
    switch (m_tips.Next(&tip)) {
    case TipsFile::kTip:
        m_tip = tip;
        break;
    case TipsFile::kNoTip:
        break;
    case TipsFile::kReadFailed:
        OrxMessageBox(m_hWnd, TipText(IDS_TIP_BAD_FILE), "Orvex", MB_OK | MB_ICONWARNING);
        break;
    }
    if (m_hWnd)
        ::SetDlgItemTextA(m_hWnd, IDC_TIP_TEXT, m_tip.c_str());
}

BOOL CTipDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    try {
        InitServiceDialog();
        m_white = ::CreateSolidBrush(RGB(255, 255, 255));
        m_picture = ::LoadBitmapA(::GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDB_TIP_PICTURE));
        CheckDlgButton(IDC_TIP_STARTUP, m_showAtStartup ? BST_CHECKED : BST_UNCHECKED);
        ::SetDlgItemTextA(m_hWnd, IDC_TIP_TEXT, m_tip.c_str());
        if (!m_tips.IsOpen())
            ::EnableWindow(::GetDlgItem(m_hWnd, IDC_TIP_NEXT), FALSE);
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CTipDlg::OnInitDialog()\n", 1);
    }
    return TRUE;
}

BOOL CTipDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) <= 1) {
        switch (LOWORD(wParam)) {
        case IDC_TIP_NEXT:
            if (m_tips.IsOpen())
                NextTip();
            return TRUE;
        case IDC_TIP_CLOSE:
        case IDOK:
            OnClose();
            return TRUE;
        }
    }
    return CServiceDialog::OnCommand(wParam, lParam);
}

void CTipDlg::OnClose()
{
    m_showAtStartup = IsDlgButtonChecked(IDC_TIP_STARTUP) == BST_CHECKED;
    WriteSettingDword("TipStartUp", m_showAtStartup ? 0 : 1);
    EndDialog(IDOK);
}

BOOL CTipDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_CTLCOLORSTATIC:
        if (reinterpret_cast<HWND>(lParam) == ::GetDlgItem(m_hWnd, IDC_TIP_TEXT) && m_white) {
            ::SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
            *pResult = reinterpret_cast<LRESULT>(m_white);
            return TRUE;
        }
        break;
    case WM_PAINT:
        Paint();
        *pResult = 0;
        return TRUE;
    }
    return CServiceDialog::OnWndMsg(message, wParam, lParam, pResult);
}

// The white picture area from the top-left of control 1000, the picture at its corner and the
// heading beside it.
void CTipDlg::Paint()
{
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    RECT area = {};
    HWND frame = ::GetDlgItem(m_hWnd, IDC_TIP_PICTURE);
    if (dc && frame && ::GetWindowRect(frame, &area)) {
        POINT corner = {area.left, area.top};
        ::ScreenToClient(m_hWnd, &corner);
        RECT white = {corner.x, corner.y, corner.x + kPictureWidth, corner.y + kPictureHeight};
        ::FillRect(dc, &white, m_white ? m_white : (HBRUSH)::GetStockObject(WHITE_BRUSH));
        BITMAP size = {};
        if (m_picture && ::GetObjectA(m_picture, sizeof(size), &size)) {
            HDC memory = ::CreateCompatibleDC(dc);
            HGDIOBJ old = ::SelectObject(memory, m_picture);
            ::BitBlt(dc, corner.x, corner.y, size.bmWidth, size.bmHeight, memory, 0, 0, SRCCOPY);
            ::SelectObject(memory, old);
            ::DeleteDC(memory);
        }
        RECT heading = {corner.x + size.bmWidth + 8, corner.y, white.right, corner.y + (size.bmHeight ? size.bmHeight : 30)};
        HGDIOBJ font = ::SelectObject(dc, (HGDIOBJ)::SendMessageA(m_hWnd, WM_GETFONT, 0, 0));
        ::SetBkMode(dc, TRANSPARENT);
        CString text = TipText(IDS_TIP_HEADING);
        ::DrawTextA(dc, text, -1, &heading, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
        ::SelectObject(dc, font);
    }
    ::EndPaint(m_hWnd, &paint);
}
