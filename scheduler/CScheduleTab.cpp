// scheduler/CScheduleTab.cpp
#include "scheduler/CScheduleTab.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "scheduler/QueueCommand.h"
#include "scheduler/QueueSchedule.h"
#include "scheduler/ScheduleRule.h"
#include <commctrl.h>
#include <commdlg.h>
#include <cstdlib>
#include <vector>

namespace {

struct Weekday {
    int id;
    long bit;
};
const Weekday kWeekdays[] = {{IDC_ST_MONDAY, 1},   {IDC_ST_TUESDAY, 2},  {IDC_ST_WEDNESDAY, 4}, {IDC_ST_THURSDAY, 8},
                             {IDC_ST_FRIDAY, 16},  {IDC_ST_SATURDAY, 32}, {IDC_ST_SUNDAY, 64}};

const int kOneTimeControls[] = {IDC_ST_START_DAY, IDC_ST_ONCE_AT, IDC_ST_DAILY};
const int kPeriodicControls[] = {IDC_ST_REPEAT,  IDC_ST_HOURS,         IDC_ST_HOURS_LABEL,
                                 IDC_ST_MINUTES, IDC_ST_MINUTES_LABEL, IDC_ST_DAILY_LABEL};
const int kRepeatControls[] = {IDC_ST_HOURS, IDC_ST_HOURS_LABEL, IDC_ST_MINUTES, IDC_ST_MINUTES_LABEL};

const char* const kDefaultRetries = "10";

} // namespace

BEGIN_MESSAGE_MAP(CScheduleTab, CPropertyPage)
ON_BN_CLICKED(IDC_ST_ONE_TIME, OnOneTime)
ON_BN_CLICKED(IDC_ST_PERIODIC, OnPeriodic)
ON_BN_CLICKED(IDC_ST_START_AT, OnStartAt)
ON_BN_CLICKED(IDC_ST_ONCE_AT, OnOnceAt)
ON_BN_CLICKED(IDC_ST_DAILY, OnDaily)
ON_BN_CLICKED(IDC_ST_REPEAT, OnRepeat)
ON_BN_CLICKED(IDC_ST_TURN_OFF, OnTurnOff)
ON_BN_CLICKED(IDC_ST_STOP_AT, OnStopAt)
ON_BN_CLICKED(IDC_ST_OPEN_FILE, OnOpenFile)
ON_BN_CLICKED(IDC_ST_RETRIES_BOX, OnRetries)
ON_BN_CLICKED(IDC_ST_BROWSE, OnBrowse)
ON_BN_CLICKED(IDC_ST_MONDAY, OnChanged)
ON_BN_CLICKED(IDC_ST_TUESDAY, OnChanged)
ON_BN_CLICKED(IDC_ST_WEDNESDAY, OnChanged)
ON_BN_CLICKED(IDC_ST_THURSDAY, OnChanged)
ON_BN_CLICKED(IDC_ST_FRIDAY, OnChanged)
ON_BN_CLICKED(IDC_ST_SATURDAY, OnChanged)
ON_BN_CLICKED(IDC_ST_SUNDAY, OnChanged)
ON_BN_CLICKED(IDC_ST_HANG_UP, OnChanged)
ON_BN_CLICKED(IDC_ST_FORCE, OnChanged)
ON_BN_CLICKED(IDC_ST_EXIT, OnChanged)
ON_BN_CLICKED(IDC_ST_START_WITH_PROGRAM, OnChanged)
ON_EN_CHANGE(IDC_ST_MINUTES, OnChanged)
ON_EN_CHANGE(IDC_ST_HOURS, OnChanged)
ON_EN_CHANGE(IDC_ST_FILE, OnChanged)
ON_EN_CHANGE(IDC_ST_RETRIES, OnChanged)
END_MESSAGE_MAP()

CScheduleTab::CScheduleTab()
    : CPropertyPage(IDD), notifyWindow(NULL), m_schedule(nullptr), m_queueId(0), m_oneTimeMode(true),
      m_loading(false)
{
}

