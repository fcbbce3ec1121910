// options/CDownloadComponents.h
#pragma once
#include <memory>
#include "foundation/WideString.h"
#include "options/CServiceDialog.h"
#include "resources/OrxApp/CDownloadComponentsRes.h"

class CDUP;
class ServiceDownload;

// "Download Orx components": fetches one file of the program (a help file, a language file, the
// browser package) with its signature, asking first when told to; the file is put in place only
// when its signature holds.  DoModal gives IDOK when the file is there, IDCANCEL otherwise.
class CDownloadComponents : public CServiceDialog {
public:
    enum { IDD = IDD_DOWNLOAD_COMPONENTS, kPollTimer = 1, kPollMs = 400, kHideTimer = 2, kHideMs = 200 };
    explicit CDownloadComponents(CWnd* parent = NULL);
    ~CDownloadComponents() override;

    // Set before DoModal.
    CDUP* dialUp = nullptr;
    CString question;      // shown when askFirst is set
    WideString localPath;  // where the file goes
    bool askFirst = false;
    CString host;          // "http://host[:port]" or "https://host[:port]"
    CString fileName;      // a bare name
    CString serverFolder;  // "/languages/", "/data/v4/", ...

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void StartDownload();
    void OnPollTimer();
    bool StartSignature();
    bool PlaceFile();
    void Finish(int result);

    enum Stage { kAsking, kFile, kSignature, kDone };
    Stage m_stage = kAsking;
    bool m_pollArmed = false;
    bool m_hideArmed = false;
    std::unique_ptr<ServiceDownload> m_file;
    std::unique_ptr<ServiceDownload> m_signature;
};

// A bare file name of a component: letters, digits, '_', '-' and '.', at most 64 characters,
// no "..".
bool IsComponentFileName(const char* name);

// Runs the dialog (owner window or none): true when the file arrived at localPath with a good
// signature.  question null: no question.  False at once for a host, folder or name the service
// does not take.
bool DownloadComponent(HWND owner, const char* question, const char* host, const char* serverFolder,
                       const char* fileName, const wchar_t* localPath);
// The help viewer's downloads (from the update host) go through the dialog from now on.
void InstallHelpFileDownloads();
