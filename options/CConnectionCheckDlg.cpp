// options/CConnectionCheckDlg.cpp
#include "options/CConnectionCheckDlg.h"
#include "engine/DownloadResult.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/SettingsKey.h"
#include "options/ServiceDownload.h"
#include "options/UpdateSettings.h"
#include "platform/OrxMessageBox.h"
#include "scheduler/CDUP.h"
#include <string>

namespace {

const char kTestPageFolder[] = "/";
const char kTestPageName[] = "testing.html";

// The code of the last failed check the user ran, "%ld" under the program key's `netApps`.
void StoreFailureCode(int code)
{
    HKEY key = NULL;
    if (!g_orxRegKey ||
        RegCreateKeyExA(g_orxRegKey, "netApps", 0, NULL, 0, KEY_SET_VALUE, NULL, &key, NULL) != ERROR_SUCCESS)
        return;
    char text[16];
    wsprintfA(text, "%ld", static_cast<long>(code));
    RegSetValueExA(key, "00000STRes", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), lstrlenA(text) + 1);
    RegCloseKey(key);
}

} // namespace

CConnectionCheckDlg::CConnectionCheckDlg(CWnd* parent) : CServiceDialog(IDD, parent) {}

CConnectionCheckDlg::~CConnectionCheckDlg() = default;

BOOL CConnectionCheckDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    try {
        InitServiceDialog();
        SetDlgItemText(IDC_CC_STATUS, GetFixedText(20536));
        StartTest();
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CConnectionCheckDlg::OnInitDialog()\n", 1);
    }
    return TRUE;
}

void CConnectionCheckDlg::StartTest()
{
    m_test.reset(new ServiceDownload);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CC_CHECK), FALSE);
    if (automatic)
        m_test->SetQuiet();
    m_test->SetByteLimit(kTestPageLimit);
    // An address that does not parse, or a run that cannot start, fails at the first tick.
    if (m_test->SetAddress(UpdateServerAddress(), kTestPageFolder, kTestPageName))
        m_test->Start();
    m_timerArmed = ::SetTimer(m_hWnd, kTimer, kTickMs, NULL) != 0;
    if (!m_timerArmed)
        OnTick();
}

void CConnectionCheckDlg::OnTick()
{
    if (!m_test || m_test->Poll() == ServiceDownload::kRunning)
        return;
    if (m_timerArmed)
        ::KillTimer(m_hWnd, kTimer);
    m_timerArmed = false;
    bool complete = m_test->Poll() == ServiceDownload::kComplete;
    int code = m_test->Download().result;
    std::string page;
    bool whole = complete && m_test->ReadFile(kTestPageLimit, &page);
    m_test.reset();
    if (complete) {
        result = automatic && (!whole || page.size() != kTestPageBytes) ? -1 : 1;
        EndDialog(IDOK);
    } else if (automatic) {
        result = -1;
        EndDialog(IDOK);
    } else {
        OnTestFailed(code);
    }
}

// The dialog stays for another try.
void CConnectionCheckDlg::OnTestFailed(int code)
{
    if (!firstRun)
        StoreFailureCode(code);
    CDUP* dialUp = GetDialUpManager();
    if (code == kResultNoInternet2)
        result = 0;
    else
        result = dialUp && dialUp->iCntd(0) ? -1 : 0;
    OrxMessageBox(m_hWnd, GetFixedText(firstRun ? 20543 : 20544), GetFixedText(20534),
                  MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CC_CHECK), TRUE);
}

BOOL CConnectionCheckDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) <= 1 && LOWORD(wParam) == IDC_CC_CHECK) {
        if (!m_test) {
            result = 0;
            StartTest();
        }
        return TRUE;
    }
    // Enter is no Cancel: only the button and Escape end a check.
    if (HIWORD(wParam) <= 1 && LOWORD(wParam) == IDOK)
        return TRUE;
    return CServiceDialog::OnCommand(wParam, lParam);
}

BOOL CConnectionCheckDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_TIMER:
        if (wParam != kTimer || !m_timerArmed)
            return FALSE;
        OnTick();
        *pResult = 0;
        return TRUE;
    case WM_DESTROY:
        if (m_timerArmed)
            ::KillTimer(m_hWnd, kTimer);
        m_timerArmed = false;
        // A test still running is stopped; its object goes when its thread has left it.
        m_test.reset();
        break;
    }
    return CServiceDialog::OnWndMsg(message, wParam, lParam, pResult);
}
