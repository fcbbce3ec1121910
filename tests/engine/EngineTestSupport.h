// tests/engine/EngineTestSupport.h
#pragma once
#include <windows.h>
#include <deque>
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

struct AskRecord {
    std::string text;
    std::string caption;
    UINT type;
    DWORD thread;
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
    ProgressWindow* CreateProgressWindow(SessionManager&) override
    {
        ++progressWindowsCreated;
        return NULL;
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
        d.result = resultToGive;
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

    HANDLE started;
    HANDLE stopped;
    volatile LONG runs = 0;
    volatile LONG stops = 0;
    volatile LONG erased = 0;
    bool holdUntilStopped = false;
    int resultToGive = 0;
    std::string content = "0123456789";
};

} // namespace orxtest
