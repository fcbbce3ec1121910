// dialogs/CDownlProgressDlgCommands.cpp
#include "dialogs/CDownlProgressDlg.h"
#include "dialogs/CaptionButton.h"
#include "dialogs/MainWndPayloads.h"
#include "dialogs/ProgressTray.h"
#include "dialogs/ProgressTexts.h"
#include "dialogs/WindowCascade.h"
#include "engine/Connection.h"
#include "engine/RunView.h"
#include "engine/Session.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/WindowsVersion.h"
#include "platform/OrxMessageBox.h"
#include "scheduler/SpeedLimiterSettings.h"
#include <commctrl.h>
#include <shobjidl.h>
#include <cstdio>
#include <memory>

namespace {

const UINT_PTR kPauseTimer = 1;
const UINT kPauseTimerMs = 1500;
// While a paused run is still ending, its last bytes are shown as they come.
const UINT_PTR kPausedTotalsTimer = 7;
const UINT kPausedTotalsMs = 500;
const int kConnections = 16;

bool ValidConnection(int n)
{
    return n >= 0 && n < kConnections;
}

// A record the worker sends: its key names it in the process's table for the length of the call.
// Any other value (an address, a stale key, a key of another kind) names nothing.
template <class T> const T* SentRecord(PayloadKind kind, LPARAM key)
{
    return static_cast<const T*>(PayloadTable::Peek(kind, key));
}

} // namespace

BOOL CDownlProgressDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    try {
        if (OnEngineCommand(static_cast<UINT>(wParam), lParam))
            return TRUE;
        switch (LOWORD(wParam)) {
        case IDCANCEL: TryClose(); return TRUE;
        case IDC_PRG_PAUSE: OnPauseStart(); return TRUE;
        case IDC_PRG_DETAILS: OnDetails(); return TRUE;
        case IDC_PRG_SPEED_LIMITER: OnSpeedLimiterBox(); return TRUE;
        }
        return FALSE;
    } catch (...) {
        char line[64];
        std::snprintf(line, sizeof(line), "Unkerr in CDwnlPrDlg, OnCmd, wP=%ld\n", static_cast<long>(wParam));
        Log(line);
        return TRUE;
    }
}

BOOL CDownlProgressDlg::OnEngineCommand(UINT id, LPARAM lParam)
{
    switch (id) {
    case ID_PRG_SESSION_INFO:
        if (const SessionInfo* info = SentRecord<SessionInfo>(kPayloadSessionInfo, lParam))
            OnSessionInfo(info);
        return TRUE;
    case ID_PRG_CLOSE:
        m_closing = 1;
        PostMessageA(m_window, WM_CLOSE, 0, 0);
        return TRUE;
    case ID_PRG_FILE_SIZE: {
        const __int64* size = SentRecord<__int64>(kPayloadProgressSize, lParam);
        if (!IsRtmp() && size && m_owner) {
            m_owner->fileSize = *size;
            ShowFileSize(m_owner->fileSize);
        }
        return TRUE;
    }
    case ID_PRG_INFO_TEXT:
        if (const char* text = SentRecord<char>(kPayloadInfoText, lParam))
            SetItemText(IDC_PRG_STATUS, text);
        return TRUE;
    case ID_PRG_CHUNKS_CHANGED:
        if (m_owner)
            m_missing.Fill(m_owner->id);
        PaintPictureProgress();
        return TRUE;
    case ID_PRG_URL_CHANGED:
        SetURL();
        return TRUE;
    case ID_PRG_RESUME_CAPABILITY:
        SetResumeText(lParam != 0);
        return TRUE;
    case ID_STATUS_CHANGED:
        // The engine itself marks the download as assembling when its join begins.  Every byte is
        // there: the last bytes may have come after the last report, so the total is shown now,
        // while the run can still be read (the title would stay below 100% for good otherwise).
        ShowTotalDownloaded(nullptr);
        SendDlgItemMessageA(m_window, IDC_PRG_PROGRESS, PBM_SETPOS, 0, 0);
        EnableWindow(Item(IDC_PRG_PAUSE), FALSE);
        EnableWindow(Item(IDCANCEL), FALSE);
        return TRUE;
    case ID_ASSEMBLE_PROGRESS: {
        const __int64* assembled = SentRecord<__int64>(kPayloadAssembled, lParam);
        if (assembled && m_owner) {
            // A size not known leaves the bar: never a division by zero.
            int position = ProgressBarPosition(*assembled, m_owner->fileSize);
            if (position >= 0)
                SendDlgItemMessageA(m_window, IDC_PRG_PROGRESS, PBM_SETPOS, position, 0);
        }
        return TRUE;
    }
    case ID_TRANSFER_INFO:
        m_busyMark = lParam;
        return TRUE;
    case ID_PRG_REPAINT_CHUNKS:
        PaintPictureProgress();
        return TRUE;
    case ID_PRG_RESTORE:
        ShowWindow(m_window, SW_SHOWNORMAL);
        return TRUE;
    case ID_PRG_SHOW_COMPLETED:
        // Out of the tray and out of its minimised state, so that the completion notice can take
        // its place; the notice hides it once it is shown (hidden first, the window would hand
        // the activation to whatever window came next, another download's notice too).  Neither
        // topmost nor activated: the user may be answering another box at this instant.
        RemoveFromTray();
        if (IsIconic(m_window))
            ShowWindow(m_window, SW_SHOWNOACTIVATE);
        return TRUE;
    case ID_SPEED_LIMITER_TOGGLED:
        ShowWindow(Item(IDC_PRG_SPEED_LIMITER), lParam ? SW_SHOW : SW_HIDE);
        return TRUE;
    case ID_UPDATE_TIME_LEFT:
        ShowDuration();
        return TRUE;
    }
    return OnConnectionCommand(id, lParam);
}

