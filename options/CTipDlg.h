// options/CTipDlg.h
#pragma once
#include <string>
#include "options/CServiceDialog.h"
#include "options/TipsFile.h"
#include "resources/OrxApp/CTipDlgRes.h"

// "Tip of the Day": one tip at a time from the tips file, going on where the last one stopped
// (`TipFilePos`, restarted when the file's time `TipTimeStamp` changed); "&Show Tips on StartUp"
// is `TipStartUp` turned round.
class CTipDlg : public CServiceDialog {
public:
    enum { IDD = IDD_TIP_OF_THE_DAY, kPictureWidth = 285, kPictureHeight = 180 };
    explicit CTipDlg(CWnd* parent = NULL);
    // Stores where the next tip starts.
    ~CTipDlg() override;

    // The start-up shows the dialog only when this is true.
    bool ShowAtStartup() const { return m_showAtStartup; }
    const std::string& Tip() const { return m_tip; }

    // The tips file: the language's when one is in use and names one that exists, else the
    // program folder's "tips.txt".
    static std::wstring TipsPath();

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void OpenTips();
    void NextTip();
    void OnClose();
    void Paint();

    TipsFile m_tips;
    std::string m_tip;
    bool m_showAtStartup = false;
    HBRUSH m_white = NULL;
    HBITMAP m_picture = NULL;
};