SYSTEMTIME CScheduleTab::LocalSystemTime(long value)
{
    struct tm t = LocalTimeOf(TimeFrom32(value));
    SYSTEMTIME time = {};
    time.wYear = static_cast<WORD>(t.tm_year + 1900);
    time.wMonth = static_cast<WORD>(t.tm_mon + 1);
    time.wDayOfWeek = static_cast<WORD>(t.tm_wday);
    time.wDay = static_cast<WORD>(t.tm_mday);
    time.wHour = static_cast<WORD>(t.tm_hour);
    time.wMinute = static_cast<WORD>(t.tm_min);
    time.wSecond = static_cast<WORD>(t.tm_sec);
    return time;
}

long CScheduleTab::TimeOfSystemTime(const SYSTEMTIME& time)
{
    return TimeTo32(MakeLocalTime(time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond));
}

void CScheduleTab::SetSchedule(const QueueSchedule* schedule, long queueId)
{
    m_schedule = schedule;
    m_queueId = queueId;
}

BOOL CScheduleTab::OnInitDialog()
{
    m_loading = true;
    CPropertyPage::OnInitDialog();
    if (g_languageManager.languageFileInUse)
        g_languageManager.LocalizeDialog(this, IDD);
    // What a schedule that says nothing else shows: today at 23:00 and 07:30.
    SYSTEMTIME now;
    GetLocalTime(&now);
    SYSTEMTIME start = now, stop = now;
    start.wHour = 23, start.wMinute = 0, start.wSecond = 0, start.wMilliseconds = 0;
    stop.wHour = 7, stop.wMinute = 30, stop.wSecond = 0, stop.wMilliseconds = 0;
    SendDlgItemMessageA(m_hWnd, IDC_ST_START_TIME, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&start));
    SendDlgItemMessageA(m_hWnd, IDC_ST_STOP_TIME, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&stop));
    Check(IDC_ST_ONCE_AT, true);
    Check(IDC_ST_ONE_TIME, true);
    SetDlgItemText(IDC_ST_MINUTES, "0");
    SetDlgItemText(IDC_ST_HOURS, "2");
    for (const Weekday& day : kWeekdays)
        Check(day.id, true);
    SetDlgItemText(IDC_ST_RETRIES, kDefaultRetries);
    ShowMode(true);
    m_loading = false;
    LoadFromSchedule();
    m_tooltips.Create(m_hWnd);
    return TRUE;
}

void CScheduleTab::SetPicker(int id, long value)
{
    SYSTEMTIME time = LocalSystemTime(value);
    SendDlgItemMessageA(m_hWnd, id, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
}

long CScheduleTab::GetPicker(int id) const
{
    SYSTEMTIME time = {};
    if (SendDlgItemMessageA(m_hWnd, id, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)) != GDT_VALID)
        GetLocalTime(&time);
    return TimeOfSystemTime(time);
}

long CScheduleTab::NumberOf(int id) const
{
    CString text;
    GetDlgItemText(id, text);
    return atol(text);
}

