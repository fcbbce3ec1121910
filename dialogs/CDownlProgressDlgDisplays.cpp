// dialogs/CDownlProgressDlgDisplays.cpp
#include "dialogs/CDownlProgressDlg.h"
#include "dialogs/ProgressTray.h"
#include "dialogs/ProgressTexts.h"
#include "engine/Connection.h"
#include "engine/EngineServices.h"
#include "engine/RunView.h"
#include "engine/Session.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SizeText.h"
#include <commctrl.h>
#include <shobjidl.h>

namespace {

const COLORREF kDownloaded = RGB(0, 0, 255);
const COLORREF kMissing = RGB(255, 255, 255);
const COLORREF kStartMark = RGB(255, 0, 255);
const int kConnections = 16;

} // namespace

void CDownlProgressDlg::FormatSize(__int64 count, CString& out) const
{
    FormatProgressSize(count, out);
}

int CDownlProgressDlg::PositionToPixel(__int64 position) const
{
    int width = m_picture.right - m_picture.left;
    if (!IsRtmp())
        return ::PositionToPixel(width, position, m_owner ? m_owner->fileSize : 0);
    double duration = MediaDurationSeconds();
    if (duration <= 0) {
        RunView run;
        ReadRun(run);
        duration = run.storedDuration;
    }
    if (duration <= 0)
        return -1;
    return ::PositionToPixel(width, position, static_cast<__int64>(duration * 1000));
}

void CDownlProgressDlg::SetConnectionRowText(int n, int column, const char* text)
{
    LVFINDINFOA find = {};
    find.flags = LVFI_PARAM;
    find.lParam = n;
    int row = m_rows.FindItem(&find);
    if (row >= 0)
        m_rows.SetItemText(row, column, text);
}

void CDownlProgressDlg::OnSessionInfo(const SessionInfo* record)
{
    if (m_owner)
        m_owner->downloaded = record->downloaded;
    ShowTotalDownloaded(record);
    RunView run;
    ReadRun(run);
    // A paused window, or one without a run, shows no rate and no time left: nothing is moving.
    if (!m_running || !run.running) {
        SetItemText(IDC_PRG_RATE, "");
        SetItemText(IDC_PRG_TIME_LEFT, "");
        return;
    }
    if (record->speed >= 0) {
        CString rate, text;
        FormatSize(record->speed, rate);
        bool limited = run.speedLimiterOn;
        text.Format("%s/%s  %s", static_cast<const char*>(rate), GetFixedText(20575),
                    limited ? GetFixedText(20825) : "");
        if (limited)
            CheckDlgButton(m_window, IDC_PRG_SPEED_LIMITER, BST_CHECKED);
        SetItemText(IDC_PRG_RATE, text);
    }
    ShowTimeLeft(run);
}

void CDownlProgressDlg::ShowPausedTotals()
{
    if (!m_owner || m_running)
        return;
    SetItemText(IDC_PRG_RATE, "");
    SetItemText(IDC_PRG_TIME_LEFT, "");
    // The bytes the run ended with, as the list shows them: the last report came before the last
    // bytes of the run.
    if (!IsRtmp() && m_owner->downloaded > 0)
        ShowDownloadedLine(m_owner->downloaded, m_owner->fileSize);
}

void CDownlProgressDlg::ShowTimeLeft(const RunView& run)
{
    if (!run.running || run.longSpeed <= 10)
        return;
    __int64 left;
    if (m_owner && m_owner->fileSize > 0)
        left = SecondsLeft(m_owner->fileSize, m_owner->downloaded, run.longSpeed);
    else
        left = SecondsLeftByDuration(MediaDurationSeconds(), run.downloadedDuration, run.downloaded, run.longSpeed);
    if (left < 0)
        return;
    CString text;
    FormatTimeLeftText(left, text);
    SetItemText(IDC_PRG_TIME_LEFT, text);
}

void CDownlProgressDlg::ShowFileSize(__int64 size)
{
    CString text;
    FormatSize(size, text);
    SetItemText(IDC_PRG_SIZE, text);
}

void CDownlProgressDlg::ShowDuration()
{
    __int64 seconds = static_cast<__int64>(MediaDurationSeconds());
    if (seconds <= 0)
        return;
    CString text;
    FormatTimeLeftText(seconds, text);
    SetItemText(IDC_PRG_SIZE, text);
}

