// tests/engine/EngineTestSupport.h
#pragma once
#include <windows.h>
#include <deque>
#include <functional>
#include <string>
#include <vector>
#include "engine/DownloadUi.h"
#include "engine/SessionManager.h"
#include "foundation/SettingsKey.h"
#include "urlmodel/UrlScheme.h"

namespace orxtest {

inline std::string Narrow(const wchar_t* text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, NULL, NULL);
    return out;
}

// Delivers this thread's messages (the worker sends to windows of this thread) until pred() holds or
// the time is up; checks at least every 5 ms, as a run's end is no message.
template <class Pred>
bool PumpUntilDone(Pred pred, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (pred())
            return true;
        if (GetTickCount() - start >= timeoutMs)
            return false;
        MsgWaitForMultipleObjects(0, NULL, FALSE, 5, QS_ALLINPUT);
    }
}

// A message-only window standing in for an owner, progress or grabber window: records every
// WM_COMMAND and private message; OnMessage sees each while it is delivered, so records passed by
// pointer can be copied during the SendMessage.
class CommandRecorder {
public:
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    CommandRecorder()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &CommandRecorder::WndProc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "OrxEngineTestRecorder";
        RegisterClassA(&wc);  // fails harmlessly once registered
        m_hwnd = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, wc.hInstance, this);
    }
    ~CommandRecorder()
    {
        if (m_hwnd)
            DestroyWindow(m_hwnd);
    }
    CommandRecorder(const CommandRecorder&) = delete;
    CommandRecorder& operator=(const CommandRecorder&) = delete;

    HWND Handle() const { return m_hwnd; }
    const std::vector<Message>& Messages() const { return m_messages; }
    std::vector<WPARAM> CommandIds() const
    {
        std::vector<WPARAM> ids;
        for (const Message& m : m_messages)
            if (m.message == WM_COMMAND)
                ids.push_back(LOWORD(m.wParam));
        return ids;
    }
    void Clear() { m_messages.clear(); }
    void PumpPending()
    {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    std::function<LRESULT(UINT, WPARAM, LPARAM)> OnMessage;

private:
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
    {
        if (msg == WM_NCCREATE)
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, (LONG_PTR)((CREATESTRUCTA*)lp)->lpCreateParams);
        CommandRecorder* self = (CommandRecorder*)GetWindowLongPtrA(hwnd, GWLP_USERDATA);
        if (self && (msg == WM_COMMAND || (msg >= WM_USER && msg < 0xC000))) {
            self->m_messages.push_back({msg, wp, lp});
            return self->OnMessage ? self->OnMessage(msg, wp, lp) : 0;
        }
        return DefWindowProcA(hwnd, msg, wp, lp);
    }

    HWND m_hwnd = NULL;
    std::vector<Message> m_messages;
};

struct AskRecord {
    std::string text;
    std::string caption;
    UINT type;
    DWORD thread;
};

// A progress window: a message-only window that records what the controller asks of it.
class FakeProgress : public ProgressWindow {
public:
    explicit FakeProgress(SessionManager& d) { d.progressWnd = window.Handle(); }
    HWND GetHwnd() const override { return window.Handle(); }
    bool IsInTray() const override { return inTray; }
    void HideToTray() override { inTray = true; }
    void RemoveFromTray() override { inTray = false; }
    void TryClose() override { ++closeTries; }
    void SetPauseText(const char* text) override { pauseText = text; }

    CommandRecorder window;
    bool inTray = false;
    int closeTries = 0;
    std::string pauseText;
};

// Answers every question of the engine from a script and records what was asked.
class ScriptedUi : public DownloadUi {
public:
    ScriptedUi() { SetDownloadUi(this); }
    ~ScriptedUi() override { SetDownloadUi(NULL); }

