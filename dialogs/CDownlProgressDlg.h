// dialogs/CDownlProgressDlg.h
#pragma once
#include <windows.h>
#include "engine/DownloadUi.h"
#include "engine/EmptyChunks.h"
#include "foundation/WideString.h"
#include "platform/mfc/CListCtrl.h"
#include "platform/mfc/CString.h"
#include "resources/OrxApp/CDownlProgressDlgRes.h"

class CaptionButton;
struct ConnInfo;
struct RunView;
struct ITaskbarList3;

enum {
    WM_PRG_DRAW_CAPTION_BUTTON = 3024,
    WM_PRG_REPAINT_PICTURE = 3025,
    WM_GET_PROGRESS_TITLE = 11073,
};

enum ProgressWndCommand {
    ID_PRG_CHUNKS_CHANGED = 5007,
    ID_PRG_URL_CHANGED = 5008,
    ID_PRG_REPAINT_CHUNKS = 5107,
    ID_PRG_RESTORE = 5195,
    ID_UPDATE_TIME_LEFT = 5229,
};

// The progress window of one download (template 103), a plain dialog driven by the download's
// worker thread with WM_COMMAND messages to its handle; the worker never calls the object.  Owned by its SessionManager: deleting the
// object destroys a window that still exists; the window's end deletes the object and clears
// the owner's pointers.
class CDownlProgressDlg : public ProgressWindow {
public:
    explicit CDownlProgressDlg(SessionManager* owner);
    ~CDownlProgressDlg() override;
    CDownlProgressDlg(const CDownlProgressDlg&) = delete;
    CDownlProgressDlg& operator=(const CDownlProgressDlg&) = delete;

    BOOL Create();

    // ProgressWindow
    HWND GetHwnd() const override { return m_window; }
    bool IsInTray() const override;
    void HideToTray() override;
    void RemoveFromTray() override;
    void TryClose() override;
    void SetPauseText(const char* text) override;

    // Displays
    void FormatSize(__int64 count, CString& out) const;
    int PositionToPixel(__int64 position) const;
    void ShowTotalDownloaded(const struct SessionInfo* record);
    void ShowConnDownloaded(const ConnInfo& info, bool withStartMark);
    void PaintPictureProgress();
    void RepaintProgressPicture();
    void InsertConnectionRow(int n);
    void SetConnectionRowText(int n, int column, const char* text);

    const WideString& Title() const { return m_title; }
    bool DetailsShown() const { return m_detailsShown != 0; }
    bool Running() const { return m_running != 0; }
    RECT PictureRect() const { return m_picture; }

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnDestroy();
    INT_PTR OnTitleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnCtlColorStatic(HDC dc, HWND control);
    void OnInitDlg();
    void CreateAddressLine();
    void SetupConnectionList();
    void ShowInitialState();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    BOOL OnEngineCommand(UINT id, LPARAM lParam);
    BOOL OnConnectionCommand(UINT id, LPARAM lParam);
    void OnTimer(UINT_PTR id);
    void OnSize(int width, int height);
    void MeasureLayout();
    void OnClose();
    // The warning that the window cannot close now (the file is assembled, or the run is busy).
    void WarnNotNow();
    void OnPauseStart();
    void OnDetails();
    void OnSpeedLimiterBox();
    void SetURL();
    void SetResumeText(bool yes);
    void OnSessionInfo(const struct SessionInfo* record);
    void ShowDownloadedLine(__int64 downloaded, __int64 total);
    void ShowPercentInTitle(int whole);
    void ShowTimeLeft(const RunView& run);
    void ShowFileSize(__int64 size);
    void ShowDuration();
    void SetTitle(const WideString& title);
    INT_PTR OnCaptionMouse(UINT message, WPARAM wParam, LPARAM lParam);
    void DrawCaptionButton(bool pressed, bool onlyWhenChanged);
    void RefreshMissingRanges(const RunView& run);
    void ShowConnectionRow(const ConnInfo& info);
    // The text of the connection's state in its Info column: a window opened on a run that is
    // under way missed the messages that set it.
    void ShowConnectionState(const ConnInfo& info);
    // What a paused window shows: the owner's bytes (those the list shows), no rate, no time left.
    void ShowPausedTotals();
    void FillRect(HDC dc, int left, int right, COLORREF colour);
    void DrawStartMark(HDC dc, __int64 position);
    // What the running session shows, copied under the controller's run lock (engine/RunView.h):
    // the window never holds a pointer into the worker's objects.
    void ReadRun(RunView& run, int parts = 0) const;
    bool IsRtmp() const;
    double MediaDurationSeconds() const;
    HWND Item(int id) const { return GetDlgItem(m_window, id); }
    void SetItemText(int id, const char* text);
    void Log(const char* text);
    void SetTaskbarState(int flags);

    SessionManager* m_owner;
    int m_running;
    HWND m_window;
    HWND m_addressLine;
    int m_wideTexts;
    ITaskbarList3* m_taskbar;
    HWND m_tooltip;
    CaptionButton* m_pressed;
    CaptionButton* m_captionButton;
    int m_fullHeight;
    int m_lastPercent;
    INT_PTR m_busyMark;
    HICON m_icon;
    RECT m_picture;
    int m_detailsShown;
    WideString m_displayName;
    WideString m_title;
    EmptyChunks m_missing;
    __int64 m_lastReceived[16];
    __int64 m_lastStart[16];
    // The last report of each connection, so that a repaint draws the spans without reading the
    // worker's live items.
    ConnInfo* m_lastInfo;  // 16 entries
    bool m_haveInfo[16];
    bool m_resumeRefused;  // the server refused ranges: the resume text is red
    BYTE m_layoutPending;
    BYTE m_closing;
    int m_layout[9];
    HFONT m_font;
    POINT m_placedAt;  // where the window was placed: a window closed elsewhere was moved by the user
    CListCtrl m_rows;
    bool m_inDestroy;
    // The pause timer runs: a WM_TIMER of its id acts only then (anyone may post one).
    bool m_pauseTimerArmed = false;
    bool m_pausedTotalsArmed = false;
};
