// tests/grabber_helper/GrHlpEngineStandIn.h
#pragma once
#include "grabber/engine/GrHlpChannel.h"
#include <functional>
#include <string>
#include <vector>

// A window of the test's thread that stands in for the engine's hidden window 2: it records what
// a helper sends and answers fetch requests as the test says.
class GrHlpEngineStandIn {
public:
    struct Event {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        ULONG_PTR kind;       // WM_COPYDATA's dwData
        std::string data;     // WM_COPYDATA's bytes
    };
    // A fetch request's answer: a file sent during the call (result 0), or none (result 1).
    typedef std::function<bool(const GrHlpFetchRequest& request, std::string* file, std::string* type)> Answer;

    GrHlpEngineStandIn();
    ~GrHlpEngineStandIn();
    HWND Window() const { return m_window; }
    // "/w <handle>" as the engine writes it.
    std::string Handle() const;

    std::vector<Event> events;
    Answer answer;
    // Result 0 ("answered") with no answer sent: the helper serves what its slot holds.
    bool claimAnswered = false;

    // Delivers this thread's messages until the condition holds; false when the time is up first.
    bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);
    size_t Count(UINT message, WPARAM wParam = 0) const;
    const Event* Last(UINT message, WPARAM wParam = 0) const;
    std::vector<GrHlpFetchRequest> Requests() const;

private:
    static LRESULT CALLBACK Proc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnCopyData(WPARAM wParam, const COPYDATASTRUCT* copy);
    HWND m_window = NULL;
};

// Starts OrxGrHlp.exe (built beside OrxApp.exe) with these parameters; the process handle or NULL.
HANDLE StartGrHlp(const std::string& parameters);

// A started helper, ended when it still runs as the test leaves.
struct GrHlpProcess {
    HANDLE process = NULL;
    ~GrHlpProcess();
    bool Ended() const { return ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }
    DWORD ExitCode() const;
};

// A command to the helper's hidden window (the hello's wParam); its result, 0 when it failed.
DWORD_PTR SendHelperCommand(const GrHlpEngineStandIn& engine, WPARAM command);
