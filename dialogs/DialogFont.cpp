// dialogs/DialogFont.cpp
#include "dialogs/DialogFont.h"
#include "foundation/LanguageManager.h"
#include "platform/mfc/CDialog.h"
#include <cstring>

namespace {

const LANGID kTahomaLanguage = 41;

BOOL CALLBACK SetChildFont(HWND child, LPARAM font)
{
    SendMessageA(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    return TRUE;
}

} // namespace

DialogFont::~DialogFont()
{
    if (m_font)
        DeleteObject(m_font);
}

void DialogFont::SetFace(HWND dialog, const char* face)
{
    HFONT current = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    LOGFONTA description = {};
    if (!current || GetObjectA(current, sizeof(description), &description) == 0)
        return;
    lstrcpynA(description.lfFaceName, face, LF_FACESIZE);
    HFONT font = CreateFontIndirectA(&description);
    if (!font)
        return;
    SendMessageA(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    EnumChildWindows(dialog, SetChildFont, reinterpret_cast<LPARAM>(font));
    // The old copy may still be selected by the children until now: delete it only after.
    if (m_font)
        DeleteObject(m_font);
    m_font = font;
}

void LocalizeDownloadDialog(CDialog* dialog, UINT dialogId, DialogFont& font)
{
    if (!g_languageManager.languageFileInUse)
        return;
    if (g_languageManager.selectedLanguage == kTahomaLanguage)
        font.SetFace(dialog->m_hWnd, "Tahoma");
    g_languageManager.LocalizeDialog(dialog, dialogId);
}
