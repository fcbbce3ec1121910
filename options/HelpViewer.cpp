// options/HelpViewer.cpp
#include "options/HelpViewer.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "options/CDownloadComponents.h"
#include "platform/OrxMessageBox.h"
#include <string>

namespace {

#ifdef ORX_TEST_SEAMS
HelpViewer::Opener g_testOpener = nullptr;
#endif
HelpViewer::HelpFileDownloader g_downloader = nullptr;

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

// WinHelp hands its request to a running viewer's "MS_WINHELP" window and otherwise starts
// "winhlp32.exe" by its bare name (found in the current folder first).  The viewer is started here
// from the Windows folder instead; true once its window is there.
bool StartWinHelpViewer()
{
    if (FindWindowA("MS_WINHELP", NULL))
        return true;
    char folder[MAX_PATH] = "";
    UINT n = GetWindowsDirectoryA(folder, MAX_PATH);
    if (!n || n >= MAX_PATH - 16)
        return false;
    std::string program = std::string(folder) + "\\winhlp32.exe";
    std::string command = "\"" + program + "\" -x";
    STARTUPINFOA startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program.c_str(), &command[0], NULL, NULL, FALSE, 0, NULL, folder, &startup, &process))
        return false;
    WaitForInputIdle(process.hProcess, 10000);
    for (DWORD start = GetTickCount(); !FindWindowA("MS_WINHELP", NULL) && GetTickCount() - start < 10000;)
        if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0)
            break;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return FindWindowA("MS_WINHELP", NULL) != NULL;
}

// The help windows belong to the desktop: they stay while the main window hides.
void Open(HWND owner, const std::string& path, bool oldStyle, DWORD contextId)
{
#ifdef ORX_TEST_SEAMS
    if (g_testOpener) {
        g_testOpener(GetDesktopWindow(), path.c_str(), oldStyle, contextId);
        return;
    }
#endif
    if (oldStyle) {
        if (StartWinHelpViewer())
            WinHelpA(GetDesktopWindow(), path.c_str(), HELP_CONTEXT, contextId);
    }
    else if (LoadHtmlHelp(owner))
        g_htmlHelp(GetDesktopWindow(), path.c_str(), 0 /* HH_DISPLAY_TOPIC */, 0);
}

std::string FileNameOf(const std::string& path)
{
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// One help file of the program: its default name, the old-style file beside it (or none), the
// language's own file and the download question.
struct HelpViewer::HelpFile {
    const char* defaultName;
    const char* oldStyleName;
    CString languageFile;
    int question;
};

#ifdef ORX_TEST_SEAMS
void HelpViewer::SetOpenerForTests(Opener opener)
{
    g_testOpener = opener;
}
#endif

void HelpViewer::SetHelpFileDownloader(HelpFileDownloader downloader)
{
    g_downloader = downloader;
}

void HelpViewer::ShowTopic(DWORD contextId, const char* topic)
{
    const LanguageManager& languages = g_languageManager;
    HelpFile file = {"orxapp.chm", "orxapp.hlp", languages.languageFileInUse ? languages.helpFile : CString(), 20234};
    Show(file, contextId, topic);
}

void HelpViewer::ShowSchedulerTopic(const char* topic)
{
    const LanguageManager& languages = g_languageManager;
    HelpFile file = {"scheduler.chm", nullptr,
                     languages.languageFileInUse ? languages.schedulerHelpFile : CString(), 20782};
    Show(file, 0, topic);
}

void HelpViewer::ShowGrabberTopic(const char* topic)
{
    const LanguageManager& languages = g_languageManager;
    HelpFile file = {"grabber.chm", nullptr, languages.languageFileInUse ? languages.grabberHelpFile : CString(),
                     20622};
    Show(file, 0, topic);
}

void HelpViewer::ShowTutorials()
{
    const LanguageManager& languages = g_languageManager;
    HelpFile file = {"tutor.chm", "tutor.hlp", languages.languageFileInUse ? languages.tutorialFile : CString(),
                     20233};
    Show(file, 1, nullptr);
}

std::string HelpViewer::LanguageHelpPath(const char* namedPath)
{
    const std::string name = FileNameOf(namedPath ? namedPath : "");
    if (!g_programFolderKnown || !IsComponentFileName(name.c_str()))
        return std::string();
    return std::string(g_programFolder) + "Languages\\" + name;
}

bool HelpViewer::OfferDownload(const HelpFile& file, const char* serverFolder, const char* fileName,
                               const char* path)
{
    const char* question = GetFixedText(file.question);
    if (g_downloader)
        return g_downloader(m_owner, question, serverFolder, fileName, path);
    OrxMessageBox(m_owner, question, "Orvex", MB_YESNO | MB_ICONQUESTION);
    return false;
}

void HelpViewer::Show(const HelpFile& file, DWORD contextId, const char* topic)
{
    // Every file by its full path: the language's inside the Languages folder, or the program
    // folder's.  A language file names its help file; it never decides where one is written.
    std::string folder(g_programFolder);
    std::string own = file.languageFile.IsEmpty() ? std::string() : LanguageHelpPath(file.languageFile);
    std::string path;
    if (!own.empty() &&
        (FileExists(own) || OfferDownload(file, "/languages/", FileNameOf(own).c_str(), own.c_str())))
        path = own;
    else if (g_programFolderKnown)
        path = folder + file.defaultName;
    else
        return;
    if (!FileExists(path)) {
        if (file.oldStyleName && g_programFolderKnown && FileExists(folder + file.oldStyleName)) {
            Open(m_owner, folder + file.oldStyleName, true, contextId);
            return;
        }
        if (!OfferDownload(file, "/data/v4/", file.defaultName, path.c_str()) || !FileExists(path))
            return;
    }
    if (topic && *topic)
        path += std::string("::/") + topic;
    Open(m_owner, path, false, contextId);
}

// What Show would open without asking: a file that is there, or one a help download can fetch.
bool HelpViewer::CanShow(const HelpFile& file)
{
    if (g_downloader)
        return true;
    std::string own = file.languageFile.IsEmpty() ? std::string() : LanguageHelpPath(file.languageFile);
    if (!own.empty() && FileExists(own))
        return true;
    if (!g_programFolderKnown)
        return false;
    std::string folder(g_programFolder);
    return FileExists(folder + file.defaultName) || (file.oldStyleName && FileExists(folder + file.oldStyleName));
}

bool HelpViewer::CanShowTopic()
{
    const LanguageManager& languages = g_languageManager;
    HelpFile file = {"orxapp.chm", "orxapp.hlp", languages.languageFileInUse ? languages.helpFile : CString(), 20234};
    return CanShow(file);
}

bool HelpViewer::CanShowSchedulerTopic()
{
    const LanguageManager& languages = g_languageManager;
    HelpFile file = {"scheduler.chm", nullptr,
                     languages.languageFileInUse ? languages.schedulerHelpFile : CString(), 20782};
    return CanShow(file);
}

bool HelpViewer::CanShowTutorials()
{
    const LanguageManager& languages = g_languageManager;
    HelpFile file = {"tutor.chm", "tutor.hlp", languages.languageFileInUse ? languages.tutorialFile : CString(),
                     20233};
    return CanShow(file);
}
