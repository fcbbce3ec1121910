// engine/DownloadUi.cpp
// The process's download interface and the gate every question of a download passes: quiet
// answers for unattended runs, and the window thread that shows what a worker asks.
#include "engine/DownloadUi.h"
#include "foundation/WideString.h"
#include "platform/OrxMessageBox.h"
#include "urlmodel/URL.h"
#include <shellapi.h>
#include <map>
#include <memory>
#include <new>
#include <string>

namespace {

// Until the dialogs of the other subsystems are set: system boxes, no login, no completion dialog.
class SystemDownloadUi : public DownloadUi {
public:
    int Ask(HWND parent, const wchar_t* text, const wchar_t* caption, UINT type) override
    {
        return OrxMessageBoxW(parent, text, caption, type);
    }
    bool PromptLogin(const char*, const char*, const char*, HWND, CString&, CString&) override { return false; }
    int ShowCompletion(__int64, int, const wchar_t*, const wchar_t*, HWND) override { return kCompletionNone; }
    void ShowUpdateNotice() override {}
    ProgressWindow* CreateProgressWindow(SessionManager&) override { return NULL; }
    bool Launch(const wchar_t* program, const wchar_t* parameters, const wchar_t* verb) override
    {
        wchar_t system[MAX_PATH] = L"";
        GetSystemDirectoryW(system, MAX_PATH);
        SHELLEXECUTEINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = SEE_MASK_NOASYNC;
        info.lpVerb = verb;
        info.lpFile = program ? program : parameters;
        info.lpParameters = program ? parameters : NULL;
        info.lpDirectory = system;
        info.nShow = SW_SHOWNORMAL;
        return ShellExecuteExW(&info) != FALSE;
    }
    bool ShowsWindows() const override { return true; }
};

SystemDownloadUi g_systemUi;
DownloadUi* volatile g_ui = &g_systemUi;

// An installed object may be made over the one GetDownloadUi gives (the program's dialogs over the
// system's boxes): a call that comes back through the gate on the same thread goes to the system's.
thread_local int t_forwarding = 0;

class Forward {
public:
    Forward() { ++t_forwarding; }
    ~Forward() { --t_forwarding; }
    Forward(const Forward&) = delete;
    Forward& operator=(const Forward&) = delete;
    DownloadUi& Ui() const { return t_forwarding > 1 ? static_cast<DownloadUi&>(g_systemUi) : *g_ui; }
};

int ShowNow(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type)
{
    Forward forward;
    return forward.Ui().Ask(owner, text, caption, type);
}

bool IsNotice(UINT type)
{
    return (type & MB_TYPEMASK) == MB_OK;
}

// ---- The window thread ----

const UINT kAskMessage = WM_APP + 0x3A1;  // to the question window; lParam: a key of the table
const wchar_t kQuestionClass[] = L"OrxDownloadQuestions";
const DWORD kWaitStepMs = 250;

__int64 g_waitBoundMs = 0;  // 0: the default
HWND volatile g_questionWindow = NULL;

// A question between a worker and the window thread.  Shared ownership: the worker may give up
// and leave while the window thread still shows the box, and either may be the last to let go.
struct PendingQuestion {
    PendingQuestion() : answered(CreateEventA(NULL, TRUE, FALSE, NULL)) { InitializeCriticalSection(&lock); }
    ~PendingQuestion()
    {
        if (answered)
            CloseHandle(answered);
        DeleteCriticalSection(&lock);
    }
    PendingQuestion(const PendingQuestion&) = delete;
    PendingQuestion& operator=(const PendingQuestion&) = delete;

