// app/ProgramIntakeDialogs.h
#pragma once
#include "app/IntakeRecords.h"

// The intake's dialogs as the program shows them: the duplicate question, the add-address dialog,
// the Download File Info dialog, the could-not-take-over notice, the links dialog and the
// stop-waiting notice.
class ProgramIntakeDialogs : public IntakeDialogs {
public:
    int AskDuplicate(HWND owner, const char* address) override;
    bool AskAddress(HWND owner, const char* initial, CString& address, bool& withLogin, CString& user,
                    CString& password) override;
    HWND ShowDownloadInfo(const DownloadInfoRequest& request) override;
    bool ShowTakeOverFailed(HWND owner, const char* text) override;
    bool ShowLinksList(const LinksListRequest& request, LinksListAnswer& answer) override;
    HWND ShowStopWaiting(HWND notify, const wchar_t* fileName) override;
};
