// options/HelpViewer.h
#pragma once
#include <windows.h>

// Opens the program's help files; built on the stack by each help command.
class HelpViewer {
public:
    explicit HelpViewer(HWND owner) : m_owner(owner) {}

    // The selected language's tutorial when it names one that exists, else "tutor.chm" in the
    // program folder, else the old "tutor.hlp" there; a missing file opens nothing.
    void ShowTutorials();

    // For tests: what opens a file (oldStyle: the WinHelp file by context 1).  Null restores the
    // system's HTML Help and WinHelp.
    typedef void (*Opener)(HWND owner, const char* path, bool oldStyle);
    static void SetOpenerForTests(Opener opener);

private:
    HWND m_owner;
};
