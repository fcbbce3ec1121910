// options/CServiceDialog.cpp
#include "options/CServiceDialog.h"
#include "foundation/LanguageManager.h"
#include "options/ServiceDownload.h"

namespace {

const LANGID kTahomaLanguage = 41;

BOOL CALLBACK SetChildFont(HWND child, LPARAM font)
{
    SendMessageA(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    return TRUE;
}

HFONT TahomaCopy(HWND dialog)
{
    HFONT current = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    LOGFONTA description = {};
    if (!current || GetObjectA(current, sizeof(description), &description) == 0)
        return NULL;
    lstrcpynA(description.lfFaceName, "Tahoma", LF_FACESIZE);
    return CreateFontIndirectA(&description);
}

} // namespace

CServiceDialog::~CServiceDialog()
{
    // The dialog and its children are gone by now.
    if (m_font)
        DeleteObject(m_font);
}

void CServiceDialog::InitServiceDialog()
{
    RegisterServiceWindow(m_hWnd);
    m_registered = true;
    if (!g_languageManager.languageFileInUse)
        return;
    if (g_languageManager.selectedLanguage == kTahomaLanguage && !m_font) {
        m_font = TahomaCopy(m_hWnd);
        if (m_font) {
            SendMessageA(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
            EnumChildWindows(m_hWnd, SetChildFont, reinterpret_cast<LPARAM>(m_font));
        }
    }
    g_languageManager.LocalizeDialog(this, m_nIDHelp);
}

BOOL CServiceDialog::OnWndMsg(UINT message, WPARAM, LPARAM, LRESULT* pResult)
{
    switch (message) {
    case WM_CLOSE:
        OnCancel();
        *pResult = 0;
        return TRUE;
    case WM_DESTROY:
        if (m_registered)
            UnregisterServiceWindow(m_hWnd);
        m_registered = false;
        return FALSE;
    }
    return FALSE;
}
