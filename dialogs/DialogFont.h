// dialogs/DialogFont.h
#pragma once
#include <windows.h>

class CDialog;

// A copy of a dialog's font with another face, set on the dialog and all its children; deleted
// with the object, after the dialog that uses it is gone.
class DialogFont {
public:
    DialogFont() : m_font(NULL) {}
    ~DialogFont();
    DialogFont(const DialogFont&) = delete;
    DialogFont& operator=(const DialogFont&) = delete;

    void SetFace(HWND dialog, const char* face);
    HFONT Get() const { return m_font; }

private:
    HFONT m_font;
};

// The rule of the download dialogs: with a language file in use, language 41 first switches the
// dialog to "Tahoma", then the texts are translated by the dialog's id.
void LocalizeDownloadDialog(CDialog* dialog, UINT dialogId, DialogFont& font);
