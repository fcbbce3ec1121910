// tests/grabber/ui/GrPageHost.h
#pragma once
// A small top-level window that holds one grabber wizard page as its child, as the wizard does,
// and keeps the commands the page sends it; real input (xdotool) runs on a thread of its own while
// the test's thread serves the windows.
#include "platform/mfc/CDialog.h"
#include "tests/options/SheetInput.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ModalDialogDriver.h"
#include <string>
#include <utility>
#include <vector>

namespace orxtest {

const char kGrPageHostCaption[] = "Grabber page host";

class GrPageHost {
public:
    GrPageHost()
    {
        WNDCLASSA c = {};
        c.lpfnWndProc = Proc;
        c.hInstance = GetModuleHandleA(NULL);
        c.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        c.lpszClassName = "OrxGrPageHost";
        RegisterClassA(&c);
        window = CreateWindowExA(0, c.lpszClassName, kGrPageHostCaption, WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE,
                                 40, 40, 640, 480, NULL, NULL, c.hInstance, this);
        wrapper.Attach(window);
    }
    ~GrPageHost()
    {
        wrapper.Detach();
        DestroyWindow(window);
    }

    // Creates the page as the host's child and shows it.
    bool Show(CDialog& page, UINT id)
    {
        if (!page.Create(id, &wrapper))
            return false;
        SetWindowPos(page.m_hWnd, NULL, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
        // A first click must reach the page, not only activate the host.
        SetForegroundWindow(window);
        return true;
    }

    // Runs the steps once the host shows on the display, serving this thread's windows meanwhile;
    // the script's failure, empty when it ran through.
    static std::string Run(const std::function<void(InputScript&)>& steps)
    {
        InputScript script([&](InputScript& s) {
            if (!s.Xdotool({"search", "--sync", "--onlyvisible", "--name", std::string("^") + kGrPageHostCaption + "$"}))
                return;
            steps(s);
        });
        PumpUntil([&] { return script.Done(); }, 60000);
        return script.Done() ? script.Failure() : "the script did not end";
    }

    HWND window = NULL;
    // The WM_COMMAND ids and lParams the host was sent.
    std::vector<std::pair<WPARAM, LPARAM>> commands;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE)
            SetWindowLongPtrA(hwnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
        GrPageHost* self = reinterpret_cast<GrPageHost*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        // The pages' own commands to the wizard, not their controls' notifications.
        if (message == WM_COMMAND && self && LOWORD(wParam) >= 5000)
            self->commands.push_back({wParam, lParam});
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }

    CWnd wrapper;
};

} // namespace orxtest
