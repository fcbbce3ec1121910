// dialogs/WideAddressBox.cpp
#include "dialogs/WideAddressBox.h"
#include "dialogs/AddressText.h"
#include "dialogs/CUrlHistory.h"
#include "foundation/LanguageManager.h"
#include "foundation/WideString.h"
#include "platform/mfc/CDialog.h"
#include <vector>

namespace {

const int kMaxAddressText = 1999;

} // namespace

HWND WideAddressBox::Create(HWND dialog, int templateId, bool wide, bool atTop)
{
    HWND original = ::GetDlgItem(dialog, templateId);
    m_box = original;
    m_wide = false;
    if (!wide)
        return m_box;
    RECT r = {};
    ::GetWindowRect(original, &r);
    ::MapWindowPoints(NULL, dialog, reinterpret_cast<POINT*>(&r), 2);
    r.bottom += (LONG)SendMessageA(original, CB_GETDROPPEDWIDTH, 0, 0);
    ::ShowWindow(original, SW_HIDE);
    DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN | CBS_SORT | CBS_AUTOHSCROLL;
    HWND box = CreateWindowExW(WS_EX_CLIENTEDGE, L"COMBOBOX", L"", style, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, dialog, NULL, GetModuleHandleA(NULL), NULL);
    if (!box) {
        ::ShowWindow(original, SW_SHOW);
        return m_box;
    }
    ::SetWindowPos(box, atTop ? HWND_TOP : original, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessageW(box, WM_SETFONT, SendMessageA(dialog, WM_GETFONT, 0, 0), FALSE);
    m_box = box;
    m_wide = true;
    return m_box;
}

CString WideAddressBox::Text() const
{
    if (m_wide) {
        wchar_t wide[kMaxAddressText + 1] = L"";
        GetWindowTextW(m_box, wide, kMaxAddressText + 1);
        char narrow[2000] = "";
        WideUrlToAnsi(wide, narrow, sizeof(narrow));
        return CString(narrow);
    }
    char narrow[kMaxAddressText + 1] = "";
    GetWindowTextA(m_box, narrow, sizeof(narrow));
    return CString(narrow);
}

void WideAddressBox::SetText(const CString& text)
{
    if (m_wide)
        SetWindowTextW(m_box, WideString(text.GetString()).GetText());
    else
        SetWindowTextA(m_box, text);
}

bool WideAddressBox::SelectedText(CString& text) const
{
    int selected = (int)SendMessageA(m_box, CB_GETCURSEL, 0, 0);
    if (selected < 0)
        return false;
    if (m_wide) {
        int length = (int)SendMessageW(m_box, CB_GETLBTEXTLEN, selected, 0);
        if (length < 0 || length > kMaxAddressText)
            return false;
        std::vector<wchar_t> wide(length + 1, L'\0');
        SendMessageW(m_box, CB_GETLBTEXT, selected, (LPARAM)wide.data());
        char narrow[2000] = "";
        WideUrlToAnsi(wide.data(), narrow, sizeof(narrow));
        text = narrow;
        return true;
    }
    int length = (int)SendMessageA(m_box, CB_GETLBTEXTLEN, selected, 0);
    if (length < 0 || length > kMaxAddressText)
        return false;
    std::vector<char> narrow(length + 1, '\0');
    SendMessageA(m_box, CB_GETLBTEXT, selected, (LPARAM)narrow.data());
    text = narrow.data();
    return true;
}

void WideAddressBox::AppendHistory(const CUrlHistory& history)
{
    for (POSITION pos = history.entries.GetHeadPosition(); pos;) {
        const CString& entry = history.entries.GetNext(pos);
        if (m_wide)
            SendMessageW(m_box, CB_INSERTSTRING, (WPARAM)-1, (LPARAM)WideString(entry.GetString()).GetText());
        else
            SendMessageA(m_box, CB_INSERTSTRING, (WPARAM)-1, (LPARAM)entry.GetString());
    }
}

void LocalizeWideningBox(CDialog* dialog, UINT dialogId, int boxId)
{
    if (!g_languageManager.languageFileInUse)
        return;
    HWND box = ::GetDlgItem(dialog->m_hWnd, boxId);
    int before = GetWindowTextLengthA(box);
    g_languageManager.LocalizeDialog(dialog, dialogId);
    int after = GetWindowTextLengthA(box);
    if (before <= 0 || after <= 0)
        return;
    RECT r = {};
    ::GetWindowRect(box, &r);
    ::MapWindowPoints(NULL, dialog->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    ::SetWindowPos(box, NULL, r.left, r.top, (r.right - r.left) * (after + 5) / before, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}
