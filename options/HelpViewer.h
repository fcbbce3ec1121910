// options/HelpViewer.h
#pragma once
#include <windows.h>
#include <string>

// Opens the program's help files; built on the stack by each help command.
class HelpViewer {
public:
    explicit HelpViewer(HWND owner) : m_owner(owner) {}

    // A topic ("Options.htm") of the main help file, or with no topic its start page: the selected
    // language's help file when it names one (by its bare name in the Languages folder), else
    // "orxapp.chm" in the program folder, else the old "orxapp.hlp" there by context id.  A
    // missing file is offered for download.
    void ShowTopic(DWORD contextId, const char* topic);
    // A topic of the scheduler help file "scheduler.chm" (or the language's), the same way, with
    // no old-style file.
    void ShowSchedulerTopic(const char* topic);

    // A topic of the grabber help file "grabber.chm" (or the language's), the same way, with no
    // old-style file.
    void ShowGrabberTopic(const char* topic);

    // The tutorial "tutor.chm" (or the language's), else the old "tutor.hlp" by context 1; a
    // missing file is offered for download.
    void ShowTutorials();

    // Whether the command would show something: the file is there, or a missing one can be
    // fetched (a help-file downloader is installed).  The menus grey a help command otherwise.
    static bool CanShowTopic();
    static bool CanShowSchedulerTopic();
    static bool CanShowTutorials();

    // Where a language's own help file is taken from: its bare name in the program folder's
    // "Languages" folder; empty for a name that is no plain file name.
    static std::string LanguageHelpPath(const char* namedPath);

    // For tests (test builds only): what opens a file (oldStyle: the WinHelp file by the context id).  Null restores
    // the system's HTML Help and WinHelp.
    typedef void (*Opener)(HWND owner, const char* path, bool oldStyle, DWORD contextId);
    static void SetOpenerForTests(Opener opener);

    // Downloads a missing help file from the vendor's site (serverFolder "/languages/" or
    // "/data/v4/", then fileName) into localPath after asking the question; true when it is
    // there.  The component download installs it (InstallHelpFileDownloads); while none is
    // installed the question is asked and nothing is downloaded.
    typedef bool (*HelpFileDownloader)(HWND owner, const char* question, const char* serverFolder,
                                       const char* fileName, const char* localPath);
    static void SetHelpFileDownloader(HelpFileDownloader downloader);

private:
    struct HelpFile;
    static bool CanShow(const HelpFile& file);
    void Show(const HelpFile& file, DWORD contextId, const char* topic);
    bool OfferDownload(const HelpFile& file, const char* serverFolder, const char* fileName, const char* path);

    HWND m_owner;
};
