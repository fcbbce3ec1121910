// options/CUpdateNoticeDlg.h
#pragma once
#include "engine/DownloadUi.h"
#include "options/CServiceDialog.h"
#include "resources/OrxApp/CUpdateNoticeDlgRes.h"

// "Orx update notice": why an automatic update check may have been blocked, with a link to the
// vendor's page about it.  Shown once per user (`bHDIShwd`).
class CUpdateNoticeDlg : public CServiceDialog {
public:
    enum { IDD = IDD_UPDATE_NOTICE };
    explicit CUpdateNoticeDlg(CWnd* parent = NULL) : CServiceDialog(IDD, parent) {}
    ~CUpdateNoticeDlg() override;

    // The page "Read more" opens: the update host's "/support/updateblocked.html".
    static CString ReadMoreAddress();

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    HFONT m_linkFont = NULL;
    HBRUSH m_face = NULL;
};

// The engine marks the end of an automatic check whose request may have been blocked (it writes
// `bHDIShwd` first); the check's own thread shows the notice once its download has ended, so that
// no download thread waits on a dialog.
void MarkUpdateNoticeDue();
bool TakeUpdateNoticeDue();
void ShowUpdateNoticeDialog();

// The program's DownloadUi with the update notice: everything else goes to the one it wraps.
class UpdateNoticeUi : public DownloadUi {
public:
    explicit UpdateNoticeUi(DownloadUi& other) : m_other(other) {}
    int Ask(HWND parent, const wchar_t* text, const wchar_t* caption, UINT type) override
    {
        return m_other.Ask(parent, text, caption, type);
    }
    bool PromptLogin(const char* schemePrefix, const char* server, const char* realm, HWND parent, CString& user,
                     CString& password) override
    {
        return m_other.PromptLogin(schemePrefix, server, realm, parent, user, password);
    }
    int ShowCompletion(__int64 bytes, int sizeKnown, const wchar_t* path, const wchar_t* displayUrl,
                       HWND parent) override
    {
        return m_other.ShowCompletion(bytes, sizeKnown, path, displayUrl, parent);
    }
    void ShowUpdateNotice() override { MarkUpdateNoticeDue(); }
    ProgressWindow* CreateProgressWindow(SessionManager& download) override
    {
        return m_other.CreateProgressWindow(download);
    }
    bool Launch(const wchar_t* program, const wchar_t* parameters, const wchar_t* verb) override
    {
        return m_other.Launch(program, parameters, verb);
    }

private:
    DownloadUi& m_other;
};
