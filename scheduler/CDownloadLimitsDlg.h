// scheduler/CDownloadLimitsDlg.h
#pragma once
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CDownloadLimitsDlgRes.h"
#include "scheduler/QueueCommand.h"

class DownloadLimitSettings;

enum { ID_SCHEDULER_ENABLE_APPLY = ID_SCHED_PAGE_CHANGED };

// The "Download limits" page of the Scheduler dialog, a child dialog.  Every change asks the
// Scheduler dialog (its parent) to enable Apply; Apply stores and saves valid settings.
class CDownloadLimitsDlg : public CDialog {
public:
    enum { IDD = IDD_DOWNLOAD_LIMITS };

    CDownloadLimitsDlg(DownloadLimitSettings& settings, CWnd* pParent = NULL);
    // False, after a warning box, when the limits are on with hours outside 1..23 or fewer than one
    // megabyte.
    bool Apply();

private:
    BOOL OnInitDialog() override;
    void OnLimitsBox();
    void OnChanged();
    void EnableLimitControls(bool enable);

    DownloadLimitSettings& m_settings;
    bool m_initializing;

    DECLARE_MESSAGE_MAP()
};
