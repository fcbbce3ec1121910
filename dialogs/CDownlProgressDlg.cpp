// dialogs/CDownlProgressDlg.cpp
#include "dialogs/CDownlProgressDlg.h"
#include "dialogs/CaptionButton.h"
#include "dialogs/ProgressTray.h"
#include "dialogs/ProgressTexts.h"
#include "dialogs/WindowCascade.h"
#include "engine/Connection.h"
#include "engine/EngineServices.h"
#include "engine/RunView.h"
#include "engine/Session.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "foundation/WindowsVersion.h"
#include "platform/OrxMessageBox.h"
#include "platform/mfc/OwnNotifications.h"
#include "scheduler/SpeedLimiterSettings.h"
#include <commctrl.h>
#include <shobjidl.h>
#include <cstdio>

ProgressTray* ProgressTrayPtr = NULL;

namespace {

const char kObjectProperty[] = "ptrDwnlDlg";
const UINT_PTR kPauseTimer = 1;
const UINT kPauseTimerMs = 1500;
const int kIconId = 128;
const int kCaptionIconId = 287;
const UINT kCaptionToolId = 1000;
const int kConnections = 16;
UINT g_taskbarButtonCreated = RegisterWindowMessageA("TaskbarButtonCreated");

typedef BOOL(WINAPI* ChangeFilterExFn)(HWND, UINT, DWORD, void*);

void AllowTaskbarMessage(HWND window)
{
    HMODULE user = GetModuleHandleA("user32.dll");
    ChangeFilterExFn change = user ? reinterpret_cast<ChangeFilterExFn>(GetProcAddress(user, "ChangeWindowMessageFilterEx"))
                                   : NULL;
    if (change)
        change(window, g_taskbarButtonCreated, 1 /* MSGFLT_ALLOW */, NULL);
}

BOOL CALLBACK SetChildFont(HWND child, LPARAM font)
{
    SendMessageA(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    return TRUE;
}

HFONT CopyFontWithTahoma(HWND window)
{
    HFONT current = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
    LOGFONTA description = {};
    if (!current || !GetObjectA(current, sizeof(description), &description))
        return NULL;
    lstrcpynA(description.lfFaceName, "Tahoma", LF_FACESIZE);
    return CreateFontIndirectA(&description);
}

RECT ChildRect(HWND parent, HWND child)
{
    RECT r = {};
    GetWindowRect(child, &r);
    MapWindowPoints(NULL, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

} // namespace

CDownlProgressDlg::CDownlProgressDlg(SessionManager* owner)
    : m_owner(owner), m_running(1), m_window(NULL), m_addressLine(NULL), m_wideTexts(g_isNtFamily ? 1 : 0),
      m_taskbar(NULL), m_tooltip(NULL), m_pressed(NULL), m_captionButton(NULL), m_fullHeight(0), m_lastPercent(0),
      m_busyMark(0), m_icon(NULL), m_picture(), m_detailsShown(1), m_lastInfo(new ConnInfo[kConnections]()),
      m_resumeRefused(false), m_layoutPending(1), m_closing(0), m_layout(), m_font(NULL), m_placedAt(), m_inDestroy(false)
{
    try {
        for (int i = 0; i < kConnections; ++i) {
            m_lastReceived[i] = m_lastStart[i] = 0;
            m_haveInfo[i] = false;
        }
        m_missing.log = owner ? &owner->log : NULL;
        m_icon = LoadIconA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(kIconId));
        if (g_isWin7OrLater &&
            FAILED(CoCreateInstance(CLSID_TaskbarList, NULL,
                                    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                                    IID_ITaskbarList3, reinterpret_cast<void**>(&m_taskbar))))
            m_taskbar = NULL;
    } catch (...) {
        GlobalErrorLog().Write("Unkerr in CDwnlPrDlg 1\n", 1);
    }
}

CDownlProgressDlg::~CDownlProgressDlg()
{
    // The owner frees the object: a window that still exists goes first, and cannot find the
    // object any more while it goes.
    if (m_window && !m_inDestroy && IsWindow(m_window)) {
        HWND window = m_window;
        RemovePropA(window, kObjectProperty);
        KillTimer(window, kPauseTimer);
        RemoveFromTray();
        m_rows.Detach();
        m_window = NULL;
        DestroyWindow(window);
        if (m_owner && m_owner->progressWnd == window)
            m_owner->progressWnd = NULL;
    }
    if (m_owner && m_owner->progressDlg == this)
        m_owner->progressDlg = NULL;
    m_rows.Detach();
    delete m_captionButton;
    if (m_font)
        DeleteObject(m_font);
    if (m_taskbar)
        m_taskbar->Release();
    delete[] m_lastInfo;
}

BOOL CDownlProgressDlg::Create()
{
    HINSTANCE program = GetModuleHandleA(NULL);
    HWND window = NULL;
    if (m_wideTexts)
        window = CreateDialogParamW(program, MAKEINTRESOURCEW(IDD_DOWNLOAD_PROGRESS), GetDesktopWindow(), DialogProc,
                                    reinterpret_cast<LPARAM>(this));
    if (!window) {
        m_wideTexts = 0;
        window = CreateDialogParamA(program, MAKEINTRESOURCEA(IDD_DOWNLOAD_PROGRESS), GetDesktopWindow(), DialogProc,
                                    reinterpret_cast<LPARAM>(this));
    }
    if (!window)
        return FALSE;
    m_window = window;
    SetPropA(window, kObjectProperty, this);
    OnInitDlg();
    // The template gives no place: every window would open at the screen's top-left corner.
    PlaceProgressWindow(window);
    RECT placed = {};
    GetWindowRect(window, &placed);
    m_placedAt.x = placed.left;
    m_placedAt.y = placed.top;
    return TRUE;
}

INT_PTR CALLBACK CDownlProgressDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        if (g_isWin7OrLater)
            AllowTaskbarMessage(window);
        // Its list of connections reads the notifications of its header.
        OwnNotifications::WatchThisThread();
        return 0;
    }
    // Messages before the property is set, and after the object is gone, find nothing.
    CDownlProgressDlg* self = static_cast<CDownlProgressDlg*>(GetPropA(window, kObjectProperty));
    if (!self || self->m_window != window)
        return 0;
    try {
        return self->OnMessage(message, wParam, lParam);
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CDownlProgressDlg::DialogProc()\n", 1);
        return 0;
    }
}