// The percentage in hundredths computed in whole numbers, as the list computes it: the two never
// disagree on the same bytes.
void CDownlProgressDlg::ShowDownloadedLine(__int64 downloaded, __int64 total)
{
    CString d, line;
    FormatSize(downloaded, d);
    const __int64 hundredths = PercentHundredths(downloaded, total);
    int bar = ProgressBarPosition(downloaded, total);
    if (bar >= 0) {
        SendDlgItemMessageA(m_window, IDC_PRG_PROGRESS, PBM_SETPOS, bar, 0);
        if (m_taskbar)
            m_taskbar->SetProgressValue(m_window, downloaded, total);
    }
    FormatDownloadedLineHundredths(d, hundredths, UserDecimalSeparator(), line);
    SetItemText(IDC_PRG_DOWNLOADED, line);
    ShowPercentInTitle(static_cast<int>(hundredths / 100));
}

void CDownlProgressDlg::ShowPercentInTitle(int whole)
{
    if (whole == m_lastPercent)
        return;
    m_lastPercent = whole;
    WideString title;
    FormatProgressTitle(whole, m_displayName.GetText(), title);
    SetTitle(title);
    if (ProgressTrayPtr)
        ProgressTrayPtr->UpdateWindowTitle(m_window);
}

void CDownlProgressDlg::ShowTotalDownloaded(const SessionInfo* record)
{
    try {
        // Paused, the window shows what the list shows, whatever the ending run still reports.
        if (!m_running) {
            ShowPausedTotals();
            return;
        }
        RunView run;
        ReadRun(run);
        if (!m_owner)
            return;
        // Without a run, the bytes the download holds, as the list shows them.
        if (!run.running) {
            if (!IsRtmp() && m_owner->downloaded > 0)
                ShowDownloadedLine(m_owner->downloaded, m_owner->fileSize);
            return;
        }
        __int64 total = run.fileSize;
        if (total == 0 && record)
            total = record->fileSize;
        __int64 downloaded = run.downloaded;
        if (downloaded == 0)
            downloaded = record ? record->downloaded : 0;
        if (downloaded == 0)
            return;
        if (total > 0 && m_owner->fileSize == 0)
            SendRecordCommand(m_window, ID_PRG_FILE_SIZE, kRecordProgressSize, &total);
        double duration = MediaDurationSeconds();
        if (total > 0 || !IsRtmp()) {
            ShowDownloadedLine(downloaded, total);
            return;
        }
        CString d, line;
        FormatSize(downloaded, d);
        float percent = 0;
        if (duration > 0) {
            double position = run.downloadedDuration;
            percent = static_cast<float>(position * 100 / duration);
            int bar = static_cast<int>(position * 1024 / duration);
            SendDlgItemMessageA(m_window, IDC_PRG_PROGRESS, PBM_SETPOS, bar < 0 ? 0 : bar > 1024 ? 1024 : bar, 0);
            if (m_taskbar)
                m_taskbar->SetProgressValue(m_window, static_cast<ULONGLONG>(percent * 1000), 100000);
            FormatDownloadedLine(d, percent, UserDecimalSeparator(), line);
        } else if (run.downloadedDuration >= 0) {
            CString position;
            FormatTimeLeftText(static_cast<__int64>(run.downloadedDuration), position);
            line.Format("%s  (%s)", static_cast<const char*>(d), static_cast<const char*>(position));
        } else {
            line = d;
        }
        SetItemText(IDC_PRG_DOWNLOADED, line);
        ShowPercentInTitle(static_cast<int>(percent));
    } catch (...) {
        Log("Unknown error during CDownlProgressDlg::ShowTotalDownloaded()\n");
    }
}

void CDownlProgressDlg::FillRect(HDC dc, int left, int right, COLORREF colour)
{
    if (right <= left)
        return;
    RECT r = {m_picture.left + left, m_picture.top, m_picture.left + right, m_picture.bottom};
    HBRUSH brush = CreateSolidBrush(colour);
    if (!brush)
        return;
    ::FillRect(dc, &r, brush);
    DeleteObject(brush);
}

