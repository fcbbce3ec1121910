// grabber/ui/GrScheduleDlg.h
#pragma once
#include "dialogs/DialogFont.h"
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/GrScheduleDlgRes.h"
#include <ctime>

class GrSchedule;

// Edits the schedule of one grabber project: one-time or periodic, what a run does, when it starts
// and stops, how often it repeats and what happens when it is done.  OK writes every field of the
// schedule; Cancel writes nothing.
class GrScheduleDlg : public CDialog {
public:
    enum { IDD = IDD_GR_SCHEDULE, kMaxFile = 1024 };
    GrScheduleDlg(GrSchedule* schedule, const char* projectName, CWnd* parent = NULL)
        : CDialog(IDD, parent), m_schedule(schedule), m_projectName(projectName)
    {
    }

    // The time a picker starts with for a new schedule: that clock time on 1 January 2005.
    static time_t DefaultTime(int hour, int minute, int second);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    void ShowDefaults();
    void ShowSchedule();
    void OnType(bool oneTime);
    void OnStart();
    void OnOnce();
    void OnRepeat();
    void OnBrowse();
    void SetPicker(int id, long value);
    long GetPicker(int id) const;
    void Enable(int id, bool enable);
    void Show(int id, bool show);
    bool Checked(int id) const { return IsDlgButtonChecked(id) == BST_CHECKED; }
    void Check(int id, bool check) { CheckDlgButton(id, check ? BST_CHECKED : BST_UNCHECKED); }
    long ReadNumber(int id) const;

    GrSchedule* m_schedule;
    CString m_projectName;
    bool m_oneTime = true;
    DialogFont m_font;
};
