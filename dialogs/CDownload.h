// dialogs/CDownload.h
#pragma once
#include "dialogs/CancelledAutoDownload.h"
#include "dialogs/DialogFont.h"
#include "dialogs/DownloadNameRules.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/WideString.h"
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CDownloadRes.h"
#include <memory>
#include <string>

class CSessionsArray;
class SessionManager;

enum DownloadInfoWndCommand {
    ID_DFI_FILE_SIZE = 5011,
    ID_ADDRESS_CHANGED = 5013,
    ID_DFI_DESCRIPTION_CHANGED = 5022,
    ID_SET_FILE_NAME = 5052,
    ID_DFI_ZIP_PREVIEW_READY = 5067,
    ID_CHECK_FILE_TYPE = 5112,
    ID_RECHECK_LOCAL_NAME = 5200,
    ID_CLOSE_IF_EXCLUDED = 5215,
    ID_ASK_NEW_ADDRESS = 5221,
    ID_DFI_UPDATE_TIME_LEFT = 5229,
};

// Commands of the dialog's actions to the main window.
enum {
    ID_ENABLE_STOP_ALL = 10017,
    ID_SELECT_NEW_DOWNLOAD = 5197,
    ID_SHOW_QUEUE_BALLOON = 5212,
    ID_CANCEL_AUTO_DOWNLOAD = 5216,
    ID_NEW_ADDRESS_RECEIVED = 5223,
    ID_START_QUEUE_BASE = 10247,
};

// What the dialog needs of windows and stores built elsewhere: the download list, the
// queue-selection panel, the category editor, the zip preview, the first-catch tip, the address
// exception list and the remembered hand-over.  The main window answers; tests record.
class DownloadInfoNeighbours {
public:
    virtual ~DownloadInfoNeighbours() {}
    virtual void AddToList(SessionManager& download) = 0;
    // The queue-selection panel; false when cancelled.
    virtual bool ChooseQueue(const RECT& button, long& queue, bool& startNow) = 0;
    virtual bool NewCategory(CategoryInfo& created) = 0;
    virtual void ShowZipPreview(SessionManager& download) = 0;
    virtual void ShowFirstCatchTip() = 0;
    virtual bool IsExcepted(const char* address) = 0;
    virtual void ClearInterceptedLink() = 0;
    virtual void OpenUrl(const char* address) = 0;
};

// Where creating the levels of a missing folder begins: after "C:\", after "\\server\share\" and
// after "\\?\C:\" or "\\?\UNC\server\share\".
size_t FirstCreatableFolderLevel(const std::wstring& folder);
// "The folder ... doesn't exist. Do you want to create the folder?"; on Yes every missing level is
// made, a failure told with the system's text.  True when the folder is there.
bool AskAndCreateFolder(HWND owner, std::wstring folder);
// Whether the web-player notice may show now; takes the turn when it may.
bool TakeWebPlayerNoticeTurn(long nowSeconds);

// The modeless "Download File Info" dialog of a new download (template 130).  Made with new; it
// deletes itself when its window is gone.
class CDownload : public CDialog {
public:
    enum { IDD = IDD_DOWNLOAD_FILE_INFO };
    CDownload(DownloadCategories* categories, const wchar_t* givenFolder, const wchar_t* givenFileName,
              CWnd* parent = NULL);
    ~CDownload() override;

    // After the fields below are set: the window on the desktop, shown.
    BOOL CreateAndShow();

    CSessionsArray* downloads;
    HWND mainWindow;
    SessionManager* download;
    long downloadId;
    BYTE caughtByBrowser;
    CString addressText;
    CString host;
    CString sourceProgram;  // the program that handed the download over
    DownloadInfoNeighbours* neighbours;

    const DownloadNameRules& Rules() const { return m_rules; }
    HWND PathEdit() const { return m_pathEdit; }
    HWND DescriptionEdit() const { return m_descriptionEdit; }
    HWND AddressEdit() const { return m_addressEdit; }
    bool AddRefused() const { return m_addRefused != 0; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnOK() override {}
    void OnCancel() override;
    void PostNcDestroy() override { delete this; }

private:
    // CDownload.cpp: showing and naming
    HWND ReplaceEdit(int id, bool readOnly, HWND after);
    void InitialisePath();
    void FillCategories();
    BOOL OnInfoCommand(UINT id, LPARAM lParam);
    void ShowUrl();
    void ShowLocalPath();
    void ShowSize();
    void ShowDescription();
    void SyncCategoryControls();
    void OnSaveAsChanged();
    void OnSelendokComboFolders();
    void OnChange();
    void OnNewCategory();
    void OnZipPreview();
    void OnAddressChanged();
    void OnSetFileName(const wchar_t* name);
    void OnCheckFileType();
    void OnRecheckLocalName();
    void OnCloseIfExcluded();
    void OnAskNewAddress();
    void StartIconThread();
    void OnIconReady(WPARAM generation, HICON icon);
    void StopTopmost();
    void CreateToolTips();
    BOOL OnToolTipText(NMHDR* header);
    void OnTimer(UINT_PTR id);
    CString WindowText(HWND window) const;
    std::wstring WideText(HWND window) const;

    // CDownloadActions.cpp
    void OnStart();
    void OnDownloadLater();
    void OnClose();
    bool AddDownload();
    bool EnsureFolderExists();
    bool PathFits();
    void RememberSavePath();
    void CheckFirefoxTip(int kind);
    void ShowWebPlayerNotice();

    DownloadCategories* m_categories;
    DownloadNameRules m_rules;
    HICON m_icon;
    GlobalErrorLog m_errorLog;
    BYTE m_addRefused;
    BYTE m_settingText;
    BYTE m_timer3Pending;
    HWND m_pathEdit;
    HWND m_descriptionEdit;
    HWND m_addressEdit;
    int m_wideTexts;
    DialogFont m_font;
    HICON m_fileIcon;  // the file-type icon shown, owned
    HWND m_tooltip;
    CString m_tipText;  // the text handed out last, valid until the next request
    char m_tip[256] = "";
};
