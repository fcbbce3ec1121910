// grabber/ui/GrScheduleDlg.cpp
#include "grabber/ui/GrScheduleDlg.h"
#include "foundation/FixedText.h"
#include "foundation/WideString.h"
#include "grabber/ui/GrDialogLook.h"
#include "options/HelpViewer.h"
#include "scheduler/CScheduleTab.h"
#include "scheduler/GrSchedule.h"
#include "scheduler/ScheduleRule.h"
#include <commctrl.h>
#include <commdlg.h>
#include <cstdio>
#include <cstdlib>

namespace {

const int kDayCount = 7;
const int kOneTimeGroup[] = {IDC_GRSC_DATE, IDC_GRSC_ONCE_AT, IDC_GRSC_DAILY};
const int kPeriodicGroup[] = {IDC_GRSC_REPEAT,        IDC_GRSC_HOURS,         IDC_GRSC_HOURS_LABEL,
                              IDC_GRSC_MINUTES,       IDC_GRSC_MINUTES_LABEL, IDC_GRSC_DAILY_LABEL};
const int kWhenDone[] = {IDC_GRSC_HANG_UP, IDC_GRSC_EXIT, IDC_GRSC_TURN_OFF, IDC_GRSC_FORCE};

} // namespace

time_t GrScheduleDlg::DefaultTime(int hour, int minute, int second)
{
    return MakeLocalTime(2005, 1, 1, hour, minute, second);
}

BOOL GrScheduleDlg::OnInitDialog()
{
    LocalizeGrabberDialog(this, IDD, m_font);
    SetDlgItemText(IDC_GRSC_PROJECT, m_projectName);
    ShowDefaults();
    if (m_schedule && m_schedule->projectId != -1)
        ShowSchedule();
    OnType(Checked(IDC_GRSC_ONE_TIME));
    Enable(IDC_GRSC_FILE, Checked(IDC_GRSC_OPEN_FILE));
    Enable(IDC_GRSC_BROWSE, Checked(IDC_GRSC_OPEN_FILE));
    Enable(IDC_GRSC_FORCE, Checked(IDC_GRSC_TURN_OFF));
    Enable(IDC_GRSC_STOP_TIME, Checked(IDC_GRSC_STOP));
    return TRUE;
}

void GrScheduleDlg::ShowDefaults()
{
    SetPicker(IDC_GRSC_START_TIME, TimeTo32(DefaultTime(23, 0, 0)));
    SetPicker(IDC_GRSC_STOP_TIME, TimeTo32(DefaultTime(7, 30, 0)));
    Check(IDC_GRSC_ONCE_AT, true);
    Check(IDC_GRSC_ONE_TIME, true);
    Check(IDC_GRSC_EXPLORE_ONLY, true);
    SetDlgItemText(IDC_GRSC_MINUTES, "0");
    SetDlgItemText(IDC_GRSC_HOURS, "2");
    for (int day = 0; day < kDayCount; ++day)
        Check(IDC_GRSC_MONDAY + day, true);
}

void GrScheduleDlg::ShowSchedule()
{
    const GrSchedule& s = *m_schedule;
    SetPicker(IDC_GRSC_START_TIME, s.startTime);
    if (s.startDay)
        SetPicker(IDC_GRSC_DATE, s.startDay);
    SetPicker(IDC_GRSC_STOP_TIME, s.stopTime);
    for (int day = 0; day < kDayCount; ++day)
        Check(IDC_GRSC_MONDAY + day, (s.weekdayMask & (1L << day)) != 0);
    Check(IDC_GRSC_ONCE_AT, s.onceAt != 0);
    Check(IDC_GRSC_DAILY, !s.onceAt);
    Check(IDC_GRSC_START, s.startEnabled != 0);
    Check(IDC_GRSC_STOP, s.stopEnabled != 0);
    Check(IDC_GRSC_HANG_UP, s.hangUpModem != 0);
    Check(IDC_GRSC_EXIT, s.exitWhenDone != 0);
    Check(IDC_GRSC_TURN_OFF, s.turnOffComputer != 0);
    Check(IDC_GRSC_FORCE, s.force != 0);
    Check(IDC_GRSC_ONE_TIME, s.oneTime != 0);
    Check(IDC_GRSC_PERIODIC, !s.oneTime);
    Check(IDC_GRSC_EXPLORE_ONLY, s.action == 1);
    Check(IDC_GRSC_EXPLORE_DOWNLOAD, s.action == 2);
    Check(IDC_GRSC_DOWNLOAD_CHECKED, s.action == 3);
    Check(IDC_GRSC_REPEAT, s.repeat != 0);
    if (s.repeat) {
        // A stored period below zero is shown as none rather than as negative hours.
        const long period = s.period > 0 ? s.period : 0;
        char text[16];
        snprintf(text, sizeof text, "%d", (int)(period / 60));
        SetDlgItemText(IDC_GRSC_HOURS, text);
        snprintf(text, sizeof text, "%d", (int)(period % 60));
        SetDlgItemText(IDC_GRSC_MINUTES, text);
    }
    Check(IDC_GRSC_OPEN_FILE, s.openFileWhenDone != 0);
    if (!s.fileToOpen.IsEmpty())
        SetDlgItemText(IDC_GRSC_FILE, s.fileToOpen);
}

