// dialogs/CBatchDownloadDlg.h
#pragma once
#include "dialogs/CUrlHistory.h"
#include "dialogs/DialogFont.h"
#include "dialogs/WideAddressBox.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CMap.h"
#include "resources/OrxApp/CBatchDownloadDlgRes.h"
#include <string>

class SiteLoginStore;

// "Batch download": an address with '*' and the numbers or letters that replace it; the first,
// second and last address show as the values change.  The caller reads the fields after IDOK.
class CBatchDownloadDlg : public CDialog {
public:
    enum { IDD = IDD_BATCH_DOWNLOAD };
    explicit CBatchDownloadDlg(CWnd* parent = NULL);

    CString address;
    int numberMode;
    int from;
    int to;
    int wildcardSize;
    char firstLetter;
    char lastLetter;
    BYTE useLogin;
    CString login;
    CString password;
    BYTE initializing;
    BYTE loginAutoFilled;
    BYTE hasWildcard;
    BYTE addressParsed;
    HWND addressBox;
    int wideAddressBox;
    CUrlHistory2 history;
    BYTE hostConverted;
    CString canonicalAddress;

    // Set by the caller before DoModal: the stored site logins (none: no login is filled in).
    SiteLoginStore* siteLogins;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    void GuessFromClipboard(bool& guessed);
    void SetAddressBoxText(const CString& text);
    void CheckAddress();
    void UpdatePreview();
    void ReadValues();
    void EnableLoginControls(bool enable);
    void ShowNumberControls(bool numbers);
    CString BoxText(int id) const;
    void OnUseAuthorization();
    void OnNumbers();
    void OnLetters();
    void OnEditchangeAddress();
    void OnSelchangeAddress();
    void OnChangeRange();
    void OnChangeWildcardSize();
    void OnChangeLetter(int id);

    WideAddressBox m_address;
    DialogFont m_font;
};

// What the batch command hands the links list: the new downloads, the file-name pattern with its
// '*', and per link index the text that replaced the '*'.  The links list owns `links` once it
// has them; the job frees the rest.
class CSessionsArray;
struct BatchJob {
    BatchJob();
    ~BatchJob();
    BatchJob(const BatchJob&) = delete;
    BatchJob& operator=(const BatchJob&) = delete;

    HWND mainWindow;
    CSessionsArray* links;
    std::wstring fileNameTemplate;
    CMap<long, long, CString, const CString&> nameMap;
};