BOOL CDownlProgressDlg::OnConnectionCommand(UINT id, LPARAM lParam)
{
    switch (id) {
    case ID_PRG_CONN_MESSAGE: {
        const ConnMessage* m = SentRecord<ConnMessage>(kPayloadConnMessage, lParam);
        if (m && ValidConnection(m->number) && m->text)
            SetConnectionRowText(m->number, 2, m->text);
        return TRUE;
    }
    case ID_PRG_CONN_INFO: {
        // Sent by a connection, or posted by a session's loop: a copy that is the window's once taken.
        std::unique_ptr<ConnInfo> posted(static_cast<ConnInfo*>(PayloadTable::Take(kPayloadPostedConnInfo, lParam)));
        const ConnInfo* info = posted ? posted.get() : SentRecord<ConnInfo>(kPayloadConnInfo, lParam);
        if (!info)
            return TRUE;
        ShowConnectionRow(*info);
        ShowTotalDownloaded(NULL);
        return TRUE;
    }
    case ID_PRG_CONN_BOUNDS:
    case ID_PRG_CONN_DONE:
        if (const ConnInfo* info = SentRecord<ConnInfo>(kPayloadConnInfo, lParam))
            ShowConnDownloaded(*info, id == ID_PRG_CONN_BOUNDS);
        return TRUE;
    }
    return FALSE;
}

void CDownlProgressDlg::ShowConnectionState(const ConnInfo& info)
{
    if (!ValidConnection(info.number))
        return;
    if (int text = ConnectionStateTextId(info.state))
        SetConnectionRowText(info.number, 2, GetFixedText(text));
}

void CDownlProgressDlg::ShowConnectionRow(const ConnInfo& info)
{
    if (!m_detailsShown || !ValidConnection(info.number))
        return;
    CString text;
    FormatSize(info.totalReceived, text);
    SetConnectionRowText(info.number, 1, text);
    ShowConnDownloaded(info, true);
}

void CDownlProgressDlg::SetResumeText(bool yes)
{
    m_resumeRefused = !yes;
    if (yes) {
        if (m_owner && m_owner->runMode == kRunOrdinary && m_owner->status != kStatusAssembling)
            EnableWindow(Item(IDC_PRG_PAUSE), TRUE);
        SetItemText(IDC_PRG_RESUME, GetFixedText(20419));
        return;
    }
    SetItemText(IDC_PRG_RESUME, GetFixedText(20420));
    InvalidateRect(m_window, NULL, TRUE);
}

