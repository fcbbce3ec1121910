// app/ProgramIntakeDialogs.h
#pragma once
#include "app/IntakeRecords.h"

// The intake's dialogs as the program shows them: the duplicate question, the Download File
// Info dialog, the could-not-take-over notice and the stop-waiting notice.  The add-address
// dialog and the links dialog come with their own parts: until then there are none (the
// add-address command adds nothing and a links array is freed by its caller).
class ProgramIntakeDialogs : public IntakeDialogs {
public:
    int AskDuplicate(HWND owner, const char* address) override;
    bool AskAddress(HWND owner, const char* initial, CString& address, bool& withLogin, CString& user,
                    CString& password) override;
    HWND ShowDownloadInfo(const DownloadInfoRequest& request) override;
    bool ShowTakeOverFailed(HWND owner, const char* text) override;
    bool ShowLinksList(HWND owner, CSessionsArray* links, int mode) override;
    HWND ShowStopWaiting(HWND notify, const wchar_t* fileName) override;
};