void CScheduleTab::LoadFromSchedule()
{
    if (!m_hWnd || !m_schedule)
        return;
    const QueueSchedule& s = *m_schedule;
    m_loading = true;
    SetPicker(IDC_ST_START_TIME, s.startTime);
    if (s.startDay != 0)
        SetPicker(IDC_ST_START_DAY, s.startDay);
    SetPicker(IDC_ST_STOP_TIME, s.stopTime);
    for (const Weekday& day : kWeekdays)
        Check(day.id, (s.startDaysOfWeek & day.bit) != 0);
    Check(IDC_ST_ONCE_AT, s.onceAt != 0);
    Check(IDC_ST_DAILY, s.onceAt == 0);
    Check(IDC_ST_START_AT, s.isStartEnabled != 0);
    Check(IDC_ST_STOP_AT, s.isStopEnabled != 0);
    Check(IDC_ST_HANG_UP, s.isHangUpModem != 0);
    Check(IDC_ST_TURN_OFF, s.isTurnOffComputer != 0);
    Check(IDC_ST_EXIT, s.exitWhenDone != 0);
    Check(IDC_ST_FORCE, s.isForceTurnOff != 0);
    Check(IDC_ST_ONE_TIME, s.oneTime != 0);
    Check(IDC_ST_PERIODIC, s.oneTime == 0);
    Check(IDC_ST_REPEAT, s.repeat != 0);
    CString text;
    if (s.repeat) {
        text.Format("%ld", s.period / 60);
        SetDlgItemText(IDC_ST_HOURS, text);
        text.Format("%ld", s.period % 60);
        SetDlgItemText(IDC_ST_MINUTES, text);
    } else {
        SetDlgItemText(IDC_ST_HOURS, "2");
        SetDlgItemText(IDC_ST_MINUTES, "0");
    }
    Check(IDC_ST_OPEN_FILE, s.openFileWhenDone != 0);
    // Set whether or not there is one: the page shows one queue after another.
    m_fileToOpen = s.fileToOpen;
    SetDlgItemText(IDC_ST_FILE, s.fileToOpen);
    if (s.oneTime)
        OnOneTime();
    else
        OnPeriodic();
    OnOpenFile();
    OnTurnOff();
    OnStopAt();
    Enable(IDC_ST_ONE_TIME, true);
    Enable(IDC_ST_PERIODIC, true);
    // The main queue runs once through its files, the synchronization queue again and again.
    if (m_queueId == 1)
        Enable(IDC_ST_PERIODIC, false);
    if (m_queueId == 2)
        Enable(IDC_ST_ONE_TIME, false);
    if (s.retries <= 0) {
        SetDlgItemText(IDC_ST_RETRIES, kDefaultRetries);
        Check(IDC_ST_RETRIES_BOX, false);
    } else {
        text.Format("%ld", s.retries);
        SetDlgItemText(IDC_ST_RETRIES, text);
        Check(IDC_ST_RETRIES_BOX, true);
    }
    Enable(IDC_ST_RETRIES, Checked(IDC_ST_RETRIES_BOX));
    Check(IDC_ST_START_WITH_PROGRAM, s.startWithProgram != 0);
    m_loading = false;
}

void CScheduleTab::StoreToSchedule(QueueSchedule& s) const
{
    if (!m_hWnd)
        return;
    s.oneTime = Checked(IDC_ST_ONE_TIME) ? 1 : 0;
    s.repeat = Checked(IDC_ST_REPEAT) ? 1 : 0;
    s.period = s.repeat ? NumberOf(IDC_ST_HOURS) * 60 + NumberOf(IDC_ST_MINUTES) : 0;
    CString file;
    GetDlgItemText(IDC_ST_FILE, file);
    s.openFileWhenDone = Checked(IDC_ST_OPEN_FILE) ? 1 : 0;
    s.fileToOpen = file;
    if (file.IsEmpty())
        s.openFileWhenDone = 0;
    s.isHangUpModem = Checked(IDC_ST_HANG_UP) ? 1 : 0;
    s.exitWhenDone = Checked(IDC_ST_EXIT) ? 1 : 0;
    s.isTurnOffComputer = Checked(IDC_ST_TURN_OFF) ? 1 : 0;
    s.isForceTurnOff = Checked(IDC_ST_FORCE) ? 1 : 0;
    s.onceAt = Checked(IDC_ST_ONCE_AT) ? 1 : 0;
    s.isStartEnabled = Checked(IDC_ST_START_AT) ? 1 : 0;
    s.isStopEnabled = Checked(IDC_ST_STOP_AT) ? 1 : 0;
    s.startTime = GetPicker(IDC_ST_START_TIME);
    s.startDay = GetPicker(IDC_ST_START_DAY);
    s.stopTime = GetPicker(IDC_ST_STOP_TIME);
    long mask = 0;
    for (const Weekday& day : kWeekdays)
        if (Checked(day.id))
            mask |= day.bit;
    s.startDaysOfWeek = mask;
    const long retries = NumberOf(IDC_ST_RETRIES);
    s.retries = Checked(IDC_ST_RETRIES_BOX) && retries > 0 ? retries : 0;
    s.startWithProgram = Checked(IDC_ST_START_WITH_PROGRAM) ? 1 : 0;
}

BOOL CScheduleTab::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_NOTIFY) {
        if (m_tooltips.OnNotify(lParam)) {
            *pResult = 0;
            return TRUE;
        }
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->code == DTN_DATETIMECHANGE) {
            OnChanged();
            *pResult = 0;
            return TRUE;
        }
    }
    return CPropertyPage::OnWndMsg(message, wParam, lParam, pResult);
}