INT_PTR CDownlProgressDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND: {
        BOOL handled = OnCommand(wParam, lParam);
        SetWindowLongPtrA(m_window, DWLP_MSGRESULT, handled);
        return handled;
    }
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WM_SIZE:
        OnSize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_EXITSIZEMOVE: {
        RememberProgressPlace(m_window);
        RECT moved = {};
        GetWindowRect(m_window, &moved);
        m_placedAt.x = moved.left;
        m_placedAt.y = moved.top;
        return 0;
    }
    case WM_CLOSE:
        OnClose();
        return 1;
    case WM_DESTROY:
        OnDestroy();  // the object is gone after this
        return 0;
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GET_PROGRESS_TITLE:
    case WM_GETTEXTLENGTH:
        return OnTitleMessage(message, wParam, lParam);
    case WM_PAINT:
        PostMessageA(m_window, WM_PRG_REPAINT_PICTURE, 0, 0);
        return 0;
    case WM_NCPAINT:
        PostMessageA(m_window, WM_PRG_DRAW_CAPTION_BUTTON, 0, 0);
        return 0;
    case WM_NCACTIVATE:
        if (!wParam && m_captionButton)
            m_captionButton->activeLook = 0;
        SendMessageA(m_window, WM_NCPAINT, 1, 0);
        return 0;
    case WM_NCMOUSEMOVE:
    case WM_MOUSEMOVE:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_LBUTTONUP:
        return OnCaptionMouse(message, wParam, lParam);
    case WM_CTLCOLORSTATIC:
        return OnCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_PRG_DRAW_CAPTION_BUTTON:
        if (!m_closing)
            DrawCaptionButton(false, false);
        return 1;
    case WM_PRG_REPAINT_PICTURE:
        if (!m_closing)
            RepaintProgressPicture();
        return 1;
    }
    return 0;
}

