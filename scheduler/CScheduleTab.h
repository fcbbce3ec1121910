// scheduler/CScheduleTab.h
#pragma once
#include "platform/mfc/CPropertyPage.h"
#include "resources/OrxApp/CScheduleTabRes.h"
#include "scheduler/PageTooltips.h"

class QueueSchedule;

// The "Schedule" page of the Scheduler dialog: the start and stop rules of one queue, its retry
// limit and what the program does when the queue is done.  Every change tells the Scheduler
// dialog (ID_SCHED_PAGE_CHANGED), which stores the page with StoreToSchedule when it applies.
class CScheduleTab : public CPropertyPage {
public:
    enum { IDD = IDD_SCHEDULE_TAB };

    CScheduleTab();

    // The schedule shown and its queue's id; LoadFromSchedule shows it once the page exists.
    void SetSchedule(const QueueSchedule* schedule, long queueId);
    void LoadFromSchedule();
    // The page's values into the schedule; fields the page does not show stay as they are.
    void StoreToSchedule(QueueSchedule& schedule) const;

    // Gets ID_SCHED_PAGE_CHANGED.
    HWND notifyWindow;

    // A 32-bit time value as the pickers show it in local time, and back.
    static SYSTEMTIME LocalSystemTime(long value);
    static long TimeOfSystemTime(const SYSTEMTIME& time);

protected:
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void OnOneTime();
    void OnPeriodic();
    void ShowMode(bool oneTime);
    void OnStartAt();
    void OnOnceAt();
    void OnDaily();
    void OnRepeat();
    void OnTurnOff();
    void OnStopAt();
    void OnOpenFile();
    void OnRetries();
    void OnBrowse();
    void OnChanged();

    void EnableWeekdays(bool enable);
    void Enable(int id, bool enable) { ::EnableWindow(::GetDlgItem(m_hWnd, id), enable); }
    bool Checked(int id) const { return IsDlgButtonChecked(id) == BST_CHECKED; }
    void Check(int id, bool on) { CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED); }
    void SetPicker(int id, long value);
    long GetPicker(int id) const;
    long NumberOf(int id) const;

    const QueueSchedule* m_schedule;
    long m_queueId;
    bool m_oneTimeMode;
    CString m_fileToOpen;
    // Set while the page fills its controls: that is no change of the user's.
    bool m_loading;
    PageTooltips m_tooltips;

    DECLARE_MESSAGE_MAP()
};
