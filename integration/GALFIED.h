// integration/GALFIED.h
#pragma once
#include "dialogs/DialogFont.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CMap.h"
#include "resources/OrxApp/GALFIEDRes.h"
#include <commctrl.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CategoryFolders;
class CSessionsArray;
class DownloadCategories;
class LinkProbeBoard;
class SessionManager;
struct LinkProbeResult;

// Who opened the links dialog.
enum LinksDialogMode { kLinksOfPage = 0, kLinksOfBatch = 1, kLinksOfClipboard = 2, kLinksOfClipboardBatch = 3 };

// One link of the dialog, in the order of the links array.
struct LinkRecord {
    CString url;
    CString urlNoFragment;
    SessionManager* download = nullptr;
    int skip = 0;
    int index = 0;
    int unique = 1;
    int firstIndex = -1;
    int hasRepeats = 0;
    int isImage = 0;
    CString batchText;
    // What its row shows.
    std::wstring typeName;
    int icon = -1;
};

// "Download All Links with Orx": links to check, where they go, and the hand-over to the main
// window.  Probe workers find what lies behind each link while it is open.  After IDOK the
// caller reads every record's download and skip mark, queueId and startQueue; names, folders and
// descriptions are already set on the downloads.
class GALFIED : public CDialog {
public:
    enum { IDD = IDD_DOWNLOAD_ALL_LINKS };
    typedef CMap<long, long, CString, const CString&> NameMap;

    GALFIED(CategoryFolders* folders, DownloadCategories* categories, CSessionsArray* links, HWND mainWindow,
            CWnd* parent, const std::wstring* batchPattern, const NameMap* names, int mode);
    ~GALFIED() override;

    std::vector<LinkRecord> records;
    long queueId;
    bool startQueue;

    // Set by the caller before DoModal.
    CSessionsArray* downloads;  // the main list's: names are made unique against it too
    // The queue-selection panel at the OK button: false when it was cancelled.  None: the links
    // join queue 1 and nothing starts.
    std::function<bool(const RECT& button, long& queue, bool& startNow)> chooseQueue;
    // "Edit...": the file properties of one link, owned by owner (this dialog, disabled meanwhile).
    std::function<void(HWND owner, SessionManager& download)> editLink;

    int Mode() const { return m_mode; }
    // The row of a record, -1 without one.
    int RowOf(int index) const;
    int ProbeState(int index) const;
    bool HostingLinkPresent() const { return m_hostingLink; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnOK() override;

private:
    // GALFIED.cpp
    void BuildRecords(const NameMap* names);
    HWND ReplaceEdit(int id);
    void LoadColumnWidths();
    void SaveColumnWidths();
    void InsertColumns();
    void SetModeTexts();
    void FillCategories();
    void MakeRows();
    void StartProbes();
    void RestorePlacement();
    void SavePlacement();
    void RememberLayout();
    void LayOut(int width, int height);
    void OnDestroy();
    bool EnsureFolder();
    void OnTimer1();
    // GALFIEDRows.cpp
    int AddRow(int index);
    void FillRow(int row, int index);
    std::wstring LocalName(int index) const;
    std::wstring FileNameOf(int index) const;
    void SetLocalName(int index, const std::wstring& path, bool makeUnique);
    std::wstring DefaultLocalName(int index);
    bool HiddenByFilters(int index) const;
    void ApplyFilter(int box);
    void CheckRows(bool check, bool selectedOnly);
    void OnEdit();
    void CloseOwnedWindows();
    void UpdateEditButton();
    void OnDescriptions();
    void OnSaveChoice(int choice);
    void OnCategoryChosen();
    void OnFolderTyped();
    void OnBrowse();
    void OnPatternChanged();
    void ApplyFolder(const std::wstring& folder);
    void Sort(int column, bool toggle);
    void MarkSortColumn();
    void ShowMenu(LPARAM position);
    // GALFIEDProbes.cpp
    void OnProbeDone(int index);
    void OnProbeFailed(int index);
    void ApplyProbe(int index, const LinkProbeResult& result);
    void RefreshAfterProbe(int index);

    CategoryFolders* m_folders;
    DownloadCategories* m_categories;
    CSessionsArray* m_links;
    HWND m_mainWindow;
    int m_mode;
    std::wstring m_batchPattern;
    bool m_repeatsExist;
    bool m_hostingLink;
    int m_saveChoice;
    std::wstring m_chosenFolder;  // of save choices 1 and 2
    int m_sortColumn;
    bool m_sortAscending;
    bool m_patternExtensionFixed;
    bool m_settingText;
    bool m_editing;         // a link's properties are open over the dialog
    bool m_closeAfterEdit;  // the dialog was cancelled meanwhile: it closes once they have
    int m_columnWidths[6];
    HWND m_list;
    HWND m_folderEdit;
    HWND m_patternEdit;
    HIMAGELIST m_headerImages;
    HMENU m_menu;
    HICON m_icon;
    SIZE m_minimum;
    SIZE m_initialClient;
    std::vector<std::pair<HWND, RECT>> m_layout;
    std::shared_ptr<LinkProbeBoard> m_board;
    std::vector<HANDLE> m_workers;
    DialogFont m_font;
};

// The size texts of the dialog: those of the main list, and nothing for 0.
CString LinkSizeText(__int64 size);
