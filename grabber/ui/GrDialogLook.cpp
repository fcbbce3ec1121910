// grabber/ui/GrDialogLook.cpp
#include "grabber/ui/GrDialogLook.h"
#include "dialogs/DialogFont.h"
#include "platform/OrxMessageBox.h"

void LocalizeGrabberDialog(CDialog* dialog, UINT dialogId, DialogFont& font)
{
    LocalizeDownloadDialog(dialog, dialogId, font);
}

void GrabberWarning(HWND owner, const char* text, const char* caption)
{
    OrxMessageBox(owner, text, caption, MB_OK | MB_ICONWARNING);
}

void GetControlText(HWND dialog, int id, char* text, int capacity)
{
    if (!text || capacity <= 0)
        return;
    text[0] = 0;
    GetDlgItemTextA(dialog, id, text, capacity);
    text[capacity - 1] = 0;
}
