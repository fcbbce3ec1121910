// foundation/LocalizedDialog.cpp
#include "foundation/LocalizedDialog.h"
#include "foundation/LanguageManager.h"

namespace {

const LANGID kTahomaLanguage = 0x29;

BOOL CALLBACK SetFontOnChild(HWND child, LPARAM font)
{
    SendMessageA(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    return TRUE;
}

} // namespace

HFONT LocalizeDialogWithFont(HWND dialog, CWnd* window, UINT dialogId)
{
    if (!g_languageManager.languageFileInUse)
        return NULL;
    HFONT font = NULL;
    if (g_languageManager.selectedLanguage == kTahomaLanguage) {
        LOGFONTA face = {};
        HFONT current = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
        if (current && GetObjectA(current, sizeof(face), &face)) {
            lstrcpynA(face.lfFaceName, "Tahoma", LF_FACESIZE);
            font = CreateFontIndirectA(&face);
        }
        if (font) {
            SendMessageA(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
            EnumChildWindows(dialog, SetFontOnChild, reinterpret_cast<LPARAM>(font));
        }
    }
    g_languageManager.LocalizeDialog(window, dialogId);
    return font;
}