void CDownlProgressDlg::OnSpeedLimiterBox()
{
    if (m_owner)
        m_owner->SetRunSpeedLimiter(IsDlgButtonChecked(m_window, IDC_PRG_SPEED_LIMITER) == BST_CHECKED);
}

void CDownlProgressDlg::SetPauseText(const char* text)
{
    m_running = 1;
    SetItemText(IDC_PRG_PAUSE, text && *text ? text : GetFixedText(20392));
}

void CDownlProgressDlg::OnPauseStart()
{
    try {
        if (m_running) {
            EnableWindow(Item(IDC_PRG_PAUSE), FALSE);
            m_running = 0;
            if (m_owner)
                m_owner->StopDownload();
            SetItemText(IDC_PRG_STATUS, GetFixedText(20392));
            ShowPausedTotals();
            m_pauseTimerArmed = SetTimer(m_window, kPauseTimer, kPauseTimerMs, NULL) != 0;
            SetTaskbarState(TBPF_PAUSED);
            return;
        }
        m_rows.DeleteAllItems();
        for (int n = 0; n < kConnections; ++n)
            InsertConnectionRow(n);
        // The same start as any other: its result, stop and status are cleared and busy is taken
        // (a run still ending after the pause starts again as soon as it has ended).
        if (m_owner)
            m_owner->DoDownload(1);
        m_running = 1;
        SetItemText(IDC_PRG_PAUSE, GetFixedText(20392));
        SetTaskbarState(TBPF_NORMAL);
    } catch (...) {
        Log("Unknown error during CDownlProgressDlg::OnPauseStart()\n");
    }
}

void CDownlProgressDlg::OnTimer(UINT_PTR id)
{
    if (id == kPausedTotalsTimer && m_pausedTotalsArmed) {
        ShowPausedTotals();
        if (m_running || !m_owner || !m_owner->IsBusy()) {
            KillTimer(m_window, kPausedTotalsTimer);
            m_pausedTotalsArmed = false;
        }
        return;
    }
    if (id != kPauseTimer || !m_pauseTimerArmed)
        return;
    KillTimer(m_window, kPauseTimer);
    m_pauseTimerArmed = false;
    if (!m_running) {
        ShowPausedTotals();
        if (m_owner && m_owner->IsBusy())
            m_pausedTotalsArmed = SetTimer(m_window, kPausedTotalsTimer, kPausedTotalsMs, NULL) != 0;
    }
    // Cancel is disabled while the file is assembled: the buttons stay as they are.
    if (!IsWindowEnabled(Item(IDCANCEL)))
        return;
    EnableWindow(Item(IDC_PRG_PAUSE), TRUE);
    if (!m_running)
        SetItemText(IDC_PRG_PAUSE, GetFixedText(20424));
    if (IsRtmp())
        return;
    try {
        if (m_owner)
            m_missing.Fill(m_owner->id);
    } catch (...) {
        Log("Unk err in CDownlPrDlg 1595\n");
    }
    PaintPictureProgress();
}

