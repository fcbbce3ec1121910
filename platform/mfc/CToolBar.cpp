// platform/mfc/CToolBar.cpp
#include "platform/mfc/CToolBar.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

const int kMaxStoredButtons = 256;

std::string OrderValueName(LPCSTR valueName)
{
    return std::string(valueName ? valueName : "") + " order";
}

bool ValueExists(HKEY key, const char* name)
{
    DWORD type = 0, size = 0;
    return RegQueryValueExA(key, name, NULL, &type, NULL, &size) == ERROR_SUCCESS && size > 0;
}

} // namespace

void CToolBarCtrl::SaveState(HKEY hKeyRoot, LPCSTR lpszSubKey, LPCSTR lpszValueName)
{
    TBSAVEPARAMSA params = {hKeyRoot, lpszSubKey, lpszValueName};
    ::SendMessageA(m_hWnd, TB_SAVERESTOREA, TRUE, reinterpret_cast<LPARAM>(&params));
    HKEY key = NULL;
    if (RegCreateKeyExA(hKeyRoot, lpszSubKey, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL, &key, NULL) !=
        ERROR_SUCCESS)
        return;
    const std::string orderName = OrderValueName(lpszValueName);
    if (ValueExists(key, lpszValueName)) {
        RegDeleteValueA(key, orderName.c_str());
    } else {
        std::vector<DWORD> commands;
        const int count = GetButtonCount();
        for (int i = 0; i < count && i < kMaxStoredButtons; ++i) {
            TBBUTTON button = {};
            GetButton(i, &button);
            commands.push_back((button.fsStyle & BTNS_SEP) ? 0 : static_cast<DWORD>(button.idCommand));
        }
        RegSetValueExA(key, orderName.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(commands.data()),
                       static_cast<DWORD>(commands.size() * sizeof(DWORD)));
    }
    RegCloseKey(key);
}

BOOL CToolBarCtrl::RestoreState(HKEY hKeyRoot, LPCSTR lpszSubKey, LPCSTR lpszValueName)
{
    HKEY key = NULL;
    if (RegOpenKeyExA(hKeyRoot, lpszSubKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return FALSE;
    if (ValueExists(key, lpszValueName)) {
        RegCloseKey(key);
        TBSAVEPARAMSA params = {hKeyRoot, lpszSubKey, lpszValueName};
        return static_cast<BOOL>(::SendMessageA(m_hWnd, TB_SAVERESTOREA, FALSE, reinterpret_cast<LPARAM>(&params)));
    }
    DWORD stored[kMaxStoredButtons];
    DWORD type = 0, size = sizeof(stored);
    LONG rc = RegQueryValueExA(key, OrderValueName(lpszValueName).c_str(), NULL, &type,
                               reinterpret_cast<BYTE*>(stored), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_BINARY || size % sizeof(DWORD))
        return FALSE;
    // Only buttons the toolbar has now are put back; unknown commands are passed over.
    std::vector<TBBUTTON> current(static_cast<size_t>(GetButtonCount()));
    for (size_t i = 0; i < current.size(); ++i)
        GetButton(static_cast<int>(i), &current[i]);
    std::vector<TBBUTTON> wanted;
    for (DWORD n = 0; n < size / sizeof(DWORD); ++n) {
        if (!stored[n]) {
            TBBUTTON separator = {};
            separator.fsStyle = BTNS_SEP;
            wanted.push_back(separator);
            continue;
        }
        for (const TBBUTTON& b : current)
            if (!(b.fsStyle & BTNS_SEP) && static_cast<DWORD>(b.idCommand) == stored[n])
                wanted.push_back(b);
    }
    for (int i = GetButtonCount() - 1; i >= 0; --i)
        DeleteButton(i);
    if (!wanted.empty())
        AddButtons(static_cast<int>(wanted.size()), wanted.data());
    return TRUE;
}

CToolBar::~CToolBar()
{
    Detach();
}

BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, UINT nID)
{
    if (!pParentWnd || m_hWnd)
        return FALSE;
    HWND window = ::CreateWindowExA(0, TOOLBARCLASSNAMEA, "", WS_CHILD | dwStyle | dwCtrlStyle, 0, 0, 0, 0,
                                    pParentWnd->m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)),
                                    ::GetModuleHandleA(NULL), NULL);
    if (!window)
        return FALSE;
    ::SendMessageA(window, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    return Attach(window);
}

BOOL CToolBar::LoadToolBar(UINT nIDResource)
{
    HINSTANCE program = ::GetModuleHandleA(NULL);
    HRSRC found = ::FindResourceA(program, MAKEINTRESOURCEA(nIDResource), RT_ORX_TOOLBAR);
    HGLOBAL loaded = found ? ::LoadResource(program, found) : NULL;
    const WORD* data = loaded ? static_cast<const WORD*>(::LockResource(loaded)) : NULL;
    const DWORD bytes = found ? ::SizeofResource(program, found) : 0;
    if (!data || bytes < 4 * sizeof(WORD) || data[0] != 1)
        return FALSE;
    const WORD count = data[3];
    if (bytes < (4u + count) * sizeof(WORD))
        return FALSE;
    std::vector<TBBUTTON> buttons(count);
    int image = 0;
    for (WORD i = 0; i < count; ++i) {
        TBBUTTON& b = buttons[i];
        b.idCommand = data[4 + i];
        if (!b.idCommand) {
            b.fsStyle = BTNS_SEP;
            continue;
        }
        b.iBitmap = image++;
        b.fsState = TBSTATE_ENABLED;
        b.fsStyle = BTNS_BUTTON;
        b.iString = -1;
    }
    SIZE imageSize = {data[1], data[2]};
    SetBitmapSize(imageSize);
    return count ? AddButtons(count, buttons.data()) : TRUE;
}

BOOL CToolBar::SetButtonText(int nIndex, LPCSTR lpszText)
{
    TBBUTTON button = {};
    if (!GetButton(nIndex, &button))
        return FALSE;
    TBBUTTONINFOA info = {};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_TEXT;
    info.pszText = const_cast<LPSTR>(lpszText ? lpszText : "");
    return SetButtonInfo(static_cast<UINT>(button.idCommand), &info);
}

void CToolBar::SetSizes(SIZE sizeButton, SIZE sizeImage)
{
    SetBitmapSize(sizeImage);
    SetButtonSize(sizeButton);
}
