// integration/TransmittedLink.h
#pragma once
#include <windows.h>
#include "foundation/WideString.h"
#include "platform/mfc/CString.h"

// What the link receiver hands the main window: a link as a TransmittedLink record, a page's
// links as a CSessionsArray, each put into the main window's payload table
// (dialogs/MainWndPayloads.h) and sent or posted by its key.
enum LinkReceiverMessage {
    WM_TRANSMITTED_LINK = 11070,  // lParam: the key of a TransmittedLink
};
enum LinkReceiverCommand {
    ID_SHOW_LINKS_FROM_BROWSER = 5109,  // WM_COMMAND; lParam: the key of a CSessionsArray
};

// A link handed over by the link receiver (browser add-ons, the click agent, other programs).
// readyFilePath is the browser's local copy of the file (taken only when it is the address's cache
// entry) and extra3 that copy's extension; extra4 the post data's content type (an rtmp link's
// application path), firstRequestContentType the browser's first reply's (an rtmp link's play
// path); extra8 the sending module's name; linkText the link's text; localPathWide the caller's
// folder as given, which localPath holds only as far as the ANSI code page goes.
struct TransmittedLink {
    CString url, localPath, localFileName, user, password, referer, cookies, postData, userAgent;
    CString readyFilePath, extra3, extra4, firstRequestContentType, ownerPage, ownerCookies, ownerUser;
    CString ownerPassword, extra8, firstUrl, firstPostData, firstCookies, firstUser, firstPassword;
    CString firstPostDataType, extraHeaders;
    WideString linkText, localPathWide;
    __int64 size = 0;
    UINT codePage = 0;
    DWORD flags = 0;
};

// TransmitFlags: the flags word of a handed-over link, kept whole with the download (cFlags).
enum TransmitFlags : DWORD {
    TF_QUIET = 0x1,
    TF_SAVE_TO_GIVEN_PATH = 0x2,
    TF_FORCED = 0x4,
    TF_AUTOMATIC = 0x8,
    TF_DEMOTABLE = 0x10,
    TF_NO_FOLLOWUP_TEST = 0x20,
    TF_NAME_GIVEN = 0x40,
    TF_FROM_BUTTON = 0x100,
    TF_EMPTY_POST = 0x200,
    TF_NOT_SURE = 0x800,
    TF_PLAYER_CATCH = 0x1000,
};

// Link flags acted on by the intake and the add-download core (the same bits by the intake's names).
enum LinkFlag : DWORD {
    kLinkQuiet = 0x1,
    kLinkAddOnly = 0x2,
    kLinkForced = 0x4,
    kLinkProbeFirst = 0x8,
    kLinkProbeUnlessMonitored = 0x20,
    kLinkKeepLocalName = 0x40,
    kLinkClearHandOverMark = 0x80,
    kLinkCheckContent = 0x100,
    kLinkEmptyBody = 0x200,
    kLinkNotSure = 0x800,  // the browser is not sure: the exception list applies, a name is dropped
};
