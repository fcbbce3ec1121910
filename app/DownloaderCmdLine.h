// app/DownloaderCmdLine.h
#pragma once
#include "foundation/WideString.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CWinApp.h"

// The program's command-line switches.  "/d address", "/p folder" and "/f name" take the next
// plain parameter; a switch in its place cancels the pending one and is itself ignored.
class DownloaderCmdLine : public CCommandLineInfo {
public:
    void ParseParam(const char* lpszParam, BOOL bFlag, BOOL bLast) override;
    // The /p folder and the /f name as given, from the wide command line (the narrow one holds
    // '?' for what the code page cannot show); the folder made absolute against this process's
    // current folder, so that it means the same to the instance it is handed to.
    void TakeWideArguments();
    // The same from a given argument list (the first is the program).
    void TakeWideArguments(int argc, const wchar_t* const* argv);
    // With /q the program runs for its /d download alone: when that address is refused, the
    // reason goes to the error log and, for whoever started the program (the README's main job
    // reads it), to the standard error.
    void TellRefusedAddress() const;

    BYTE download = 0;
    BYTE onBoot = 0;
    CString url;
    CString folder;
    CString localName;
    BYTE urlGiven = 0;
    BYTE startQueue = 0;
    BYTE exitWhenDone = 0;
    BYTE quiet = 0;
    BYTE hangUpWhenDone = 0;
    BYTE addOnly = 0;
    BYTE embedding = 0;
    BYTE installerRun = 0;
    BYTE rebootPrompt = 0;
    BYTE installedIsUpdate = 0;
    BYTE forceReboot = 0;
    INT32 pendingArgument = 0;
    WideString folderW;
    WideString localNameW;

private:
    void ParseSwitch(const char* name);
    void TakeArgument(const char* text);
};
