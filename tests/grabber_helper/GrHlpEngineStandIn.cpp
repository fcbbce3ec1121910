// tests/grabber_helper/GrHlpEngineStandIn.cpp
#include "tests/grabber_helper/GrHlpEngineStandIn.h"
#include <cstdio>

namespace {
const char kStandInClass[] = "Orx GrHlp engine stand-in";
}

GrHlpEngineStandIn::GrHlpEngineStandIn()
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = Proc;
    windowClass.hInstance = ::GetModuleHandleA(NULL);
    windowClass.lpszClassName = kStandInClass;
    ::RegisterClassA(&windowClass);
    m_window = ::CreateWindowExA(0, kStandInClass, kGrHlpEngineTitle, WS_OVERLAPPED, 0, 0, 10, 10, NULL, NULL,
                                 windowClass.hInstance, NULL);
    ::SetWindowLongPtrA(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

GrHlpEngineStandIn::~GrHlpEngineStandIn()
{
    ::DestroyWindow(m_window);
}

std::string GrHlpEngineStandIn::Handle() const
{
    char text[32];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(reinterpret_cast<LONG_PTR>(m_window)));
    return text;
}

LRESULT CALLBACK GrHlpEngineStandIn::Proc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    GrHlpEngineStandIn* self = reinterpret_cast<GrHlpEngineStandIn*>(::GetWindowLongPtrA(hWnd, GWLP_USERDATA));
    if (!self)
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    if (message == WM_COPYDATA)
        return self->OnCopyData(wParam, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    if (message == WM_GRHLP_HELLO || message == WM_COMMAND) {
        self->events.push_back(Event{message, wParam, lParam, 0, std::string()});
        return 0;
    }
    return ::DefWindowProcA(hWnd, message, wParam, lParam);
}

LRESULT GrHlpEngineStandIn::OnCopyData(WPARAM wParam, const COPYDATASTRUCT* copy)
{
    Event event{WM_COPYDATA, wParam, 0, copy->dwData,
                std::string(static_cast<const char*>(copy->lpData), copy->cbData)};
    events.push_back(event);
    GrHlpFetchRequest request;
    if (copy->dwData != kGrHlpFetchRequest || !GrHlpReadFetchRequest(copy->lpData, copy->cbData, request))
        return 1;
    if (claimAnswered)
        return kGrHlpAnsweredNow;
    std::string file, type;
    if (!answer || !answer(request, &file, &type))
        return kGrHlpAnswerLater;
    GrHlpFetchAnswer record;
    GrHlpBuildFetchAnswer(request.requestIndex, file, type, record);
    COPYDATASTRUCT reply = GrHlpCopyData(kGrHlpFetchAnswer, &record, sizeof record);
    ::SendMessageA(reinterpret_cast<HWND>(wParam), WM_COPYDATA, reinterpret_cast<WPARAM>(m_window),
                   reinterpret_cast<LPARAM>(&reply));
    return kGrHlpAnsweredNow;
}

bool GrHlpEngineStandIn::PumpUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    const DWORD start = ::GetTickCount();
    for (;;) {
        MSG msg;
        while (::PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        if (done())
            return true;
        const DWORD spent = ::GetTickCount() - start;
        if (spent >= timeoutMs)
            return false;
        // What another process does sends nothing here: the condition is looked at again soon.
        const DWORD slice = timeoutMs - spent < 20 ? timeoutMs - spent : 20;
        ::MsgWaitForMultipleObjects(0, NULL, FALSE, slice, QS_ALLINPUT);
    }
}

size_t GrHlpEngineStandIn::Count(UINT message, WPARAM wParam) const
{
    size_t count = 0;
    for (const Event& event : events) {
        if (event.message == message && (message != WM_COMMAND || event.wParam == wParam) &&
            (message != WM_COPYDATA || event.kind == wParam))
            ++count;
    }
    return count;
}

const GrHlpEngineStandIn::Event* GrHlpEngineStandIn::Last(UINT message, WPARAM wParam) const
{
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if (it->message == message && (message != WM_COMMAND || it->wParam == wParam) &&
            (message != WM_COPYDATA || it->kind == wParam))
            return &*it;
    }
    return nullptr;
}

std::vector<GrHlpFetchRequest> GrHlpEngineStandIn::Requests() const
{
    std::vector<GrHlpFetchRequest> requests;
    for (const Event& event : events) {
        GrHlpFetchRequest request;
        if (event.message == WM_COPYDATA && event.kind == kGrHlpFetchRequest &&
            GrHlpReadFetchRequest(event.data.data(), static_cast<__int64>(event.data.size()), request))
            requests.push_back(request);
    }
    return requests;
}

HANDLE StartGrHlp(const std::string& parameters)
{
    char self[MAX_PATH];
    ::GetModuleFileNameA(NULL, self, MAX_PATH);
    std::string folder(self);
    folder.resize(folder.rfind('\\'));
    folder.resize(folder.rfind('\\'));
    const std::string program = folder + "\\app\\OrxGrHlp.exe";
    std::string line = "\"" + program + "\" " + parameters;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessA(program.c_str(), &line[0], NULL, NULL, FALSE, 0, NULL, folder.c_str(), &startup, &process))
        return NULL;
    ::CloseHandle(process.hThread);
    return process.hProcess;
}

GrHlpProcess::~GrHlpProcess()
{
    if (process && !Ended()) {
        ::TerminateProcess(process, 1);
        ::WaitForSingleObject(process, 10000);
    }
    if (process)
        ::CloseHandle(process);
}

DWORD GrHlpProcess::ExitCode() const
{
    DWORD code = 999;
    ::GetExitCodeProcess(process, &code);
    return code;
}

DWORD_PTR SendHelperCommand(const GrHlpEngineStandIn& engine, WPARAM command)
{
    const GrHlpEngineStandIn::Event* hello = engine.Last(WM_GRHLP_HELLO);
    DWORD_PTR result = 0;
    if (!hello || !::SendMessageTimeoutA(reinterpret_cast<HWND>(hello->wParam), WM_COMMAND, command, 0, SMTO_NORMAL,
                                         5000, &result))
        return 0;
    return result;
}