    std::wstring text, caption;
    UINT type = MB_OK;
    HWND owners[3] = {};  // the first that is a window of the window thread owns the box
    int closeWith = IDOK;
    HANDLE answered;      // manual-reset: the answer is in
    CRITICAL_SECTION lock;
    int answer = 0;       // these three under the lock
    HWND box = NULL;      // while the box shows, so that a worker that gives up can end it
    bool abandoned = false;
};
typedef std::shared_ptr<PendingQuestion> PendingPtr;

// The questions posted to the window thread, by key: a posted message carries no pointer.
class QuestionTable {
public:
    QuestionTable() { InitializeCriticalSection(&m_lock); }
    LPARAM Put(const PendingPtr& question)
    {
        EnterCriticalSection(&m_lock);
        LPARAM key = ++m_next;
        if (key == 0)
            key = ++m_next;
        m_questions[key] = question;
        LeaveCriticalSection(&m_lock);
        return key;
    }
    PendingPtr Take(LPARAM key)
    {
        EnterCriticalSection(&m_lock);
        PendingPtr found;
        auto it = m_questions.find(key);
        if (it != m_questions.end()) {
            found = it->second;
            m_questions.erase(it);
        }
        LeaveCriticalSection(&m_lock);
        return found;
    }

private:
    CRITICAL_SECTION m_lock;
    std::map<LPARAM, PendingPtr> m_questions;
    LPARAM m_next = 0;
};

QuestionTable& Questions()
{
    static QuestionTable table;
    return table;
}

// The question whose box this thread shows (a box shown inside another's box stacks on it).
thread_local PendingQuestion* t_showing = nullptr;

// The box is the window a message box activates: kept, so that a worker that gives up ends it.
LRESULT CALLBACK WatchForBox(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE && t_showing) {
        PendingQuestion& q = *t_showing;
        EnterCriticalSection(&q.lock);
        if (!q.box) {
            q.box = (HWND)wParam;
            if (q.abandoned)
                PostMessageW(q.box, WM_COMMAND, (WPARAM)q.closeWith, 0);
        }
        LeaveCriticalSection(&q.lock);
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}

HWND OwnerOnThisThread(const PendingQuestion& q)
{
    for (HWND w : q.owners)
        if (w && IsWindow(w) && GetWindowThreadProcessId(w, NULL) == GetCurrentThreadId())
            return w;
    return NULL;
}

void ShowPending(PendingQuestion& q)
{
    EnterCriticalSection(&q.lock);
    const bool abandoned = q.abandoned;
    LeaveCriticalSection(&q.lock);
    if (abandoned)
        return;
    PendingQuestion* outer = t_showing;
    t_showing = &q;
    HHOOK hook = SetWindowsHookExW(WH_CBT, &WatchForBox, NULL, GetCurrentThreadId());
    const int answer = ShowNow(OwnerOnThisThread(q), q.text.c_str(), q.caption.c_str(), q.type);
    if (hook)
        UnhookWindowsHookEx(hook);
    t_showing = outer;
    EnterCriticalSection(&q.lock);
    q.answer = answer;
    q.box = NULL;
    LeaveCriticalSection(&q.lock);
    SetEvent(q.answered);
}

LRESULT CALLBACK QuestionWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != kAskMessage)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    try {
        if (PendingPtr q = Questions().Take(lParam))
            ShowPending(*q);
    } catch (...) {
    }
    return 0;
}

void CreateQuestionWindow()
{
    if (g_questionWindow && IsWindow(g_questionWindow) &&
        GetWindowThreadProcessId(g_questionWindow, NULL) == GetCurrentThreadId())
        return;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &QuestionWindowProc;
    wc.hInstance = GetModuleHandleW(NULL);
    wc.lpszClassName = kQuestionClass;
    RegisterClassW(&wc);  // fails harmlessly once registered
    g_questionWindow = CreateWindowExW(0, kQuestionClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, wc.hInstance, NULL);
}

void DestroyQuestionWindow()
{
    HWND w = g_questionWindow;
    if (w && GetWindowThreadProcessId(w, NULL) == GetCurrentThreadId()) {
        g_questionWindow = NULL;
        DestroyWindow(w);
    }
}

bool OnWindowThread()
{
    HWND w = g_questionWindow;
    return w && GetWindowThreadProcessId(w, NULL) == GetCurrentThreadId();
}

