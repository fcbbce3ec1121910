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
    // True when Ask shows a window the user answers (a box): it is then shown by the thread that
    // installed this object, never by a download's worker.  An object that answers by itself (a
    // test's script) answers on the thread that asks.
    virtual bool ShowsWindows() const { return false; }
};

// The process's object.  Its Ask is the gate of every question: an unattended run takes the
// question's quiet answer and nothing is shown, and a question a worker asks goes to the window
// thread (AskDownloadQuestion).  A default object (system boxes, no dialogs of other subsystems)
// until one is set.
DownloadUi& GetDownloadUi();
// Called on the thread that shows the program's windows and runs their message loop from then on:
// an object that ShowsWindows has its questions shown there.  Null restores the default.
void SetDownloadUi(DownloadUi* ui);

// One question of a download's code to its user.
struct DownloadQuestion {
    HWND owner = NULL;             // the window that owns the box; null: the run's own (below)
    const wchar_t* text = L"";
    const wchar_t* caption = L"";
    UINT type = MB_OK;
    // What an unattended run takes without a box, and what a wait that ends without an answer
    // (the run's stop, the bound) takes; one of the box's own buttons.
    int quietAnswer = IDOK;
    bool quiet = false;                   // the download runs unattended
    const volatile LONG* stop = nullptr;  // the run's stop flag: it ends the wait (null: the run's)
    // A notice its caller asked for although the run asks nothing (a service download's result on
    // the user's own check): shown, never waited for.  Questions ignore it.
    bool toldUnattended = false;
};

// The one way a download's code asks.  Quiet (the question's or the run's on this thread): the
// quiet answer at once.  On a worker thread, while a window thread exists (SetDownloadUi): a
// question is shown there, owned by the given window, else by the download's progress window or
// the main window when they belong to that thread, and waited for in steps of at most 250 ms: a
// stop of the run ends the wait and the box, and so does QuestionWaitBoundMs; the quiet answer is
// then taken.  A notice (an OK box) is not waited for: a thread of its own shows it (owned by the
// given window) and the worker goes on at once.  A worker with no window thread to ask never shows
// a box itself: it takes the quiet answer.
int AskDownloadQuestion(const DownloadQuestion& question);
// The quiet answer of a box of that type: OK for a notice; No, Cancel or Abort for a question.
int QuietAnswerFor(UINT type);
// How long a worker waits for an answer (300 s unless a test set another).
__int64 QuestionWaitBoundMs();
#ifdef ORX_TEST_SEAMS
// Test builds only: 0 restores the default.
void SetQuestionWaitBoundForTests(__int64 ms);
#endif

// The questions asked on this thread while a download runs on it, by any code: an unattended run
// answers them quietly, and the run's stop flag and windows serve them.  A scope inside another
// (a temporary download for a run) is quiet when either is, and sees either's stop.
class RunQuestionScope {
public:
    RunQuestionScope(bool unattended, const volatile LONG* stop, const HWND* progressWnd, const HWND* ownerWnd);
    ~RunQuestionScope();
    RunQuestionScope(const RunQuestionScope&) = delete;
    RunQuestionScope& operator=(const RunQuestionScope&) = delete;

    bool Unattended() const { return m_unattended; }
    // A stop of this run or of one it is nested in.
    bool StopSeen() const;
    HWND ProgressWindow() const { return m_progressWnd ? *m_progressWnd : NULL; }
    HWND OwnerWindow() const { return m_ownerWnd ? *m_ownerWnd : NULL; }
    // The scope of the run on this thread, or null.
    static const RunQuestionScope* Current();

private:
    bool m_unattended;
    const volatile LONG* m_stop;
    const HWND* m_progressWnd;
    const HWND* m_ownerWnd;
    const RunQuestionScope* m_outer;
};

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
