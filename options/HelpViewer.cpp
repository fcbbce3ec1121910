// options/HelpViewer.cpp
#include "options/HelpViewer.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "platform/OrxMessageBox.h"
#include <string>

namespace {

HelpViewer::Opener g_testOpener = nullptr;

typedef HWND(WINAPI* HtmlHelpFunction)(HWND caller, LPCSTR file, UINT command, DWORD_PTR data);
HMODULE g_htmlHelpLibrary = NULL;
HtmlHelpFunction g_htmlHelp = nullptr;

bool FileExists(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// HTML Help from the system folder, loaded once for the run.
bool LoadHtmlHelp(HWND owner)
{
    if (g_htmlHelp)
        return true;
    char path[MAX_PATH + 16] = "";
    UINT n = GetSystemDirectoryA(path, MAX_PATH);
    if (n && n < MAX_PATH) {
        lstrcatA(path, "\\hhctrl.ocx");
        g_htmlHelpLibrary = LoadLibraryA(path);
    }
    if (g_htmlHelpLibrary)
        g_htmlHelp = reinterpret_cast<HtmlHelpFunction>(GetProcAddress(g_htmlHelpLibrary, "HtmlHelpA"));
    if (!g_htmlHelp)
        OrxMessageBox(owner, GetFixedText(20235), GetFixedText(20236), MB_OK | MB_ICONWARNING);
    return g_htmlHelp != nullptr;
}

void Open(HWND owner, const std::string& path, bool oldStyle)
{
    if (g_testOpener) {
        g_testOpener(owner, path.c_str(), oldStyle);
        return;
    }
    if (oldStyle)
        WinHelpA(GetDesktopWindow(), path.c_str(), HELP_CONTEXT, 1);
    else if (LoadHtmlHelp(owner))
        g_htmlHelp(owner, path.c_str(), 0 /* HH_DISPLAY_TOPIC */, 0);
}

} // namespace

void HelpViewer::SetOpenerForTests(Opener opener)
{
    g_testOpener = opener;
}

void HelpViewer::ShowTutorials()
{
    const LanguageManager& languages = g_languageManager;
    std::string own = languages.languageFileInUse ? std::string(languages.tutorialFile) : std::string();
    if (!own.empty() && FileExists(own)) {
        Open(m_owner, own, false);
        return;
    }
    std::string folder(g_programFolder);
    if (FileExists(folder + "tutor.chm"))
        Open(m_owner, folder + "tutor.chm", false);
    else if (FileExists(folder + "tutor.hlp"))
        Open(m_owner, folder + "tutor.hlp", true);
}