bool StopSeen(const volatile LONG* stop, const RunQuestionScope* run)
{
    return (stop && *stop) || (run && run->StopSeen());
}

// Waits for the window thread's answer; on a stop or at the bound the box is ended with the quiet
// answer, which is then the answer.
int WaitForAnswer(const PendingPtr& q, LPARAM key, const volatile LONG* stop, const RunQuestionScope* run)
{
    const DWORD start = GetTickCount();
    const __int64 bound = QuestionWaitBoundMs();
    for (;;) {
        if (StopSeen(stop, run))
            break;
        const __int64 waited = (__int64)(DWORD)(GetTickCount() - start);
        if (waited >= bound)
            break;
        const DWORD step = bound - waited < kWaitStepMs ? (DWORD)(bound - waited) : kWaitStepMs;
        if (WaitForSingleObject(q->answered, step) == WAIT_OBJECT_0) {
            EnterCriticalSection(&q->lock);
            const int answer = q->answer;
            LeaveCriticalSection(&q->lock);
            return answer;
        }
    }
    Questions().Take(key);  // not shown yet: it never will be
    EnterCriticalSection(&q->lock);
    q->abandoned = true;
    HWND box = q->box;
    LeaveCriticalSection(&q->lock);
    if (box)
        PostMessageW(box, WM_COMMAND, (WPARAM)q->closeWith, 0);
    return q->closeWith;
}

DWORD WINAPI NoticeThread(void* parameter)
{
    std::unique_ptr<PendingPtr> held(static_cast<PendingPtr*>(parameter));
    try {
        const PendingQuestion& q = **held;
        HWND owner = q.owners[0] && IsWindow(q.owners[0]) ? q.owners[0] : NULL;
        ShowNow(owner, q.text.c_str(), q.caption.c_str(), q.type);
    } catch (...) {
    }
    return 0;
}

// A notice wants no answer: it is shown by a thread of its own, so that neither the run nor the
// window thread waits on it (a box open on the window thread would hold the program's exit).
bool ShowNotice(const PendingPtr& q)
{
    PendingPtr* held = new (std::nothrow) PendingPtr(q);
    if (!held)
        return false;
    HANDLE thread = CreateThread(NULL, 0, &NoticeThread, held, 0, NULL);
    if (!thread) {
        delete held;
        return false;
    }
    CloseHandle(thread);
    return true;
}

// A box asked off the window thread: a notice by a thread of its own, a question by the window
// thread while the worker waits.
int AskThroughWindow(const DownloadQuestion& question, const RunQuestionScope* run)
{
    PendingPtr q = std::make_shared<PendingQuestion>();
    q->text = question.text ? question.text : L"";
    q->caption = question.caption ? question.caption : L"";
    q->type = question.type;
    q->closeWith = question.quietAnswer;
    q->owners[0] = question.owner;
    if (IsNotice(question.type))
        return ShowNotice(q) ? IDOK : question.quietAnswer;
    if (!g_questionWindow)
        return question.quietAnswer;  // a run's worker with no window thread to ask
    q->owners[1] = run ? run->ProgressWindow() : NULL;
    q->owners[2] = run ? run->OwnerWindow() : NULL;
    const LPARAM key = Questions().Put(q);
    HWND window = g_questionWindow;
    if (!q->answered || !window || !PostMessageW(window, kAskMessage, 0, key)) {
        Questions().Take(key);
        return question.quietAnswer;
    }
    return WaitForAnswer(q, key, question.stop, run);
}

