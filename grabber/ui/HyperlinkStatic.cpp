// app/HyperlinkStatic.cpp
#include "grabber/ui/HyperlinkStatic.h"
#include <string>

HCURSOR HyperlinkStatic::HandCursor()
{
    static bool tried = false;
    static HCURSOR hand = NULL;
    if (tried)
        return hand;
    tried = true;
    char windows[MAX_PATH] = "";
    UINT length = GetWindowsDirectoryA(windows, MAX_PATH);
    if (!length || length >= MAX_PATH)
        return NULL;
    std::string helper = std::string(windows) + "\\winhlp32.exe";
    HMODULE program = LoadLibraryExA(helper.c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
    if (!program)
        return NULL;
    HCURSOR loaded = LoadCursorA(program, MAKEINTRESOURCEA(106));
    // A copy outlives the program file, which is freed again at once.
    if (loaded)
        hand = static_cast<HCURSOR>(CopyImage(loaded, IMAGE_CURSOR, 0, 0, 0));
    FreeLibrary(program);
    return hand;
}

LRESULT HyperlinkStatic::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SETCURSOR) {
        if (HCURSOR hand = HandCursor()) {
            SetCursor(hand);
            return TRUE;
        }
        return FALSE;
    }
    return Default(message, wParam, lParam);
}