void CDownlProgressDlg::OnDestroy()
{
    m_inDestroy = true;
    KillTimer(m_window, kPauseTimer);
    RemoveFromTray();
    RemovePropA(m_window, kObjectProperty);
    if (m_owner && m_owner->progressDlg == this) {
        m_owner->progressDlg = NULL;
        m_owner->progressWnd = NULL;
    }
    delete this;
}

// The title shown is always the object's own; the tray controller reads it with WM_GETTEXT.
INT_PTR CDownlProgressDlg::OnTitleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // 11073 would name a buffer by its bare address, which any process may forge: it is answered
    // with nothing written.
    if (message == WM_GET_PROGRESS_TITLE) {
        SetWindowLongPtrA(m_window, DWLP_MSGRESULT, 0);
        return 1;
    }
    if (message == WM_SETTEXT) {
        if (m_wideTexts)
            DefWindowProcW(m_window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(m_title.GetText()));
        else
            DefWindowProcA(m_window, WM_SETTEXT, 0, lParam);
        PostMessageA(m_window, WM_PRG_DRAW_CAPTION_BUTTON, 0, 0);
        SetWindowLongPtrA(m_window, DWLP_MSGRESULT, TRUE);
        return 1;
    }
    if (message == WM_GETTEXTLENGTH) {
        SetWindowLongPtrA(m_window, DWLP_MSGRESULT, m_title.GetLength());
        return 1;
    }
    if (message == WM_GETTEXT && !m_wideTexts)
        return 0;
    bool fits = lParam && static_cast<WPARAM>(m_title.GetLength()) < wParam;
    if (fits)
        lstrcpynW(reinterpret_cast<wchar_t*>(lParam), m_title.GetText(), m_title.GetLength() + 1);
    SetWindowLongPtrA(m_window, DWLP_MSGRESULT, fits ? m_title.GetLength() : 0);
    return fits ? 1 : 0;
}

INT_PTR CDownlProgressDlg::OnCtlColorStatic(HDC dc, HWND control)
{
    int id = GetDlgCtrlID(control);
    bool red = id == IDC_PRG_RESUME && m_resumeRefused;
    if (id != IDC_PRG_STATUS && !red)
        return 0;
    SetTextColor(dc, red ? RGB(255, 0, 0) : RGB(0, 0, 255));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
}

void CDownlProgressDlg::Log(const char* text)
{
    if (m_owner)
        m_owner->log.Write(text);
}

void CDownlProgressDlg::ReadRun(RunView& run, int parts) const
{
    if (m_owner)
        m_owner->ReadRunView(run, parts);
    else
        run = RunView();
}

bool CDownlProgressDlg::IsRtmp() const
{
    return m_owner && m_owner->url.scheme == kUrlSchemeRtmp;
}

double CDownlProgressDlg::MediaDurationSeconds() const
{
    if (!m_owner)
        return 0;
    if (m_owner->url.duration > 0)
        return static_cast<double>(m_owner->url.duration);
    return m_owner->mediaDuration > 0 ? static_cast<double>(m_owner->mediaDuration) : 0;
}

void CDownlProgressDlg::SetItemText(int id, const char* text)
{
    SetDlgItemTextA(m_window, id, text);
}

void CDownlProgressDlg::SetTaskbarState(int flags)
{
    if (m_taskbar)
        m_taskbar->SetProgressState(m_window, static_cast<TBPFLAG>(flags));
}

