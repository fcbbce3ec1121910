// options/TahomaFace.cpp
#include "options/TahomaFace.h"

HFONT ApplyTahomaFace(HWND dialog, HWND except)
{
    LOGFONTA face = {};
    HFONT current = reinterpret_cast<HFONT>(::SendMessageA(dialog, WM_GETFONT, 0, 0));
    if (!current || !::GetObjectA(current, sizeof(face), &face))
        return NULL;
    lstrcpynA(face.lfFaceName, "Tahoma", LF_FACESIZE);
    HFONT font = ::CreateFontIndirectA(&face);
    if (!font)
        return NULL;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (child != except)
            ::SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    return font;
}