void CDownlProgressDlg::DrawStartMark(HDC dc, __int64 position)
{
    int x = PositionToPixel(position);
    if (x < 0)
        return;
    HPEN pen = CreatePen(PS_SOLID, 1, kStartMark);
    if (!pen)
        return;
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, m_picture.left + x, m_picture.top, NULL);
    LineTo(dc, m_picture.left + x, m_picture.bottom);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void CDownlProgressDlg::ShowConnDownloaded(const ConnInfo& c, bool withStartMark)
{
    try {
        int n = c.number;
        if (n < 0 || n >= kConnections)
            return;
        m_lastInfo[n] = c;
        m_haveInfo[n] = withStartMark;
        if (withStartMark && c.position == m_lastStart[n] &&
            PositionToPixel(c.start + c.received) == PositionToPixel(c.start + m_lastReceived[n]))
            return;
        HDC dc = GetDC(m_window);
        if (!dc)
            return;
        HRGN clip = CreateRectRgnIndirect(&m_picture);
        SelectClipRgn(dc, clip);
        int from = PositionToPixel(c.start);
        int reached = PositionToPixel(c.start + c.received);
        if (c.end != 0) {
            int end = PositionToPixel(c.end);
            if (reached >= 0 && reached < end)
                FillRect(dc, reached, end, kMissing);
        }
        if (from >= 0)
            FillRect(dc, from, reached, kDownloaded);
        m_lastReceived[n] = c.received;
        if (withStartMark)
            DrawStartMark(dc, c.position);
        m_lastStart[n] = c.position;
        SelectClipRgn(dc, NULL);
        if (clip)
            DeleteObject(clip);
        ReleaseDC(m_window, dc);
    } catch (...) {
        Log("Unknown error during CDownlProgressDlg::ShowConnDownloaded()\n");
    }
}

void CDownlProgressDlg::RefreshMissingRanges(const RunView& run)
{
    if (m_missing.refill && run.rebuilt)
        m_missing.Fill(m_owner->id);
    // A list rebuilt from the stored records keeps the stored ranges its items do not cover yet.
    if (run.rebuilt)
        m_missing.Correct(run.missing);
    else
        m_missing.FillFromRanges(run.missing);
    if (m_owner->fileSize == 0 && run.fileSize > 0) {
        __int64 size = run.fileSize;
        SendRecordCommand(m_window, ID_PRG_FILE_SIZE, kRecordProgressSize, &size);
    }
}

void CDownlProgressDlg::PaintPictureProgress()
{
    try {
        if (!m_owner)
            return;
        RunView run;
        ReadRun(run, RunView::kRanges);
        if (run.running)
            RefreshMissingRanges(run);
        int status = m_owner->status;
        bool whole = status == kStatusComplete || status == kStatusAssembling;
        if (!whole) {
            SessionInfo info = {m_owner->fileSize, m_owner->downloaded, -1};
            if (!info.downloaded && run.resumedBytes) {
                info.fileSize = run.storedFileSize;
                info.downloaded = run.resumedBytes;
            }
            if (info.downloaded)
                SendRecordCommand(m_window, ID_PRG_SESSION_INFO, kRecordSessionInfo, &info);
        }
        RECT frame;
        GetWindowRect(Item(IDC_PRG_PICTURE), &frame);
        MapWindowPoints(NULL, m_window, reinterpret_cast<POINT*>(&frame), 2);
        InflateRect(&frame, -2, -2);
        m_picture = frame;
        bool extentKnown = PositionToPixel(0) == 0;
        COLORREF background = (m_missing.head && extentKnown) || whole ? kDownloaded : kMissing;
        HDC dc = GetDC(m_window);
        if (!dc)
            return;
        HRGN clip = CreateRectRgnIndirect(&m_picture);
        SelectClipRgn(dc, clip);
        FillRect(dc, 0, m_picture.right - m_picture.left, background);
        if (!whole) {
            for (EmptyChunks::Node* r = m_missing.head; r; r = r->next) {
                int left = PositionToPixel(r->start);
                int right = PositionToPixel(r->end);
                if (left >= 0 && right >= 0)
                    FillRect(dc, left, right < left + 1 ? left + 1 : right, kMissing);
            }
            // The spans of the connections from their last reports, never from the worker's items.
            for (int n = 0; run.running && n < kConnections; ++n) {
                if (!m_haveInfo[n])
                    continue;
                const ConnInfo& c = m_lastInfo[n];
                int from = PositionToPixel(c.start);
                if (from >= 0)
                    FillRect(dc, from, PositionToPixel(c.start + c.received), kDownloaded);
                DrawStartMark(dc, c.position);
            }
        }
        SelectClipRgn(dc, NULL);
        if (clip)
            DeleteObject(clip);
        ReleaseDC(m_window, dc);
    } catch (...) {
        Log("Unknown error during CDownlProgressDlg::PaintPictureProgress()\n");
    }
}

void CDownlProgressDlg::RepaintProgressPicture()
{
    try {
        PaintPictureProgress();
    } catch (...) {
    }
}