BOOL GrScheduleDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_GRSC_ONE_TIME:
            OnType(true);
            return TRUE;
        case IDC_GRSC_PERIODIC:
            OnType(false);
            return TRUE;
        case IDC_GRSC_START:
            OnStart();
            return TRUE;
        case IDC_GRSC_ONCE_AT:
        case IDC_GRSC_DAILY:
            OnOnce();
            return TRUE;
        case IDC_GRSC_REPEAT:
            OnRepeat();
            return TRUE;
        case IDC_GRSC_STOP:
            Enable(IDC_GRSC_STOP_TIME, Checked(IDC_GRSC_STOP));
            return TRUE;
        case IDC_GRSC_TURN_OFF:
            Enable(IDC_GRSC_FORCE, Checked(IDC_GRSC_TURN_OFF));
            return TRUE;
        case IDC_GRSC_OPEN_FILE:
            Enable(IDC_GRSC_FILE, Checked(IDC_GRSC_OPEN_FILE));
            Enable(IDC_GRSC_BROWSE, Checked(IDC_GRSC_OPEN_FILE));
            return TRUE;
        case IDC_GRSC_BROWSE:
            OnBrowse();
            return TRUE;
        case IDC_GRSC_HELP:
            HelpViewer(m_hWnd).ShowGrabberTopic("scheduler.html");
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void GrScheduleDlg::OnType(bool oneTime)
{
    m_oneTime = oneTime;
    for (int id : kOneTimeGroup)
        Show(id, oneTime);
    for (int id : kPeriodicGroup)
        Show(id, !oneTime);
    OnStart();
    Enable(IDC_GRSC_EXPLORE_ONLY, oneTime);
    if (!oneTime && Checked(IDC_GRSC_EXPLORE_ONLY)) {
        Check(IDC_GRSC_EXPLORE_ONLY, false);
        Check(IDC_GRSC_DOWNLOAD_CHECKED, true);
    }
}

void GrScheduleDlg::OnStart()
{
    const bool start = Checked(IDC_GRSC_START);
    Enable(IDC_GRSC_START_TIME, start);
    if (m_oneTime) {
        Enable(IDC_GRSC_DAILY, start);
        Enable(IDC_GRSC_ONCE_AT, start);
        if (start) {
            OnOnce();
        } else {
            for (int day = 0; day < kDayCount; ++day)
                Enable(IDC_GRSC_MONDAY + day, false);
            Enable(IDC_GRSC_DATE, false);
        }
        return;
    }
    for (int day = 0; day < kDayCount; ++day)
        Enable(IDC_GRSC_MONDAY + day, start);
    Enable(IDC_GRSC_DAILY_LABEL, start);
    Enable(IDC_GRSC_REPEAT, start);
    if (start) {
        OnRepeat();
    } else {
        for (int id : {IDC_GRSC_HOURS, IDC_GRSC_HOURS_LABEL, IDC_GRSC_MINUTES, IDC_GRSC_MINUTES_LABEL})
            Enable(id, false);
    }
}

void GrScheduleDlg::OnOnce()
{
    // Without a start the one-time type uses neither the date nor the days, whatever the radios say.
    const bool start = !m_oneTime || Checked(IDC_GRSC_START);
    const bool once = Checked(IDC_GRSC_ONCE_AT);
    for (int day = 0; day < kDayCount; ++day)
        Enable(IDC_GRSC_MONDAY + day, start && !once);
    Enable(IDC_GRSC_DATE, start && once);
}

void GrScheduleDlg::OnRepeat()
{
    const bool repeat = Checked(IDC_GRSC_REPEAT);
    for (int id : {IDC_GRSC_HOURS, IDC_GRSC_HOURS_LABEL, IDC_GRSC_MINUTES, IDC_GRSC_MINUTES_LABEL})
        Enable(id, repeat);
}

