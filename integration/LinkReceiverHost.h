// integration/LinkReceiverHost.h
#pragma once
#include "platform/mfc/CString.h"

// What the link receiver asks of the main window, through the object the main window installs
// while it runs (from its start until it is destroyed).  Until one is installed no page is awaited.
class LinkReceiverHost {
public:
    virtual ~LinkReceiverHost() {}
    // The page that a download waiting for its refreshed address opened in the browser: a link to
    // it that asks to be probed first goes back to the browser.
    virtual bool IsAwaitedRefreshPage(const CString& url) = 0;
    // Whether the full folder path (with its final backslash) lies in a category's folder: a
    // caller's "save at once into this folder" is taken only there and in the download folder.
    virtual bool IsCategoryFolder(const wchar_t* folder)
    {
        (void)folder;
        return false;
    }
};
void SetLinkReceiverHost(LinkReceiverHost* host);
LinkReceiverHost* GetLinkReceiverHost();
