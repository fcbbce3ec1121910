// tests/engine/EngineTestSupport.h
#pragma once
#include <windows.h>
#include <deque>
#include <string>
#include <vector>
#include "engine/DownloadUi.h"
#include "engine/SessionManager.h"
#include "foundation/SettingsKey.h"

namespace orxtest {

inline std::string Narrow(const wchar_t* text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, NULL, NULL);
    return out;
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
    ProgressWindow* CreateProgressWindow(SessionManager&) override { return NULL; }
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
    std::vector<std::string> launches;
};

} // namespace orxtest