void CScheduleTab::ShowMode(bool oneTime)
{
    m_oneTimeMode = oneTime;
    for (int id : kOneTimeControls)
        ::ShowWindow(::GetDlgItem(m_hWnd, id), oneTime ? SW_SHOW : SW_HIDE);
    for (int id : kPeriodicControls)
        ::ShowWindow(::GetDlgItem(m_hWnd, id), oneTime ? SW_HIDE : SW_SHOW);
}

void CScheduleTab::OnOneTime()
{
    ShowMode(true);
    OnStartAt();
}

void CScheduleTab::OnPeriodic()
{
    ShowMode(false);
    OnStartAt();
}

void CScheduleTab::EnableWeekdays(bool enable)
{
    for (const Weekday& day : kWeekdays)
        Enable(day.id, enable);
}

void CScheduleTab::OnStartAt()
{
    const bool on = Checked(IDC_ST_START_AT);
    Enable(IDC_ST_START_TIME, on);
    if (m_oneTimeMode) {
        Enable(IDC_ST_ONCE_AT, on);
        Enable(IDC_ST_DAILY, on);
        if (on) {
            OnOnceAt();
            return;
        }
        EnableWeekdays(false);
        Enable(IDC_ST_START_DAY, false);
    } else {
        EnableWeekdays(on);
        Enable(IDC_ST_DAILY_LABEL, on);
        Enable(IDC_ST_REPEAT, on);
        if (on) {
            OnRepeat();
            return;
        }
        for (int id : kRepeatControls)
            Enable(id, false);
    }
    OnChanged();
}

void CScheduleTab::OnOnceAt()
{
    const bool onceAt = Checked(IDC_ST_ONCE_AT);
    EnableWeekdays(!onceAt);
    Enable(IDC_ST_START_DAY, onceAt);
    OnChanged();
}

void CScheduleTab::OnDaily()
{
    OnOnceAt();
}

void CScheduleTab::OnRepeat()
{
    const bool on = Checked(IDC_ST_REPEAT);
    for (int id : kRepeatControls)
        Enable(id, on);
    OnChanged();
}

void CScheduleTab::OnTurnOff()
{
    Enable(IDC_ST_FORCE, Checked(IDC_ST_TURN_OFF));
    OnChanged();
}

void CScheduleTab::OnStopAt()
{
    Enable(IDC_ST_STOP_TIME, Checked(IDC_ST_STOP_AT));
    OnChanged();
}

void CScheduleTab::OnOpenFile()
{
    const bool on = Checked(IDC_ST_OPEN_FILE);
    Enable(IDC_ST_FILE, on);
    Enable(IDC_ST_BROWSE, on);
    OnChanged();
}

void CScheduleTab::OnRetries()
{
    Enable(IDC_ST_RETRIES, Checked(IDC_ST_RETRIES_BOX));
    OnChanged();
}

void CScheduleTab::OnChanged()
{
    if (!m_loading)
        NotifySchedulerChanged(notifyWindow);
}

void CScheduleTab::OnBrowse()
{
    // "All Files (*.*)|*.*||" with the separators the dialog wants.
    CString filter;
    filter.Format("%s (*.*)|*.*||", GetFixedText(20389));
    std::vector<char> filterText(filter.GetString(), filter.GetString() + filter.GetLength() + 1);
    for (char& c : filterText)
        if (c == '|')
            c = '\0';
    char path[MAX_PATH * 2] = "";
    CString current;
    GetDlgItemText(IDC_ST_FILE, current);
    if (!current.IsEmpty() && GetFileAttributesA(current) != INVALID_FILE_ATTRIBUTES)
        lstrcpynA(path, current, sizeof(path));
    OPENFILENAMEA open = {};
    open.lStructSize = sizeof(open);
    open.hwndOwner = m_hWnd;
    open.lpstrFilter = filterText.data();
    open.lpstrFile = path;
    open.nMaxFile = sizeof(path);
    open.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameA(&open))
        return;
    m_fileToOpen = path;
    SetDlgItemText(IDC_ST_FILE, path);
}