void GrScheduleDlg::OnBrowse()
{
    wchar_t file[kMaxFile] = L"";
    GetDlgItemTextW(m_hWnd, IDC_GRSC_FILE, file, kMaxFile);
    file[kMaxFile - 1] = 0;
    if (GetFileAttributesW(file) == INVALID_FILE_ATTRIBUTES)
        file[0] = 0;
    // "%s (*.*)|*.*||" with the separators as the system wants them.
    wchar_t filter[128];
    WideString allFiles(GetFixedText(20389));
    int length = _snwprintf(filter, 126, L"%ls (*.*)|*.*|", allFiles.GetText());
    if (length < 0)
        length = 125;
    filter[length] = 0;
    filter[length + 1] = 0;
    for (wchar_t* c = filter; *c; ++c)
        if (*c == L'|')
            *c = 0;
    OPENFILENAMEW open = {};
    open.lStructSize = sizeof open;
    open.hwndOwner = m_hWnd;
    open.lpstrFilter = filter;
    open.lpstrFile = file;
    open.nMaxFile = kMaxFile;
    open.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (GetOpenFileNameW(&open))
        SetDlgItemTextW(m_hWnd, IDC_GRSC_FILE, file);
}

long GrScheduleDlg::ReadNumber(int id) const
{
    char text[16];
    GetControlText(m_hWnd, id, text, sizeof text);
    long value = strtol(text, NULL, 10);
    // Bounded so that hours x 60 + minutes stays a number of minutes a schedule file can hold.
    return value < 0 ? 0 : (value > 1000000 ? 1000000 : value);
}

void GrScheduleDlg::OnOK()
{
    if (!m_schedule) {
        EndDialog(IDCANCEL);
        return;
    }
    GrSchedule& s = *m_schedule;
    s.oneTime = Checked(IDC_GRSC_ONE_TIME);
    s.action = 3;
    if (s.oneTime && Checked(IDC_GRSC_EXPLORE_ONLY))
        s.action = 1;
    if (Checked(IDC_GRSC_EXPLORE_DOWNLOAD))
        s.action = 2;
    s.repeat = Checked(IDC_GRSC_REPEAT);
    s.period = s.repeat ? ReadNumber(IDC_GRSC_HOURS) * 60 + ReadNumber(IDC_GRSC_MINUTES) : 0;
    char file[kMaxFile];
    GetControlText(m_hWnd, IDC_GRSC_FILE, file, kMaxFile);
    s.fileToOpen = file;
    s.openFileWhenDone = Checked(IDC_GRSC_OPEN_FILE) && file[0];
    s.hangUpModem = Checked(IDC_GRSC_HANG_UP);
    s.exitWhenDone = Checked(IDC_GRSC_EXIT);
    s.turnOffComputer = Checked(IDC_GRSC_TURN_OFF);
    s.force = Checked(IDC_GRSC_FORCE);
    s.onceAt = Checked(IDC_GRSC_ONCE_AT);
    s.startEnabled = Checked(IDC_GRSC_START);
    s.stopEnabled = Checked(IDC_GRSC_STOP);
    s.startTime = GetPicker(IDC_GRSC_START_TIME);
    s.startDay = GetPicker(IDC_GRSC_DATE);
    s.stopTime = GetPicker(IDC_GRSC_STOP_TIME);
    s.weekdayMask = 0;
    for (int day = 0; day < kDayCount; ++day)
        if (Checked(IDC_GRSC_MONDAY + day))
            s.weekdayMask |= 1L << day;
    EndDialog(IDOK);
}

void GrScheduleDlg::SetPicker(int id, long value)
{
    SYSTEMTIME time = CScheduleTab::LocalSystemTime(value);
    SendDlgItemMessageA(m_hWnd, id, DTM_SETSYSTEMTIME, GDT_VALID, (LPARAM)&time);
}

long GrScheduleDlg::GetPicker(int id) const
{
    SYSTEMTIME time = {};
    if (SendDlgItemMessageA(m_hWnd, id, DTM_GETSYSTEMTIME, 0, (LPARAM)&time) != GDT_VALID)
        return 0;
    return CScheduleTab::TimeOfSystemTime(time);
}

void GrScheduleDlg::Enable(int id, bool enable)
{
    ::EnableWindow(::GetDlgItem(m_hWnd, id), enable);
}

void GrScheduleDlg::Show(int id, bool show)
{
    ::ShowWindow(::GetDlgItem(m_hWnd, id), show ? SW_SHOW : SW_HIDE);
}