// The gate the process's callers reach: questions through AskDownloadQuestion, the rest to the
// installed object.
class DownloadUiGate : public DownloadUi {
public:
    int Ask(HWND parent, const wchar_t* text, const wchar_t* caption, UINT type) override
    {
        DownloadQuestion q;
        q.owner = parent;
        q.text = text;
        q.caption = caption;
        q.type = type;
        q.quietAnswer = QuietAnswerFor(type);
        return AskDownloadQuestion(q);
    }
    bool PromptLogin(const char* schemePrefix, const char* server, const char* realm, HWND parent, CString& user,
                     CString& password) override
    {
        Forward forward;
        return forward.Ui().PromptLogin(schemePrefix, server, realm, parent, user, password);
    }
    int ShowCompletion(__int64 bytes, int sizeKnown, const wchar_t* path, const wchar_t* displayUrl,
                       HWND parent) override
    {
        Forward forward;
        return forward.Ui().ShowCompletion(bytes, sizeKnown, path, displayUrl, parent);
    }
    void ShowUpdateNotice() override
    {
        Forward forward;
        forward.Ui().ShowUpdateNotice();
    }
    ProgressWindow* CreateProgressWindow(SessionManager& download) override
    {
        Forward forward;
        return forward.Ui().CreateProgressWindow(download);
    }
    bool Launch(const wchar_t* program, const wchar_t* parameters, const wchar_t* verb) override
    {
        Forward forward;
        return forward.Ui().Launch(program, parameters, verb);
    }
    bool ShowsWindows() const override { return g_ui->ShowsWindows(); }
};

DownloadUiGate g_gate;

thread_local const RunQuestionScope* t_run = nullptr;

} // namespace

DownloadUi& GetDownloadUi()
{
    return g_gate;
}

void SetDownloadUi(DownloadUi* ui)
{
    g_ui = ui && ui != &g_gate ? ui : &g_systemUi;
    if (ui && ui->ShowsWindows())
        CreateQuestionWindow();
    else
        DestroyQuestionWindow();
}

int QuietAnswerFor(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDCANCEL;  // OK/Cancel, Yes/No/Cancel, Retry/Cancel
    }
}

__int64 QuestionWaitBoundMs()
{
    return g_waitBoundMs > 0 ? g_waitBoundMs : (__int64)300 * 1000;
}

#ifdef ORX_TEST_SEAMS
void SetQuestionWaitBoundForTests(__int64 ms)
{
    g_waitBoundMs = ms;
}
#endif

int AskDownloadQuestion(const DownloadQuestion& question)
{
    const RunQuestionScope* run = t_run;
    const bool told = question.toldUnattended && IsNotice(question.type);
    if (question.quiet || (run && run->Unattended() && !told))
        return question.quietAnswer;
    const wchar_t* text = question.text ? question.text : L"";
    const wchar_t* caption = question.caption ? question.caption : L"";
    if (t_forwarding > 0 || !g_ui->ShowsWindows() || OnWindowThread() || (!run && !g_questionWindow))
        return ShowNow(question.owner, text, caption, question.type);
    return AskThroughWindow(question, run);
}

RunQuestionScope::RunQuestionScope(bool unattended, const volatile LONG* stop, const HWND* progressWnd,
                                   const HWND* ownerWnd)
    : m_unattended(unattended || (t_run && t_run->Unattended())), m_stop(stop), m_progressWnd(progressWnd),
      m_ownerWnd(ownerWnd), m_outer(t_run)
{
    t_run = this;
}

RunQuestionScope::~RunQuestionScope()
{
    t_run = m_outer;
}

bool RunQuestionScope::StopSeen() const
{
    for (const RunQuestionScope* s = this; s; s = s->m_outer)
        if (s->m_stop && *s->m_stop)
            return true;
    return false;
}

const RunQuestionScope* RunQuestionScope::Current()
{
    return t_run;
}

namespace {

// The temporary folder's failure is a notice of the download that met it.
void FolderFailureThroughTheGate(const char* text, const char* caption)
{
    const WideString wideText(text), wideCaption(caption);
    DownloadQuestion notice;
    notice.text = wideText.GetText();
    notice.caption = wideCaption.GetText();
    notice.type = MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND;
    AskDownloadQuestion(notice);
}

const bool g_folderNoticeInstalled = (SetFolderFailureNotice(FolderFailureThroughTheGate), true);

} // namespace
