// options/UpdateSettings.h
#pragma once
#include <windows.h>
#include <string>
#include "platform/mfc/CString.h"

// The release date of this build, MM/DD/YY.
extern const char kBuildDate[];
// The version text file and its folder on the update host.
extern const char kVersionFileFolder[];  // "/data/"
extern const char kVersionFileName[];    // "update601.txt"
// The updater's name in the program folder.
extern const char kUpdaterFileName[];    // "orxupdt.exe"

// Where the update service lives, from the settings: the host as "http://host[:port]" or
// "https://host[:port]" (`UpdateServer`), the updater's folder (`UpdateFolder`, "/data/fv/" by
// default) and the update login (stored protected; empty: the anonymous login).
struct UpdateEndpoint {
    CString server;
    CString updaterFolder;
    CString user;
    CString password;
};
UpdateEndpoint ReadUpdateEndpoint();
// The host of the update service alone (help files and the browser package come from it too).
CString UpdateServerAddress();
// Stores the login protected; an empty user removes it.  False when it could not be stored.
bool StoreUpdateLogin(const char* user, const char* password);

// The updater's name in its server folder: "orxupdt2.exe" in "/data/fv/" and "/a/dc/", else
// "orxupdt.exe".
const char* UpdaterServerName(const char* folder);

// A server address the service takes: http or https, a host of letters, digits, '.' and '-', an
// optional port of 1-65535, nothing else (no login, no path).
bool IsServiceServerAddress(const char* address);
// A server folder the service takes: begins and ends with '/', letters, digits, '_', '-', '.'
// and '/' only, no "..".
bool IsServiceFolder(const char* folder);

// A date of the version file: exactly MM/DD/YY with a day the month has; years 70-99 are 19xx.
// The date as yyyymmdd, or 0 when the text is no such date.
long ParseReleaseDate(const char* text);

enum VersionVerdict {
    kVersionNewer,     // the server's release is after the build date
    kVersionCurrent,   // the same date, or an earlier one
    kVersionUnknown,   // the text holds no release date in its first 8 characters
};
// The verdict on a version file's text against the build date; for a newer release the notes are
// what follows the second line break (the whole text when there are fewer), line ends made CR LF
// and NUL characters dropped.
VersionVerdict JudgeVersionFile(const std::string& text, const char* buildDate, std::string* notes);
