// options/CConfirm.h
#pragma once
#include <memory>
#include <string>
#include "options/CServiceDialog.h"
#include "options/UpdateSettings.h"
#include "resources/OrxApp/CConfirmRes.h"

class CDUP;
class ServiceDownload;

// "New version of Orvex is available": the release notes as plain text; "Update now" fetches the
// updater and its signature, and once the signature holds starts it and ends the program.
class CConfirm : public CServiceDialog {
public:
    enum { IDD = IDD_CONFIRM_UPDATE, kTimer = 1, kTimerMs = 500 };
    explicit CConfirm(CWnd* parent = NULL);
    ~CConfirm() override;

    // Set before DoModal.
    CString releaseDate;
    std::string notes;
    CDUP* dialUp = nullptr;
    UpdateEndpoint endpoint;

    INT_PTR DoModal() override;

    // The updater's place: the program folder's "orxupdt.exe".
    static std::wstring UpdaterPath();

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnCancel() override;

private:
    void ShowNotes();
    void OnYes();
    void OnTimer();
    bool StartSignature();
    void FinishUpdate();

    enum Stage { kIdle, kUpdater, kSignature };
    Stage m_stage = kIdle;
    bool m_timerArmed = false;
    std::unique_ptr<ServiceDownload> m_updater;
    std::unique_ptr<ServiceDownload> m_signature;
    HICON m_icon = NULL;
};
