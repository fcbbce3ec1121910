// options/COptConn.h
#pragma once
#include "options/COptionsPage.h"
#include "options/OptionsPageLook.h"
#include "platform/mfc/CString.h"
#include "scheduler/DownloadLimitSettings.h"
#include "resources/OrxApp/COptConnRes.h"
#include <map>
#include <string>

// The Connection page: connection type and speed and the default number of connections (written
// by the sheet's OK), the servers with a number of their own (written at once), and the download
// limits (OK).
class COptConn : public COptionsPage {
public:
    enum { IDD = IDD_OPT_CONN };

    COptConn();
    ~COptConn() override;

    void Lend(const OptionsSheetContext& context) override;
    // The connection type, its speed and the default number of connections, then the limits.
    bool Apply() override;
    // False when the limits are on with hours outside 1..23 (the user is told); nothing of the
    // limits is stored then.
    bool ApplyLimits();

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnLimitsBox();
    void OnNew();
    void OnDelete();
    void OnEdit();

    DECLARE_MESSAGE_MAP()

private:
    void ShowConnectionType();
    void OnTypeChange();
    void ShowLimits();
    void AddColumns();
    // Writes the row of the key (an existing row's id, or a new row when 0); its id.
    LPARAM PutRow(LPARAM id, int scheme, const CString& pattern, int maximum);
    // The row shown now with the id; -1 when it is gone.
    int RowOf(LPARAM id) const;
    // The id of the selected row, 0 when none.
    LPARAM SelectedId() const;
    void ApplyConnectionType();

    OptionsPageLook m_look;
    HFONT m_tahoma;
    DownloadLimitSettings* m_limits;
    DownloadLimitSettings m_ownLimits;
    HWND m_mainWindow;
    // The stored key of each row (scheme text and pattern), by the row's id: what Delete and Edit
    // act on, whatever the row shows.
    std::map<LPARAM, std::string> m_rowKeys;
    LPARAM m_nextId;
};