void CDownlProgressDlg::OnDetails()
{
    try {
        RECT w;
        GetWindowRect(m_window, &w);
        if (m_detailsShown) {
            RECT button;
            GetWindowRect(Item(IDC_PRG_DETAILS), &button);
            int height = button.bottom - w.top + (g_isVistaOrLater ? 14 : 9);
            SetWindowPos(m_window, NULL, 0, 0, w.right - w.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
            SetItemText(IDC_PRG_DETAILS, GetFixedText(20425));
            ShowWindow(Item(IDC_PRG_DETAILS_HEADING), SW_HIDE);
        } else {
            SetWindowPos(m_window, NULL, 0, 0, w.right - w.left, m_fullHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
            SetItemText(IDC_PRG_DETAILS, GetFixedText(20426));
            ShowWindow(Item(IDC_PRG_DETAILS_HEADING), SW_SHOW);
            RunView run;
            if (m_owner)
                m_owner->ReadRunView(run, RunView::kRows);
            m_detailsShown = 1;
            for (const ConnInfo& row : run.rows) {
                ShowConnectionRow(row);
                ShowConnectionState(row);
            }
            m_detailsShown = 0;
        }
        m_detailsShown = !m_detailsShown;
        WriteSettingDword("dPrDtVis", m_detailsShown ? 1 : 0);
    } catch (...) {
        Log("Unknown error during CDownlProgressDlg::OnDetails()\n");
    }
}

void CDownlProgressDlg::MeasureLayout()
{
    RECT w;
    GetWindowRect(m_window, &w);
    int width = w.right - w.left, height = w.bottom - w.top;
    auto screen = [&](int id) {
        RECT r = {};
        GetWindowRect(Item(id), &r);
        return r;
    };
    auto clientLeft = [&](int id) {
        RECT r = screen(id);
        POINT p = {r.left, r.top};
        ScreenToClient(m_window, &p);
        return p.x;
    };
    RECT picture = screen(IDC_PRG_PICTURE), bar = screen(IDC_PRG_PROGRESS), list = screen(IDC_PRG_CONNECTIONS);
    RECT address = {};
    GetWindowRect(m_addressLine, &address);
    RECT details = screen(IDC_PRG_DETAILS);
    m_layout[0] = width - (picture.right - picture.left);
    m_layout[1] = width - (bar.right - bar.left);
    m_layout[2] = width - (address.right - address.left);
    m_layout[3] = width - (list.right - list.left);
    m_layout[4] = height - (list.bottom - list.top);
    m_layout[5] = width - clientLeft(IDC_PRG_PAUSE) + 30 + (details.right - details.left);
    m_layout[6] = list.top - w.top + 20;
    m_layout[7] = width - clientLeft(IDCANCEL);
    m_layout[8] = width - clientLeft(IDC_PRG_PAUSE);
}

void CDownlProgressDlg::OnSize(int, int)
{
    if (m_layoutPending)
        return;
    RECT w;
    GetWindowRect(m_window, &w);
    int width = w.right - w.left, height = w.bottom - w.top;
    auto resize = [&](HWND control, int newWidth, int newHeight) {
        SetWindowPos(control, NULL, 0, 0, newWidth, newHeight, SWP_NOMOVE | SWP_NOZORDER);
    };
    auto heightOf = [](HWND control) {
        RECT r;
        GetWindowRect(control, &r);
        return r.bottom - r.top;
    };
    auto moveX = [&](int id, int x) {
        RECT r = {};
        GetWindowRect(Item(id), &r);
        POINT p = {r.left, r.top};
        ScreenToClient(m_window, &p);
        SetWindowPos(Item(id), NULL, x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    };
    bool wide = width > m_layout[5];
    if (wide) {
        resize(Item(IDC_PRG_PICTURE), width - m_layout[0], heightOf(Item(IDC_PRG_PICTURE)));
        resize(Item(IDC_PRG_PROGRESS), width - m_layout[1], heightOf(Item(IDC_PRG_PROGRESS)));
        resize(m_addressLine, width - m_layout[2], heightOf(m_addressLine));
        moveX(IDC_PRG_PAUSE, width - m_layout[8]);
        moveX(IDCANCEL, width - m_layout[7]);
        InvalidateRect(Item(IDCANCEL), NULL, TRUE);
    }
    RECT list;
    GetWindowRect(Item(IDC_PRG_CONNECTIONS), &list);
    int listWidth = wide ? width - m_layout[3] : list.right - list.left;
    int listHeight = height > m_layout[6] ? height - m_layout[4] : list.bottom - list.top;
    resize(Item(IDC_PRG_CONNECTIONS), listWidth, listHeight);
}

void CDownlProgressDlg::TryClose()
{
    if (m_owner && (m_owner->status == kStatusAssembling || m_busyMark)) {
        WarnNotNow();
        return;
    }
    m_closing = 1;
    SendMessageA(m_window, WM_CLOSE, 0, 0);
}

// The window stays; a quiet run keeps it without a box that nobody would answer (the exit that
// stops its download would wait on it).
void CDownlProgressDlg::WarnNotNow()
{
    if (!m_owner || !m_owner->unattended)
        OrxMessageBox(m_window, GetFixedText(20427), "Orx", MB_OK | MB_ICONWARNING);
}

void CDownlProgressDlg::OnClose()
{
    // The close box goes through the same guard as Cancel: closing while the file is assembled
    // would damage it.  The engine's own close (5002) is not refused.
    if (!m_closing && m_owner && (m_owner->status == kStatusAssembling || m_busyMark)) {
        WarnNotNow();
        return;
    }
    RECT now = {};
    GetWindowRect(m_window, &now);
    if (now.left != m_placedAt.x || now.top != m_placedAt.y)
        RememberProgressPlace(m_window);
    if (m_running && m_owner && (m_owner->IsBusy() || m_owner->HasRunningSession()))
        m_owner->StopDownload();
    if (m_owner && m_owner->progressDlg == this) {
        m_owner->progressDlg = NULL;
        m_owner->progressWnd = NULL;
    }
    m_closing = 1;
    DestroyWindow(m_window);
}

bool CDownlProgressDlg::IsInTray() const
{
    try {
        return ProgressTrayPtr && ProgressTrayPtr->HasWindow(m_window);
    } catch (...) {
        return false;
    }
}

void CDownlProgressDlg::HideToTray()
{
    try {
        if (!ProgressTrayPtr)
            return;
        ProgressTrayPtr->AddWindow(m_window);
        if (IsWindowVisible(m_window))
            ShowWindow(m_window, SW_HIDE);
    } catch (...) {
    }
}

void CDownlProgressDlg::RemoveFromTray()
{
    try {
        if (ProgressTrayPtr)
            ProgressTrayPtr->RemoveWindow(m_window);
    } catch (...) {
    }
}

void CDownlProgressDlg::DrawCaptionButton(bool pressed, bool onlyWhenChanged)
{
    if (!m_captionButton)
        return;
    HDC dc = GetWindowDC(m_window);
    m_captionButton->Draw(m_window, dc, m_title.GetText(), pressed, onlyWhenChanged);
    if (dc)
        ReleaseDC(m_window, dc);
}

INT_PTR CDownlProgressDlg::OnCaptionMouse(UINT message, WPARAM, LPARAM lParam)
{
    if (!m_captionButton)
        return 0;
    POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    RECT hit = m_captionButton->GetHitRect();
    switch (message) {
    case WM_NCMOUSEMOVE:
    case WM_MOUSEMOVE: {
        if (message == WM_NCMOUSEMOVE && p.y > 0)
            ScreenToClient(m_window, &p);
        bool inside = PtInRect(&hit, p) != FALSE;
        if (m_pressed) {
            DrawCaptionButton(inside, true);
        } else if (inside) {
            m_captionButton->hot = 1;
            DrawCaptionButton(false, false);
        }
        if (inside || m_pressed) {
            SendMessageA(m_tooltip, TTM_ACTIVATE, TRUE, 0);
            MSG relay = {m_window, WM_MOUSEMOVE, 0, MAKELPARAM(hit.left, hit.top)};
            SendMessageA(m_tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
        } else if (m_captionButton->hot) {
            m_captionButton->hot = 0;
            DrawCaptionButton(false, false);
        }
        return 0;
    }
    case WM_NCLBUTTONDOWN: {
        RECT w;
        GetWindowRect(m_window, &w);
        POINT q = {p.x - (w.left - 1), p.y - (w.top - 1)};
        RECT button = m_captionButton->GetButtonRect();
        if (!PtInRect(&button, q))
            return 0;
        m_pressed = m_captionButton;
        DrawCaptionButton(true, false);
        SetCapture(m_window);
        m_captionButton->hot = 0;
        SetWindowLongPtrA(m_window, DWLP_MSGRESULT, 0);
        return 1;
    }
    default: {  // WM_LBUTTONUP, WM_NCLBUTTONUP
        if (!m_pressed)
            return 0;
        ReleaseCapture();
        if (message == WM_NCLBUTTONUP)
            ScreenToClient(m_window, &p);
        bool inside = PtInRect(&hit, p) != FALSE;
        CaptionButton* pressed = m_pressed;
        m_pressed = NULL;
        if (!inside)
            return 0;
        DrawCaptionButton(false, false);
        if (pressed == m_captionButton)
            HideToTray();
        SetWindowLongPtrA(m_window, DWLP_MSGRESULT, 0);
        return 1;
    }
    }
}
