// dialogs/DialogDownloadUi.cpp
#include "dialogs/DialogDownloadUi.h"
#include "dialogs/CDownlProgressDlg.h"
#include "dialogs/CDownloadCompleteDlg.h"
#include "dialogs/CLoginPromptDlg.h"

bool DialogDownloadUi::PromptLogin(const char* schemePrefix, const char* server, const char* realm, HWND parent,
                                   CString& user, CString& password)
{
    CWnd* owner = parent ? CWnd::FromHandle(parent) : NULL;
    CLoginPromptDlg dialog(schemePrefix, server, realm, owner);
    if (dialog.DoModal() != IDOK)
        return false;
    user = dialog.userName;
    password = dialog.password;
    return true;
}

ProgressWindow* DialogDownloadUi::CreateProgressWindow(SessionManager& download)
{
    CDownlProgressDlg* window = new CDownlProgressDlg(&download);
    if (!window->Create()) {
        delete window;
        return NULL;
    }
    return window;
}

int DialogDownloadUi::ShowCompletion(__int64 bytes, int sizeKnown, const wchar_t* path, const wchar_t* displayUrl,
                                     HWND parent)
{
    if (m_quietCompletion)
        return kCompletionNone;
    return RunDownloadCompleteDlg(bytes, sizeKnown, path, displayUrl, parent);
}
