// engine/DownloadUi.h
#pragma once
#include <windows.h>
#include "platform/mfc/CString.h"
#include "foundation/WideString.h"

class SessionManager;

// What the controller needs of a download's progress window (CDownlProgressDlg).  Its window
// clears the controller's progressDlg and progressWnd when it is destroyed.
class ProgressWindow {
public:
    virtual ~ProgressWindow() {}
    virtual HWND GetHwnd() const = 0;
    virtual bool IsInTray() const = 0;
    virtual void HideToTray() = 0;
    virtual void RemoveFromTray() = 0;
    // Closes the window unless the download assembles its file or the window is busy.
    virtual void TryClose() = 0;
    virtual void SetPauseText(const char* text) = 0;

    BYTE visible = 0;
    BYTE createdHidden = 0;
};

// Answers in CDownloadCompleteDlg's choice field.
enum CompletionChoice { kCompletionNone = 0, kCompletionOpen = 1, kCompletionOpenFolder = 2, kCompletionOpenWith = 3 };

// Every box, dialog and outside program a download's own code shows or starts goes through this
// one object, so that tests answer the questions and workers never show a box there.
class DownloadUi {
public:
    virtual ~DownloadUi() {}
    // A message box: IDOK, IDYES, IDNO, IDCANCEL.
    virtual int Ask(HWND parent, const wchar_t* text, const wchar_t* caption, UINT type) = 0;
    // The login prompt (CLoginPromptDlg); true with the new login on OK.
    virtual bool PromptLogin(const char* schemePrefix, const char* server, const char* realm, HWND parent,
                             CString& user, CString& password) = 0;
    // The modal "Download complete" dialog: a CompletionChoice.
    virtual int ShowCompletion(__int64 bytes, int sizeKnown, const wchar_t* path, const wchar_t* displayUrl,
                               HWND parent) = 0;
    virtual void ShowUpdateNotice() = 0;
    // Creates the download's progress window and stores its handle in progressWnd; null when none.
    virtual ProgressWindow* CreateProgressWindow(SessionManager& download) = 0;
    // Opens a finished file: program is a full path (or null for the verb on parameters).
    virtual bool Launch(const wchar_t* program, const wchar_t* parameters, const wchar_t* verb) = 0;
};

// The process's object; a default one (system boxes, no dialogs of other subsystems) until set.
DownloadUi& GetDownloadUi();
void SetDownloadUi(DownloadUi* ui);

// COrxFoldersTree as the names need it: the category whose extension mask holds the extension.
class CategoryFolders {
public:
    virtual ~CategoryFolders() {}
    virtual bool FindByExtension(const char* extension, WideString& folder, int& categoryId) = 0;
};

// CDownloadQueue as the record loader needs it.
class QueueMembership {
public:
    virtual ~QueueMembership() {}
    virtual bool Contains(long id) = 0;
};
