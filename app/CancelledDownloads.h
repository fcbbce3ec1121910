// app/CancelledDownloads.h
#pragma once
#include "platform/mfc/CString.h"

struct CancelledAutoDownload;

// The list of cancelled hand-overs and its "Canceling an automatically started download" dialog,
// which come with browser integration.  The main window's cancel flow asks through this; until the
// program installs one, a cancelled record is only released.
class CancelledDownloads {
public:
    virtual ~CancelledDownloads() {}
    // Counts the cancel; true when the address was cancelled before within 15 days.
    virtual bool CheckAndCount(const char* address) = 0;
    // True when another address of the site was cancelled within 2 days, with the masks for the
    // exception list; hostMaskApplies when the site was reached under another host form.
    virtual bool FindRecentSiteMask(const char* host, const char* address, CString& addressMask, CString& hostMask,
                                    bool& hostMaskApplies) = 0;
    // The dialog, modal on the desktop: mode 0 the same address again, 1 another of the site.
    // The dialog's open mark is cleared when it returns.
    virtual void RunCancelDialog(const char* site, const char* address, const CancelledAutoDownload& record,
                                 int mode) = 0;
};

CancelledDownloads* GetCancelledDownloads();
void SetCancelledDownloads(CancelledDownloads* list);