void CDownlProgressDlg::OnInitDlg()
{
    try {
        SendMessageA(m_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
        SendMessageA(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
        CreateAddressLine();
        m_font = CopyFontWithTahoma(m_window);
        if (m_font) {
            SendMessageA(m_window, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
            EnumChildWindows(m_window, SetChildFont, reinterpret_cast<LPARAM>(m_font));
        }
        if (g_languageManager.languageFileInUse)
            g_languageManager.LocalizeChildWindows(m_window);
        bool showBox = SpeedLimiterSettingsPtr && SpeedLimiterSettingsPtr->showCheckbox;
        ShowWindow(Item(IDC_PRG_SPEED_LIMITER), showBox ? SW_SHOW : SW_HIDE);
        RunView run;
        ReadRun(run);
        CheckDlgButton(m_window, IDC_PRG_SPEED_LIMITER, run.speedLimiterOn ? BST_CHECKED : BST_UNCHECKED);
        m_tooltip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, NULL, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_window, NULL, GetModuleHandleA(NULL), NULL);
        m_captionButton = new CaptionButton(m_window, m_tooltip, GetFixedText(20686), kCaptionToolId, kCaptionIconId);
        RECT w;
        GetWindowRect(m_window, &w);
        m_fullHeight = w.bottom - w.top;
        SetupConnectionList();
        SendDlgItemMessageA(m_window, IDC_PRG_PROGRESS, PBM_SETRANGE32, 0, 1024);
        if (m_owner)
            m_owner->progressWnd = m_window;
        SetURL();
        ShowInitialState();
        MeasureLayout();
        m_layoutPending = 0;
        if (ReadSettingDword("dPrDtVis", 1) == 0)
            OnDetails();
        SetTaskbarState(TBPF_NOPROGRESS);
        SetTaskbarState(TBPF_INDETERMINATE);
    } catch (...) {
        Log("Unk err in CDwnlPrgr::OnInitDlg\n");
    }
}

void CDownlProgressDlg::CreateAddressLine()
{
    HWND original = Item(IDC_PRG_ADDRESS);
    ShowWindow(original, SW_HIDE);
    m_addressLine = NULL;
    if (m_wideTexts) {
        RECT r = ChildRect(m_window, original);
        m_addressLine = CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, r.left, r.top,
                                        r.right - r.left, r.bottom - r.top, m_window, NULL, GetModuleHandleA(NULL), NULL);
    }
    if (!m_addressLine) {
        ShowWindow(original, SW_SHOW);
        m_addressLine = original;
        m_wideTexts = 0;
    }
}

void CDownlProgressDlg::SetupConnectionList()
{
    m_rows.Attach(Item(IDC_PRG_CONNECTIONS));
    const COLORREF background = RGB(190, 180, 190);
    SendMessageA(m_rows.m_hWnd, LVM_SETBKCOLOR, 0, background);
    SendMessageA(m_rows.m_hWnd, LVM_SETTEXTBKCOLOR, 0, background);
    if (g_isVistaOrLater)
        m_rows.SetExtendedStyle(LVS_EX_DOUBLEBUFFER);
    RECT r;
    GetClientRect(m_rows.m_hWnd, &r);
    m_rows.InsertColumn(0, GetFixedText(20416), LVCFMT_LEFT, 30);
    m_rows.InsertColumn(1, GetFixedText(20417), LVCFMT_LEFT, 100);
    m_rows.InsertColumn(2, GetFixedText(20418), LVCFMT_LEFT, (r.right - r.left) - 152);
    for (int n = 0; n < kConnections; ++n)
        InsertConnectionRow(n);
    for (int i = 0; i < kConnections; ++i)
        m_lastReceived[i] = m_lastStart[i] = 0;
}

void CDownlProgressDlg::InsertConnectionRow(int n)
{
    // The leading blank keeps " 9" before "10" in the list sorted by text.
    wchar_t text[8];
    swprintf(text, 8, n < 9 ? L" %d" : L"%d", n + 1);
    m_rows.InsertItemW(n, text, n);
}

void CDownlProgressDlg::ShowInitialState()
{
    // The name first: the totals below put their percentage before it.
    WideString name;
    if (m_owner)
        m_owner->GetDisplayFileName(name);
    ShortenDisplayName(name.GetText(), m_displayName);
    SetTitle(m_displayName);
    if (IsRtmp()) {
        SetItemText(IDC_PRG_SIZE_LABEL, GetFixedText(20912));
        if (MediaDurationSeconds() > 0)
            SendMessageA(m_window, WM_COMMAND, ID_UPDATE_TIME_LEFT, 0);
    } else if (m_owner && m_owner->fileSize) {
        __int64 size = m_owner->fileSize;
        SendRecordCommand(m_window, ID_PRG_FILE_SIZE, kRecordProgressSize, &size);
    }
    RunView run;
    ReadRun(run, RunView::kRows);
    SessionInfo info = {};
    if (m_owner && m_owner->downloaded) {
        info.fileSize = m_owner->fileSize;
        info.downloaded = m_owner->downloaded;
        SendRecordCommand(m_window, ID_PRG_SESSION_INFO, kRecordSessionInfo, &info);
    } else if (run.resumedBytes) {
        info.fileSize = run.storedFileSize;
        info.downloaded = run.resumedBytes;
        SendRecordCommand(m_window, ID_PRG_SESSION_INFO, kRecordSessionInfo, &info);
    }
    EnableWindow(Item(IDC_PRG_PAUSE), FALSE);
    if (run.running) {
        for (const ConnInfo& row : run.rows) {
            ShowConnectionRow(row);
            ShowConnectionState(row);
        }
        SetItemText(IDC_PRG_STATUS, run.infoText.c_str());
        if (run.resumeCapability == kResumeSupported) {
            if (m_owner->runMode == kRunOrdinary)
                EnableWindow(Item(IDC_PRG_PAUSE), TRUE);
            SetItemText(IDC_PRG_RESUME, GetFixedText(20419));
        } else if (run.resumeCapability == kResumeNotSupported) {
            m_resumeRefused = true;
            SetItemText(IDC_PRG_RESUME, GetFixedText(20420));
        }
    }
}

void CDownlProgressDlg::SetTitle(const WideString& title)
{
    m_title = title;
    if (m_wideTexts) {
        SetWindowTextW(m_window, m_title.GetText());
        return;
    }
    int length = WideCharToMultiByte(CP_ACP, 0, m_title.GetText(), -1, NULL, 0, NULL, NULL);
    CString narrow;
    if (length > 0) {
        char* buffer = narrow.GetBuffer(length);
        WideCharToMultiByte(CP_ACP, 0, m_title.GetText(), -1, buffer, length, NULL, NULL);
        narrow.ReleaseBuffer();
    }
    SetWindowTextA(m_window, narrow);
}

void CDownlProgressDlg::SetURL()
{
    try {
        if (!m_owner || !m_addressLine)
            return;
        WideString text;
        if (m_owner->runMode == 2)
            text = GetFixedText(20165);
        else if (m_owner->runMode == 3)
            text = GetFixedText(20164);
        else
            m_owner->url.GetDisplayUrl(text);
        if (m_wideTexts) {
            SetWindowTextW(m_addressLine, text.GetText());
            return;
        }
        int length = WideCharToMultiByte(CP_ACP, 0, text.GetText(), -1, NULL, 0, NULL, NULL);
        CString narrow;
        if (length > 0) {
            char* buffer = narrow.GetBuffer(length);
            WideCharToMultiByte(CP_ACP, 0, text.GetText(), -1, buffer, length, NULL, NULL);
            narrow.ReleaseBuffer();
        }
        SetWindowTextA(m_addressLine, narrow);
    } catch (...) {
        Log("Unkerr in CDPrgDlg SetURL\n");
    }
}
