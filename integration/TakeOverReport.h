// integration/TakeOverReport.h
#pragma once
#include <windows.h>
#include "platform/mfc/CString.h"

// What the cancel dialog hands to the main window (ID_SEND_TAKEOVER_REPORT) for the report of a
// wrongly taken-over download: an empty text, the address or pattern and six texts of the
// download, and four numbers.
struct TakeOverReportRecord {
    CString texts[8];
    DWORD numbers[4] = {0, 0, 0, 0};
};

const WORD ID_SEND_TAKEOVER_REPORT = 5217;

// Sends the report; the record stays the caller's.  The program installs ShowTakeOverReport
// (integration/CReportForDevelopersDlg.h); without one the handler only frees the record.
typedef void (*TakeOverReportSender)(const TakeOverReportRecord& record);
void SetTakeOverReportSender(TakeOverReportSender sender);

// The main window's handler of ID_SEND_TAKEOVER_REPORT: takes the record of the key (an unknown
// key names nothing), hands it to the installed sender and frees it.
void HandleTakeOverReportCommand(LPARAM key);
