// grabber_helper/GrHlpDialogGuard.cpp
#include "grabber_helper/GrHlpDialogGuard.h"
#include "platform/TextHelpers.h"
#include <cstring>

namespace {

HHOOK g_cbtHook = NULL;
HHOOK g_shellHook = NULL;
int g_mode = 2;
thread_local bool t_ownCreation = false;
// The word of the handshake under way on this thread: a WM_USER naming any other is no handshake.
thread_local DWORD* t_handshakeWord = nullptr;

bool IsDialogClass(const char* name)
{
    return std::strncmp(name, "#32770", 6) == 0;
}

bool AnswersHandshake(HWND window)
{
    DWORD word = kGrHlpAskMarker;
    DWORD_PTR ignored = 0;
    t_handshakeWord = &word;
    ::SendMessageTimeoutA(window, WM_USER, 0, reinterpret_cast<LPARAM>(&word), SMTO_NORMAL, 1000, &ignored);
    t_handshakeWord = nullptr;
    return word == kGrHlpOwnMarker;
}

LRESULT OnCreating(HWND window, int code, WPARAM wParam, LPARAM lParam)
{
    char name[257] = "";
    ::GetClassNameA(window, name, sizeof name);
    if (std::strcmp(name, "OrxGrabberHlp class3") == 0)
        return 0;
    if (IsDialogClass(name) && !CGrHlpDialog::TakeOwnCreation() && !AnswersHandshake(window)) {
        ::PostMessageA(window, WM_CLOSE, 0, 0);
        ::PostMessageA(window, WM_DESTROY, 0, 0);
        return 1;
    }
    return ::CallNextHookEx(g_cbtHook, code, wParam, lParam);
}

LRESULT OnActivating(HWND window)
{
    char name[257] = "";
    ::GetClassNameA(window, name, sizeof name);
    if (IsDialogClass(name)) {
        if (AnswersHandshake(window))
            return g_mode == 1 ? 0 : 1;
        ::SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_NORMAL, 1000, NULL);
        ::SendMessageTimeoutA(window, WM_DESTROY, 0, 0, SMTO_NORMAL, 1000, NULL);
        return 1;
    }
    if (std::strcmp(name, "tooltips_class32") == 0)
        ::SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_NORMAL, 1000, NULL);
    return 1;
}

LRESULT CALLBACK SuppressDialogsHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND)
        return OnCreating(reinterpret_cast<HWND>(wParam), code, wParam, lParam);
    if (code == HCBT_ACTIVATE || code == HCBT_SETFOCUS) {
        if (wParam)
            return OnActivating(reinterpret_cast<HWND>(wParam));
    }
    return ::CallNextHookEx(g_cbtHook, code, wParam, lParam);
}

// The shell hook's codes mean other things than the CBT hook's: it passes everything on.
LRESULT CALLBACK PassShellHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    return ::CallNextHookEx(g_shellHook, code, wParam, lParam);
}

} // namespace

void InstallDialogGuard()
{
    const DWORD thread = ::GetCurrentThreadId();
    if (!g_cbtHook)
        g_cbtHook = ::SetWindowsHookExA(WH_CBT, SuppressDialogsHookProc, NULL, thread);
    if (!g_shellHook)
        g_shellHook = ::SetWindowsHookExA(WH_SHELL, PassShellHookProc, NULL, thread);
}

void RemoveDialogGuard()
{
    if (g_cbtHook)
        ::UnhookWindowsHookEx(g_cbtHook);
    if (g_shellHook)
        ::UnhookWindowsHookEx(g_shellHook);
    g_cbtHook = NULL;
    g_shellHook = NULL;
}

bool DialogGuardInstalled()
{
    return g_cbtHook != NULL;
}

void SetDialogGuardMode(int mode)
{
    g_mode = mode;
}

bool CGrHlpDialog::TakeOwnCreation()
{
    const bool own = t_ownCreation;
    t_ownCreation = false;
    return own;
}

INT_PTR CGrHlpDialog::DoModal()
{
    t_ownCreation = true;
    INT_PTR result = CDialog::DoModal();
    t_ownCreation = false;
    return result;
}

BOOL CGrHlpDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    t_ownCreation = true;
    BOOL created = CDialog::Create(nIDTemplate, pParentWnd);
    t_ownCreation = false;
    return created;
}

BOOL CGrHlpDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_USER) {
        // Only the guard of this thread asks, with a word it names; no other lParam is read.
        DWORD* word = t_handshakeWord;
        if (word && lParam == reinterpret_cast<LPARAM>(word) && *word == kGrHlpAskMarker)
            *word = kGrHlpOwnMarker;
        *pResult = 0;
        return TRUE;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, pResult);
}
