// options/CConfirm.cpp
#include "options/CConfirm.h"
#include "engine/SessionManager.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/WideString.h"
#include "options/HelpViewer.h"
#include "options/ServiceDownload.h"
#include "options/SignatureCheck.h"
#include "options/UpdaterLaunch.h"
#include "platform/OrxMessageBox.h"
#include "platform/SystemLibrary.h"
#include <richedit.h>

namespace {

// Passes between a reading of the help viewer's windows and their close.
const int kHelpCloseRounds = 5;

struct NotesStream {
    const std::string* text;
    size_t offset;
};

DWORD CALLBACK ReadNotes(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* read)
{
    NotesStream* stream = reinterpret_cast<NotesStream*>(cookie);
    size_t left = stream->text->size() - stream->offset;
    size_t n = left < (size_t)size ? left : (size_t)size;
    memcpy(buffer, stream->text->data() + stream->offset, n);
    stream->offset += n;
    *read = (LONG)n;
    return 0;
}

} // namespace

CConfirm::CConfirm(CWnd* parent) : CServiceDialog(IDD, parent) {}

CConfirm::~CConfirm() = default;

std::wstring CConfirm::UpdaterPath()
{
    std::wstring folder(g_programFolderW.GetText());
    return folder.empty() ? folder : folder + L"orxupdt.exe";
}

INT_PTR CConfirm::DoModal()
{
    try {
        // The notes control is a RichEdit 1.0 window.
        LoadSystemLibrary("riched32.dll");
        return CDialog::DoModal();
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CConfirm::Confirm()\n", 1);
        return -1;
    }
}

BOOL CConfirm::OnInitDialog()
{
    CDialog::OnInitDialog();
    try {
        InitServiceDialog();
        m_icon = ::LoadIconA(::GetModuleHandleA(NULL), MAKEINTRESOURCEA(128));
        if (m_icon) {
            ::SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
            ::SendMessageA(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
        }
        if (!notes.empty())
            ShowNotes();
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CConfirm::Confirm()\n", 1);
    }
    return TRUE;
}

// Streamed in as text: notes that begin "{\rtf" stay what they say.
void CConfirm::ShowNotes()
{
    NotesStream stream = {&notes, 0};
    EDITSTREAM edit = {};
    edit.dwCookie = reinterpret_cast<DWORD_PTR>(&stream);
    edit.pfnCallback = &ReadNotes;
    ::SendDlgItemMessageA(m_hWnd, IDC_CONFIRM_NOTES, EM_STREAMIN, SF_TEXT, reinterpret_cast<LPARAM>(&edit));
}

BOOL CConfirm::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_CONFIRM_UPDATE_NOW:
        if (HIWORD(wParam) <= 1 && m_stage == kIdle)
            OnYes();
        return TRUE;
    case IDC_CONFIRM_CANCEL:
        if (HIWORD(wParam) <= 1)
            OnCancel();
        return TRUE;
    case IDOK:
        // Enter in the notes: "Update now" is the default button and has its own id.
        return TRUE;
    }
    return CServiceDialog::OnCommand(wParam, lParam);
}

BOOL CConfirm::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_TIMER:
        if (wParam != kTimer || !m_timerArmed)
            return FALSE;
        OnTimer();
        *pResult = 0;
        return TRUE;
    case WM_HELP:
        HelpViewer(m_hWnd).ShowTopic(12, "Update.htm");
        *pResult = TRUE;
        return TRUE;
    }
    return CServiceDialog::OnWndMsg(message, wParam, lParam, pResult);
}

// Cancel, the close box and the program's exit: a download still going is stopped.
void CConfirm::OnCancel()
{
    for (ServiceDownload* d : {m_updater.get(), m_signature.get()})
        if (d)
            d->Stop();
    if (m_timerArmed)
        ::KillTimer(m_hWnd, kTimer);
    m_timerArmed = false;
    CDialog::OnCancel();
}

void CConfirm::OnYes()
{
    try {
        const std::wstring path = UpdaterPath();
        if (path.empty()) {
            OrxMessageBox(NULL, GetFixedText(20339), "Orvex", MB_OK | MB_ICONWARNING | MB_TOPMOST);
            return;
        }
        RemoveUpdaterCompatibilityEntries(path.c_str());
        DeleteFileW(path.c_str());
        m_updater.reset(new ServiceDownload);
        bool configured = m_updater->SetAddress(endpoint.server, endpoint.updaterFolder,
                                                UpdaterServerName(endpoint.updaterFolder));
        m_updater->SetLogin(endpoint.user, endpoint.password);
        m_updater->SetRunMode(kRunServiceQuiet30062);
        if (!configured || !m_updater->Start()) {
            EndDialog(IDCANCEL);
            return;
        }
        m_stage = kUpdater;
        m_updater->ShowProgress();
        m_timerArmed = ::SetTimer(m_hWnd, kTimer, kTimerMs, NULL) != 0;
        ::ShowWindow(m_hWnd, SW_HIDE);
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CConfirm::OnYes()\n", 1);
    }
}

bool CConfirm::StartSignature()
{
    m_signature.reset(new ServiceDownload);
    CString name = CString(UpdaterServerName(endpoint.updaterFolder)) + kSignatureSuffix;
    if (!m_signature->SetAddress(endpoint.server, endpoint.updaterFolder, name))
        return false;
    m_signature->SetLogin(endpoint.user, endpoint.password);
    m_signature->SetQuiet();
    m_signature->SetByteLimit(kLongestSignature);
    return m_signature->Start();
}

void CConfirm::OnTimer()
{
    try {
        ServiceDownload* running = m_stage == kUpdater ? m_updater.get() : m_signature.get();
        if (!running)
            return;
        ServiceDownload::State state = running->Poll();
        if (state == ServiceDownload::kRunning)
            return;
        if (m_stage == kUpdater && state == ServiceDownload::kComplete && !ServiceRunsStopping() &&
            StartSignature()) {
            m_stage = kSignature;
            return;
        }
        ::KillTimer(m_hWnd, kTimer);
        m_timerArmed = false;
        if (m_stage == kUpdater || ServiceRunsStopping()) {
            EndDialog(IDCANCEL);
            return;
        }
        // A signature that did not arrive is none.
        FinishUpdate();
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CConfirm::OnTimer()\n", 1);
    }
}

// The updater runs only with its signature; without, it is deleted and the user is told.
void CConfirm::FinishUpdate()
{
    std::string signature;
    const std::wstring path = UpdaterPath();
    const std::string file = m_updater->FilePath();
    bool signedByVendor = m_signature->Poll() == ServiceDownload::kComplete &&
                          m_signature->ReadFile(kLongestSignature, &signature) &&
                          VerifyFileSignature(WideString(file.c_str()).GetText(), signature, UpdateKeyText());
    m_signature->Discard();
    if (!signedByVendor || !m_updater->TakeFile(path.c_str())) {
        m_updater->Discard();
        EndDialog(IDCANCEL);
        if (!signedByVendor)
            TellSignatureRefused(kUpdaterFileName);
        else
            OrxMessageBox(NULL, GetFixedText(20339), "Orvex", MB_OK | MB_ICONWARNING | MB_TOPMOST);
        return;
    }
    m_updater->Discard();
    EndDialog(IDOK);
    CloseHelpViewers(kHelpCloseRounds);
    if (!StartUpdater(path.c_str(), g_programFolderW.GetText())) {
        OrxMessageBox(NULL, GetFixedText(20339), "Orvex", MB_OK | MB_ICONWARNING | MB_TOPMOST);
        return;
    }
    ExitForUpdater();
}
