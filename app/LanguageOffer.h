// app/LanguageOffer.h
#pragma once
#include <windows.h>
#include "platform/mfc/CString.h"
#include <string>

// The offer of a language file for the user's language when none is installed: the vendor's
// index file for the language names the file (line 1) and asks the user (line 2).

// "lang0x%02x.txt" below 256, else "lng0x%x.txt".
CString LanguageIndexFileName(LANGID language);

struct LanguageOfferText {
    CString fileName;
    CString question;
};
// Both lines read, line endings stripped, and a name of more than 7 characters.
bool ParseLanguageIndex(const std::string& text, LanguageOfferText& offer);

// The offered file's place: the program folder's Languages folder and the name, only for a bare
// language file name ("orx_<name>.lng" of letters, digits, '_', '-' and '.', no path); false for
// anything else, which is never downloaded.
bool LanguageFileTarget(const CString& programFolder, const CString& name, CString& path);

// What downloads a component from the vendor's server folder ("/languages/") to the path; the
// options' component download installs it.  Without one no language is offered.
typedef bool (*ComponentDownloader)(const char* serverFolder, const char* fileName, const wchar_t* target);
void SetComponentDownloader(ComponentDownloader downloader);
ComponentDownloader GetComponentDownloader();

// The vendor's server of language files: the setting "LanguageServer", else the default.
CString LanguageServerAddress();

// The main window's command that takes a downloaded language file (lParam a key to a
// LanguageArrival, sent by the language thread): the file joins the list and the menu, and its
// tips file is named back.
enum { ID_LANGUAGE_FILE_ARRIVED = 0x4F60 };
struct LanguageArrival {
    CString path;
    LANGID language = 0;
    CString tipsFile;  // filled by the main window: "" when the language names none
    int menuIndex = 0; // filled by the main window
};

// The thread that looks for the missing language (argument: the main window).
DWORD WINAPI LanguageFileThreadProc(LPVOID mainWindow);