    int Ask(HWND, const wchar_t* text, const wchar_t* caption, UINT type) override
    {
        asks.push_back({Narrow(text), Narrow(caption), type, GetCurrentThreadId()});
        if (answers.empty())
            return (type & 0xF) == MB_YESNO || (type & 0xF) == MB_YESNOCANCEL ? IDNO : IDOK;
        int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    bool PromptLogin(const char* scheme, const char* server, const char* realm, HWND, CString& user,
                     CString& password) override
    {
        logins.push_back(std::string(scheme) + server + "|" + (realm ? realm : ""));
        if (loginUser.empty())
            return false;
        user = loginUser.c_str();
        password = loginPassword.c_str();
        return true;
    }
    int ShowCompletion(__int64 bytes, int sizeKnown, const wchar_t* path, const wchar_t*, HWND) override
    {
        completions.push_back(std::to_string(bytes) + "|" + std::to_string(sizeKnown) + "|" + Narrow(path));
        return completionChoice;
    }
    void ShowUpdateNotice() override { ++updateNotices; }
    ProgressWindow* CreateProgressWindow(SessionManager& d) override
    {
        ++progressWindowsCreated;
        if (!makeProgressWindows)
            return NULL;
        lastProgress = new FakeProgress(d);
        return lastProgress;
    }
    bool Launch(const wchar_t* program, const wchar_t* parameters, const wchar_t* verb) override
    {
        launches.push_back(Narrow(program ? program : L"") + "|" + Narrow(parameters ? parameters : L"") + "|" +
                           Narrow(verb ? verb : L""));
        return true;
    }

    std::deque<int> answers;
    std::vector<AskRecord> asks;
    std::vector<std::string> logins;
    std::string loginUser, loginPassword;
    std::vector<std::string> completions;
    int completionChoice = kCompletionNone;
    int updateNotices = 0;
    int progressWindowsCreated = 0;
    bool makeProgressWindows = false;
    FakeProgress* lastProgress = nullptr;  // owned by its controller
    std::vector<std::string> launches;
};

// A run of the protocol driver: writes its bytes into the working file and ends with the result it
// is given.  With holdUntilStopped it waits for the controller's Stop first.
class TestDriver : public ProtocolDriver, public SessionControl {
public:
    TestDriver()
        : started(CreateEventA(NULL, TRUE, FALSE, NULL)), stopped(CreateEventA(NULL, TRUE, FALSE, NULL))
    {
        for (DWORD s = kUrlSchemeFtp; s <= kUrlSchemeRtmp; ++s)
            SetProtocolDriver(s, this);
    }
    ~TestDriver() override
    {
        for (DWORD s = kUrlSchemeFtp; s <= kUrlSchemeRtmp; ++s)
            SetProtocolDriver(s, NULL);
        CloseHandle(started);
        CloseHandle(stopped);
    }
    int Run(SessionManager& d) override
    {
        InterlockedIncrement(&runs);
        d.session = this;
        SetEvent(started);
        if (duringRun)
            duringRun(d);
        if (holdUntilStopped)
            WaitForSingleObject(stopped, 20000);
        if (d.url.localFileName) {
            HANDLE f = CreateFileA(d.url.localFileName, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
            DWORD written = 0;
            if (f != INVALID_HANDLE_VALUE) {
                WriteFile(f, content.data(), (DWORD)content.size(), &written, NULL);
                CloseHandle(f);
            }
        }
        d.downloaded = (__int64)content.size();
        d.fileSize = d.downloaded;
        // A session that a stop ends answers 30016, whatever it would have given.
        d.result = d.stopRequested ? 30016 : resultToGive;
        d.ProcessCancelDownload();
        d.session = NULL;
        d.FinishRun();
        return d.result;
    }
    void Stop() override
    {
        InterlockedIncrement(&stops);
        SetEvent(stopped);
    }
    void SaveSpeedLimiterMode() override {}
    void EraseChunks() override { InterlockedIncrement(&erased); }
    void FillRunView(RunView& view, int) override { view.running = true; }
    void SetSpeedLimiter(bool) override {}

    HANDLE started;
    HANDLE stopped;
    volatile LONG runs = 0;
    volatile LONG stops = 0;
    volatile LONG erased = 0;
    bool holdUntilStopped = false;
    std::function<void(SessionManager&)> duringRun;  // on the worker thread, before the bytes
    int resultToGive = 0;
    std::string content = "0123456789";
};

} // namespace orxtest
