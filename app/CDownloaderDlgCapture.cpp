// app/CDownloaderDlgCapture.cpp
// What the main window keeps for the link capture: the cancelled-address and address-exception
// lists (the receiver, the download dialog and the cancel flow read them), the special keys and
// the drop-target window.
#include "app/CDownloaderDlg.h"
#include "app/CDropTargetDlg.h"
#include "app/CancelledDownloads.h"
#include "foundation/SettingsKey.h"
#include "integration/CCancelAutoDownloadDlg.h"
#include "integration/CancelledUrlList.h"
#include "integration/UrlExceptionList.h"
#include "options/SpecialKeysSettings.h"
#include <string>
#include <vector>

class LinkCapture : public CancelledDownloads {
public:
    explicit LinkCapture(CDownloaderDlg* owner) : dropTarget(owner), owner(owner) {}

    bool CheckAndCount(const char* address) override { return cancelled.CheckAndCount(address); }
    bool FindRecentSiteMask(const char* host, const char* address, CString& addressMask, CString& hostMask,
                            bool& hostMaskApplies) override
    {
        int siteFlag = 0;
        bool found = cancelled.FindRecentSiteMask(host, address, addressMask, hostMask, siteFlag);
        hostMaskApplies = siteFlag == 1;
        return found;
    }
    void RunCancelDialog(const char* site, const char* address, const CancelledAutoDownload& record,
                         int mode) override
    {
        RunCancelAutoDownloadDialog(site, address, record, mode, owner->m_hWnd);
    }

    CancelledUrlList cancelled;
    UrlExceptionList exceptions;
    CDropTargetDlg dropTarget;
    CDownloaderDlg* owner;
};

namespace {

std::wstring FullFolder(const wchar_t* folder)
{
    std::vector<wchar_t> full(MAX_PATH * 4, L'\0');
    DWORD n = folder && *folder ? GetFullPathNameW(folder, static_cast<DWORD>(full.size()), full.data(), NULL) : 0;
    if (n == 0 || n >= full.size())
        return std::wstring();
    std::wstring out(full.data());
    if (out.back() != L'\\')
        out += L'\\';
    return out;
}

} // namespace

void CDownloaderDlg::InitLinkCapture()
{
    try {
        if (linkCapture)
            return;
        linkCapture = new LinkCapture(this);
        SetUrlExceptionList(&linkCapture->exceptions);
        if (!GetCancelledDownloads())
            SetCancelledDownloads(linkCapture);
        GetSpecialKeysSettings();
        // Made at the start, shown as the user left it.
        ShowDropTarget(ReadSettingDword("ShowDropTarget", 0) != 0);
    } catch (...) {
        errorLog.Write("Unknown error during CDownloaderDlg::InitLinkCapture()\n", 1);
    }
}

void CDownloaderDlg::EndLinkCapture()
{
    if (!linkCapture)
        return;
    if (GetUrlExceptionList() == &linkCapture->exceptions)
        SetUrlExceptionList(nullptr);
    if (GetCancelledDownloads() == linkCapture)
        SetCancelledDownloads(nullptr);
    linkCapture->dropTarget.DestroyWindow();
    delete linkCapture;
    linkCapture = nullptr;
}

bool CDownloaderDlg::ShowDropTarget(bool show)
{
    if (!linkCapture)
        return false;
    CDropTargetDlg& window = linkCapture->dropTarget;
    if (!window.m_hWnd && !window.Create(CDropTargetDlg::IDD, this))
        return false;
    ::ShowWindow(window.m_hWnd, show ? SW_SHOWNOACTIVATE : SW_HIDE);
    return true;
}

bool CDownloaderDlg::IsCategoryFolder(const wchar_t* folder)
{
    const std::wstring wanted = FullFolder(folder);
    if (wanted.empty())
        return false;
    for (INT_PTR i = 0; i < categories.GetSize(); ++i) {
        const std::wstring root = FullFolder(categories[i].folder.GetText());
        if (!root.empty() && wanted.size() >= root.size() && _wcsnicmp(wanted.c_str(), root.c_str(), root.size()) == 0)
            return true;
    }
    return false;
}
