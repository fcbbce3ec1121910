// options/CDownloadComponents.cpp
#include "options/CDownloadComponents.h"
#include "engine/SessionManager.h"
#include "foundation/GlobalErrorLog.h"
#include "options/HelpViewer.h"
#include "options/ServiceDownload.h"
#include "options/SignatureCheck.h"
#include "options/UpdateSettings.h"
#include "platform/mfc/CWnd.h"
#include <cctype>
#include <cstring>

namespace {

const size_t kLongestComponentName = 64;

bool HelpFileDownload(HWND owner, const char* question, const char* serverFolder, const char* fileName,
                      const char* localPath)
{
    WideString path;
    path.AssignMultiByte(localPath ? localPath : "", CP_ACP);
    return DownloadComponent(owner, question, UpdateServerAddress(), serverFolder, fileName, path.GetText());
}

} // namespace

bool IsComponentFileName(const char* name)
{
    if (!name || !*name || std::strlen(name) > kLongestComponentName || std::strstr(name, ".."))
        return false;
    for (const char* c = name; *c; ++c)
        if (!(std::isalnum((unsigned char)*c) || *c == '_' || *c == '-' || *c == '.') || (unsigned char)*c >= 0x80)
            return false;
    return true;
}

bool DownloadComponent(HWND owner, const char* question, const char* host, const char* serverFolder,
                       const char* fileName, const wchar_t* localPath)
{
    if (!IsServiceServerAddress(host) || !IsServiceFolder(serverFolder) || !IsComponentFileName(fileName) ||
        !localPath || !*localPath)
        return false;
    try {
        CDownloadComponents dialog(owner ? CWnd::FromHandle(owner) : NULL);
        dialog.askFirst = question && *question;
        dialog.question = question ? question : "";
        dialog.host = host;
        dialog.serverFolder = serverFolder;
        dialog.fileName = fileName;
        dialog.localPath.Assign(localPath);
        return dialog.DoModal() == IDOK;
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CDownloadComponents::DoModal()\n", 1);
        return false;
    }
}

void InstallHelpFileDownloads()
{
    HelpViewer::SetHelpFileDownloader(&HelpFileDownload);
}

CDownloadComponents::CDownloadComponents(CWnd* parent) : CServiceDialog(IDD, parent) {}

CDownloadComponents::~CDownloadComponents() = default;

BOOL CDownloadComponents::OnInitDialog()
{
    CDialog::OnInitDialog();
    try {
        InitServiceDialog();
        if (askFirst) {
            ::SetDlgItemTextA(m_hWnd, IDC_DCOMP_TEXT, question);
            return TRUE;
        }
        StartDownload();
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CDownloadComponents::OnInitDialog()\n", 1);
    }
    return TRUE;
}

void CDownloadComponents::OnOK()
{
    if (m_stage == kAsking)
        StartDownload();
}

void CDownloadComponents::OnCancel()
{
    for (ServiceDownload* d : {m_file.get(), m_signature.get()})
        if (d)
            d->Stop();
    Finish(IDCANCEL);
}

void CDownloadComponents::StartDownload()
{
    try {
        ::ShowWindow(m_hWnd, SW_HIDE);
        m_file.reset(new ServiceDownload);
        m_file->SetRunMode(kRunServiceQuiet30062);
        if (!m_file->SetAddress(host, serverFolder, fileName) || !m_file->Start()) {
            Finish(IDCANCEL);
            return;
        }
        m_stage = kFile;
        m_file->ShowProgress();
        m_hideArmed = ::SetTimer(m_hWnd, kHideTimer, kHideMs, NULL) != 0;
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CDownloadComponents::StartDownload()\n", 1);
        Finish(IDCANCEL);
    }
}

bool CDownloadComponents::StartSignature()
{
    m_signature.reset(new ServiceDownload);
    m_signature->SetQuiet();
    m_signature->SetByteLimit(kLongestSignature);
    return m_signature->SetAddress(host, serverFolder, fileName + kSignatureSuffix) && m_signature->Start();
}

BOOL CDownloadComponents::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_TIMER && wParam == kHideTimer && m_hideArmed) {
        ::KillTimer(m_hWnd, kHideTimer);
        m_hideArmed = false;
        ::ShowWindow(m_hWnd, SW_HIDE);
        m_pollArmed = ::SetTimer(m_hWnd, kPollTimer, kPollMs, NULL) != 0;
        *pResult = 0;
        return TRUE;
    }
    if (message == WM_TIMER && wParam == kPollTimer && m_pollArmed) {
        OnPollTimer();
        *pResult = 0;
        return TRUE;
    }
    if (message == WM_DESTROY) {
        for (UINT timer : {kPollTimer, kHideTimer})
            ::KillTimer(m_hWnd, timer);
        m_pollArmed = m_hideArmed = false;
    }
    return CServiceDialog::OnWndMsg(message, wParam, lParam, pResult);
}

void CDownloadComponents::OnPollTimer()
{
    try {
        ServiceDownload* running = m_stage == kFile ? m_file.get() : m_signature.get();
        if (!running || running->Poll() == ServiceDownload::kRunning)
            return;
        if (ServiceRunsStopping() || (m_stage == kFile && running->Poll() != ServiceDownload::kComplete)) {
            Finish(IDCANCEL);
            return;
        }
        if (m_stage == kFile) {
            m_stage = kSignature;
            if (!StartSignature())
                Finish(PlaceFile() ? IDOK : IDCANCEL);
            return;
        }
        // A signature that did not arrive is none.
        Finish(PlaceFile() ? IDOK : IDCANCEL);
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CDownloadComponents::OnTimer()\n", 1);
        Finish(IDCANCEL);
    }
}

// Only a file whose signature holds is put in place; any other is deleted, and the user told.
bool CDownloadComponents::PlaceFile()
{
    std::string signature;
    const std::string file = m_file->FilePath();
    bool signedByVendor = m_signature && m_signature->Poll() == ServiceDownload::kComplete &&
                          m_signature->ReadFile(kLongestSignature, &signature) &&
                          VerifyFileSignature(WideString(file.c_str()).GetText(), signature, UpdateKeyText());
    bool placed = signedByVendor && m_file->TakeFile(localPath.GetText());
    if (!signedByVendor)
        TellSignatureRefused(fileName);
    return placed;
}

void CDownloadComponents::Finish(int result)
{
    if (m_stage == kDone)
        return;
    m_stage = kDone;
    for (UINT timer : {kPollTimer, kHideTimer})
        ::KillTimer(m_hWnd, timer);
    m_pollArmed = m_hideArmed = false;
    for (std::unique_ptr<ServiceDownload>* d : {&m_file, &m_signature})
        if (*d && (*d)->Poll() != ServiceDownload::kRunning)
            (*d)->Discard();
    EndDialog(result);
}
