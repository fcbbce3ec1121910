// app/ProgramIntakeDialogs.cpp
#include "app/ProgramIntakeDialogs.h"
#include "app/DownloadInfoLinks.h"
#include "dialogs/CDownload.h"
#include "dialogs/CDuplicateLinkDlg.h"
#include "dialogs/CStopWaitingDlg.h"
#include "dialogs/CTakeOverFailedDlg.h"
#include "engine/SessionManager.h"

namespace {

// Constructed before the dialog that points at it.
struct LinksHolder {
    LinksHolder(const DownloadInfoRequest& r) : links(r.owner, r.categories, r.list, r.tree) {}
    DownloadInfoLinks links;
};

// The dialog with its own categories and neighbours, which live and die with it.
class ProgramDownloadInfo : private LinksHolder, public CDownload {
public:
    explicit ProgramDownloadInfo(const DownloadInfoRequest& r)
        : LinksHolder(r), CDownload(&links, r.folder, r.fileName)
    {
        neighbours = &links;
        downloads = r.downloads;
        mainWindow = r.owner;
        download = r.download;
        downloadId = r.download->id;
        caughtByBrowser = r.notForced ? 1 : 0;
        addressText = r.addressText;
        host = r.host;
    }
    BOOL CreateAndShow()
    {
        if (!CDownload::CreateAndShow())
            return FALSE;
        links.SetDialog(m_hWnd);
        return TRUE;
    }
};

} // namespace

int ProgramIntakeDialogs::AskDuplicate(HWND owner, const char* address)
{
    CDuplicateLinkDlg dialog(address, owner ? CWnd::FromHandle(owner) : NULL);
    return dialog.DoModal() == IDOK ? dialog.choice : -1;
}

bool ProgramIntakeDialogs::AskAddress(HWND, const char*, CString&, bool&, CString&, CString&)
{
    return false;
}

HWND ProgramIntakeDialogs::ShowDownloadInfo(const DownloadInfoRequest& request)
{
    if (!request.download)
        return NULL;
    ProgramDownloadInfo* dialog = new ProgramDownloadInfo(request);
    if (!dialog->CreateAndShow()) {
        delete dialog;
        return NULL;
    }
    return dialog->m_hWnd;
}

bool ProgramIntakeDialogs::ShowTakeOverFailed(HWND owner, const char* text)
{
    CTakeOverFailedDlg dialog(text, owner ? CWnd::FromHandle(owner) : NULL);
    return dialog.DoModal() == IDOK && dialog.dontShowAgain;
}

bool ProgramIntakeDialogs::ShowLinksList(HWND, CSessionsArray*, int)
{
    return false;
}

HWND ProgramIntakeDialogs::ShowStopWaiting(HWND notify, const wchar_t* fileName)
{
    CStopWaitingDlg* notice = new CStopWaitingDlg(notify, fileName);
    if (!notice->Create()) {
        delete notice;
        return NULL;
    }
    ::ShowWindow(notice->m_hWnd, SW_SHOW);
    return notice->m_hWnd;
}
