// app/IntakeRecords.h
#pragma once
#include <windows.h>
#include "foundation/WideString.h"
#include "integration/TransmittedLink.h"
#include "platform/mfc/CMap.h"
#include "platform/mfc/CString.h"
#include <string>
#include <vector>

class COrxFoldersTree;
class COrxListCtrl;
class COrxMainDlgTree;
class CSessionsArray;
class SessionManager;

// The record of WM_PROCESS_NEW_URL (and, with a download already built, WM_PROCESS_NEW_URL2): made
// with new by the poster, put into the payload table, freed by the handler on every path.
struct NewAddressRecord {
    CString address;
    CString referrer;
    CString cookie;
    CString postData;
    CString user;
    CString password;
    SessionManager* download = nullptr;  // WM_PROCESS_NEW_URL2 only; owned by the record until taken
};

// The values OnCommandLineUrl takes; the command line and a second instance fill the first five.
struct IncomingLink {
    CString address;
    bool quiet = false;
    bool unattended = false;  // the command line's /n or /q: the download itself asks no questions
    WideString folder;
    WideString fileName;
    bool addOnly = false;
    CString user, password, referrer, cookies, postData, userAgent, readyFilePath;
    WideString linkText;
    CString extra3, extra4, firstContentType, ownerPage, ownerCookies, ownerUser, ownerPassword, extra8;
    __int64 size = 0;
    UINT codePage = 0;
    bool notForced = false;
    DWORD flags = 0;
    CString firstUrl, firstPostData, firstCookies, firstUser, firstPassword, firstPostDataType, extraHeaders;
};

// A second start's address as its hand-over command left it, posted by the main window to itself so
// that the command is answered before the address is taken.
struct HandedOverAddress {
    IncomingLink link;
    bool hangUpWhenDone = false;
};

// The record of ID_ADD_DROPPED_LINK, on the drop target's stack for the SendMessage.
struct DroppedLinkRecord {
    SessionManager* download;
    int index;
    CString address;
};

// Duplicate choices.
enum DuplicateChoice { kDuplicateSkip = 0, kDuplicateNumbered = 1, kDuplicateReplace = 2, kDuplicateResume = 3 };

// What the Download File Info dialog of a new download is opened with.  The categories and the
// list belong to the owner (the main window) and are used only while it exists.
struct DownloadInfoRequest {
    HWND owner = NULL;
    COrxFoldersTree* categories = nullptr;
    COrxListCtrl* list = nullptr;
    COrxMainDlgTree* tree = nullptr;  // where a category made in the dialog gets its nodes
    CSessionsArray* downloads = nullptr;
    SessionManager* download = nullptr;
    const wchar_t* folder = nullptr;
    const wchar_t* fileName = nullptr;
    bool notForced = false;  // handed over by a browser without the user forcing it
    CString addressText;     // the full address, without login
    CString host;
};

// What the links list (SGALFIED's dialog) is opened with.  The array stays SGALFIED's; the dialog
// sets names, folders and descriptions on its downloads.
struct LinksListRequest {
    HWND owner = NULL;
    CSessionsArray* links = nullptr;
    int mode = 0;  // 0 links of a page, 1 batch download, 2 clipboard links, 3 clipboard batch
    const std::wstring* batchPattern = nullptr;                      // mode 1: the file name with '*'
    const CMap<long, long, CString, const CString&>* names = nullptr;  // mode 1: link index -> '*' text
    COrxFoldersTree* categories = nullptr;
    COrxListCtrl* list = nullptr;
    COrxMainDlgTree* tree = nullptr;
    CSessionsArray* downloads = nullptr;
};

// The links list's answer after OK: per link whether it was left out, and the queue chosen.
struct LinksListAnswer {
    std::vector<BYTE> skip;
    long queueId = 0;  // 0: none
    bool startQueue = false;
};

// The dialogs the intake opens that other parts of the program provide; tests answer them.
class IntakeDialogs {
public:
    virtual ~IntakeDialogs() {}
    // CDuplicateLinkDlg: the choice on OK, -1 on any other close.
    virtual int AskDuplicate(HWND owner, const char* address) = 0;
    // CAddUrlDlg: true on OK with the address and, when its login box is checked, the login.
    virtual bool AskAddress(HWND owner, const char* initial, CString& address, bool& withLogin, CString& user,
                            CString& password) = 0;
    // The Download File Info dialog (CDownload) as a modeless window on the desktop, registered as
    // the download's info window and shown: its window, or NULL when none could be opened.
    virtual HWND ShowDownloadInfo(const DownloadInfoRequest& request) = 0;
    // CTakeOverFailedDlg: true when closed with OK and "Don't show this dialog again" checked.
    virtual bool ShowTakeOverFailed(HWND owner, const char* text) = 0;
    // The links dialog of SGALFIED: true on OK with the answer filled in.
    virtual bool ShowLinksList(const LinksListRequest& request, LinksListAnswer& answer) = 0;
    // CStopWaitingDlg as a modeless window on the desktop that tells notify when the user stops
    // the wait: its window, or NULL.
    virtual HWND ShowStopWaiting(HWND notify, const wchar_t* fileName) = 0;
};

// The process's object: the program installs its real dialogs at start; before that, and after
// SetIntakeDialogs(nullptr), one that has none of them.
IntakeDialogs& GetIntakeDialogs();
void SetIntakeDialogs(IntakeDialogs* dialogs);
