// options/CConnectionCheckDlg.h
#pragma once
#include <memory>
#include "options/CServiceDialog.h"
#include "resources/OrxApp/CConnectionCheckDlgRes.h"

class ServiceDownload;

// "Checking Internet Connection": fetches the vendor's small test page and tells whether the
// program reaches the Internet.  Automatic: no messages, ends after one test, and only a page of
// exactly kTestPageBytes counts.  Interactive: a failure tells so and waits for Check or Cancel.
class CConnectionCheckDlg : public CServiceDialog {
public:
    enum { IDD = IDD_CONNECTION_CHECK, kTimer = 1, kTickMs = 200, kTestPageBytes = 107 };
    // A test page is read up to this many bytes; a longer one is no test page.
    enum { kTestPageLimit = 4096 };

    explicit CConnectionCheckDlg(CWnd* parent);
    ~CConnectionCheckDlg() override;

    // 1 the page arrived; 0 it did not and the computer is offline (or dialing was cancelled);
    // -1 it did not although the computer is online, or (automatic) it was not the test page.
    int result = 0;
    int secondResult = 0;
    int automatic = 0;
    // The failure message is the first run's, and no result code is stored.
    int firstRun = 0;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void StartTest();
    void OnTick();
    void OnTestFailed(int code);

    std::unique_ptr<ServiceDownload> m_test;
    bool m_timerArmed = false;
};
