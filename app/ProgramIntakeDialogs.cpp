// app/ProgramIntakeDialogs.cpp
#include "app/ProgramIntakeDialogs.h"
#include "app/AppPointers.h"
#include "app/COrxFoldersTree.h"
#include "app/DownloadInfoLinks.h"
#include "dialogs/CAddUrlDlg.h"
#include "dialogs/CDownload.h"
#include "dialogs/CDuplicateLinkDlg.h"
#include "dialogs/CPropDlg.h"
#include "dialogs/CStopWaitingDlg.h"
#include "dialogs/CTakeOverFailedDlg.h"
#include "engine/SessionManager.h"
#include "integration/GALFIED.h"
#include "scheduler/CQueueSelPanelDlg.h"
#include "urlmodel/SiteLoginStore.h"

CWnd* LinksListDialogPtr = nullptr;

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

bool ProgramIntakeDialogs::AskAddress(HWND owner, const char* initial, CString& address, bool& withLogin,
                                      CString& user, CString& password)
{
    CAddUrlDlg dialog(owner ? CWnd::FromHandle(owner) : NULL);
    dialog.siteLogins = SiteLoginsPtr;
    if (initial && *initial) {
        dialog.presetAddress = initial;
        dialog.hasPresetAddress = 1;
    }
    if (dialog.DoModal() != IDOK)
        return false;
    address = dialog.address;
    withLogin = dialog.useLogin == BST_CHECKED;
    user = withLogin ? dialog.user : CString();
    password = withLogin ? dialog.password : CString();
    return true;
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

bool ProgramIntakeDialogs::ShowLinksList(const LinksListRequest& request, LinksListAnswer& answer)
{
    if (!request.links)
        return false;
    DownloadInfoLinks categories(request.owner, request.categories, request.list, request.tree);
    // Owned by the desktop: it may stay while the main window is hidden.
    GALFIED dialog(request.categories, &categories, request.links, request.owner, NULL, request.batchPattern,
                   request.names, request.mode);
    dialog.downloads = request.downloads;
    dialog.chooseQueue = [&dialog](const RECT& button, long& queue, bool& startNow) {
        CQueueSelPanelDlg panel(button.left, button.top, button.right, button.bottom,
                                CQueueSelPanelDlg::kContextLinksList, CWnd::FromHandle(dialog.m_hWnd));
        if (panel.DoModal() != IDOK)
            return false;
        queue = panel.queueId;
        startNow = panel.startQueue != FALSE;
        return true;
    };
    // Owned by the links dialog, which stays disabled until they close.
    dialog.editLink = [](HWND owner, SessionManager& download) {
        CPropDlg properties(&download, 0, 0, CWnd::FromHandle(owner));
        properties.DoModal();
    };
    CWnd* outer = LinksListDialogPtr;
    LinksListDialogPtr = &dialog;
    const INT_PTR result = dialog.DoModal();
    LinksListDialogPtr = outer;
    if (result != IDOK)
        return false;
    answer.skip.clear();
    for (const LinkRecord& record : dialog.records)
        answer.skip.push_back(record.skip ? 1 : 0);
    answer.queueId = dialog.queueId;
    answer.startQueue = dialog.startQueue;
    return true;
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
