// grabber/ui/GrSMDlg.h
#pragma once
#include "dialogs/AnimatedProgressBar.h"
#include "grabber/ui/GrBusySteps.h"
#include "grabber/ui/GrItemOrder.h"
#include "grabber/ui/GrStatsDlg.h"
#include "grabber/ui/GrabberWindowSettings.h"
#include "grabber/ui/LinkTreeTable.h"
#include "platform/mfc/CCriticalSection.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CListCtrl.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CToolBar.h"
#include "platform/mfc/CTreeCtrl.h"
#include "resources/OrxApp/GrSMDlgRes.h"
#include <commctrl.h>
#include <map>
#include <string>
#include <vector>

class Gr;
class GrItem;

// What the list shows: the node's root decides it.
enum GrViewMode {
    kViewAllFiles = 1,    // "-"
    kViewPageLinks = 2,   // "Link View": the links of the selected page
    kViewFolderFiles = 3, // "Folder View": the files of the selected folder
    kViewThumbnails = 4,  // "Thumbnails View": the downloaded files
};

// The site grabber window: the project's views on the left, a virtual list of its items on the
// right, the run's toolbar and a busy light.  The list keeps only item indexes; every row is read
// from the project database when the list asks for it.  The engine tells of every change by
// WM_COMMAND notifications and PAGE_COMPLETE, and the list follows them by binary search.
class GrSMDlg : public CDialog {
public:
    enum { IDD = IDD_GR_SITE };
    enum { kBusyTimer = 1, kBusyFirstMs = 100, kBusyTickMs = 150 };
    enum { kMinWidth = 600, kMinHeight = 330, kSplitterLeftMargin = 50, kSplitterRightMargin = 350 };
    enum { GRM_ADD_TO_LIST = 5125, ID_GR_BACK = 5126, ID_GR_RESTART_ITEMS = 5194, ID_GR_BRING_TO_FRONT = 5181 };
    enum { kMaxAddedToMain = 1000, kThumbSize = 100 };
    // From a thumbnail worker: lParam the item whose picture is ready.
    enum { WM_GR_THUMBNAIL_READY = WM_APP + 0x31 };
    // Tree item data of the roots, the site nodes and a placeholder child.
    enum { kDataRootPlain = 0, kDataRootTree = -1, kDataSiteNode = -2, kDataOtherSites = -3, kDataPlaceholder = -5 };

    GrSMDlg();
    ~GrSMDlg() override;

    // The modeless window, owned by the desktop; engine and mainWindow stay the caller's.
    BOOL Create(Gr* engine, HWND mainWindow);

    // For the wizard.
    void ResetTree();
    bool LoadLinkTree(const char* basePath);
    void OnInsRP();
    void OnSSBtn();
    void OnSExpS();
    void OnSttDSCh();
    void OnStpDSCh();
    void OnShOnN();
    void SelectNode(HTREEITEM node);
    void BefCl();
    void OnGATQ();
    void LoadSWPS();
    void Stop();

    // What tests and the wizard look at.
    GrStatsDlg& Stats() { return m_stats; }
    HWND ListWindow() const { return m_list.m_hWnd; }
    HWND TreeWindow() const { return m_tree.m_hWnd; }
    HWND ToolBarWindow() const { return m_toolBar.m_hWnd; }
    HMENU ContextMenu() const { return m_contextMenu.GetSafeHmenu(); }
    const std::vector<long>& VisibleItems() const { return m_visible; }
    int ViewMode() const { return m_viewMode; }
    int SortColumn() const { return m_sortColumn; }
    bool SortForward() const { return m_sortForward; }
    HTREEITEM Root(int index) const { return m_roots[index]; }
    HTREEITEM SiteNode() const { return m_siteNode; }
    HTREEITEM OtherSitesNode() const { return m_otherSitesNode; }
    LinkTreeTable& LinkTree() { return m_linkTree; }
    // The splitter's bounds for the centre of its bar, in client coordinates.
    int SplitterMin() const { return m_splitterMin; }
    int SplitterMax() const { return m_splitterMax; }
    void SortList(int column);
    // The busy light's cell, left to right: its level 0-4.
    int CellLevel(int cell) const { return cell >= 0 && cell < kGrBusyCellCount ? m_cells[cell].GetPos() : -1; }
    // The thumbnail workers still running.
    LONG ThumbnailWorkers() const { return m_thumbWorkers; }

    // The text in the ANSI code page ('?' for what it cannot hold).
    static std::string Ansi(const wchar_t* text);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    // One line in the global error log: "Unkerr GrSMDlg:<operation>".
    static void LogFailure(const char* operation);
    // Initialisation and the toolbar (GrSMDlg.cpp).
    void InitToolBar();
    void MTBIL(UINT bitmap, HIMAGELIST* list, bool grey);
    void ATBIs();
    void InitList();
    void MakeThumbnailPlaceholders();
    void RecordLayout();
    void PlaceStats();
    void EnableButton(UINT command, bool enable);
    bool CommandToEngine(UINT id);
    void StartBusy();
    void StopBusy();
    void OnBusyTick();
    void SetStatus(int textId);
    void StopExploringDownloads();
    void OnUpdateProject();
    void OnBack();
    void OnShowStats();
    void WHelp();
    void SaveLSts();
    void OnDestr();

    // Layout (GrSMDlgLayout.cpp).
    void OnSize(int width, int height);
    void OnGetMinMaxInfo(MINMAXINFO* info);
    void OnSizing(UINT edge, RECT* rect);
    bool OnSetCursor();
    void OnSplitterMouse(UINT message, LPARAM lParam);
    void OnSplitterDown(POINT point);
    void OnSplitterMove(POINT point);
    void OnSplitterUp();
    bool InSplitter(POINT point) const;
    RECT ChildRect(int id) const;
    void MoveChild(int id, const RECT& rect);

    // The list (GrSMDlgList.cpp).
    BOOL OnNotify(NMHDR* header, LRESULT* result);
    void OnGetDispInfo(NMLVDISPINFOW* info);
    void DisplayText(const GrItem& item, int column, std::wstring& text) const;
    int OnFindItem(NMLVFINDITEMW* find) const;
    void RebuildList();
    bool InsLnkIfV(long index, bool updateCount, bool bulk, int* position);
    // The listing rule on an item read; a bulk offer makes no folder visible.
    bool Lists(const GrItem& item, bool bulk);
    // Appends, in that order, the items the view lists, read in one pass over the database.
    void OfferInBulk(const std::vector<long>& order);
    int FindSortedPos(const GrItem& item);
    void SetCount();
    void ShowSortArrow();
    void Replace(long index);
    void RepaintRow(int row);
    void RepaintRows(int first, int last);
    void RepaintCell(int row, int column);
    int RowOf(long index) const;
    void OnItemChanged(long index);
    void OnItemRemoved(long index);
    void OnItemMatched(long index);
    void OnItemState(long index);
    void OnItemDescription(long index);
    void OnNPCompl(long page, long firstNew);
    void SetChecked(const std::vector<int>& rows, bool check, bool wholeColumn);
    std::vector<int> SelectedRows() const;
    void OnCheckAll(bool check);
    void OnCheckSelected(bool check);
    void OnIChGL(NMITEMACTIVATE* activate);
    // The selection mark's row (its item read), or -1.
    int ReadMarkedItem(long* index, GrItem& item);
    bool OwnDownloadedFile(const GrItem& item) const;
    void OnCmplR();
    void OnOpF();
    void OnRCGL();
    void OnProperties();
    bool ReadItem(long index, GrItem& item);
    bool WriteItem(long index, const GrItem& item);

    // The tree of views (GrSMDlgTree.cpp).
    void InitTr();
    void InsRTIs();
    void OnSChGT(HTREEITEM node);
    void OnIExpGT(NMTREEVIEWA* view);
    void ExpandPage(HTREEITEM node);
    void ExpandFolder(HTREEITEM node);
    HTREEITEM InsertNode(HTREEITEM parent, const char* text, int image, LPARAM data);
    void AddPlaceholder(HTREEITEM node, int image);
    bool HasPlaceholder(HTREEITEM node) const;
    HTREEITEM FindTreeItem(HTREEITEM start, LPARAM data) const;
    HTREEITEM RootOf(HTREEITEM node) const;
    void OnFolderAdded(long folder);
    void OnFolderHasChildren(long folder);
    void ChFVsbt2(long folder);
    void InsHtmlITT(long page, bool update);
    bool PageText(long page, long parent, std::string& text);
    void OnItemMoved(long page);
    void OnSaveTree(const char* basePath);

    // Thumbnails (GrSMDlgThumbs.cpp).
    void StartThumbnailsForAll();
    void StartThumbnailFor(long index, int row);
    // A worker of its own for a copy of the items.
    void StartThumbnailWorker(const std::vector<long>& items);
    void MakeThumbnail(long index, int row);
    int ThumbnailOf(long index);
    static DWORD WINAPI ThumbnailsProc(void* job);
    void WaitForThumbnailWorkers();

    Gr* m_engine;
    HWND m_mainWindow;
    GrStatsDlg m_stats;
    CToolBar m_toolBar;
    CTreeCtrl m_tree;
    CListCtrl m_list;
    CMenu m_contextMenu;
    AnimatedProgressBar m_cells[kGrBusyCellCount];
    HTREEITEM m_roots[4];
    HTREEITEM m_siteNode;
    HTREEITEM m_otherSitesNode;
    int m_viewMode;
    long m_selectedPage;
    long m_selectedFolder;
    std::vector<long> m_visible;
    int m_sortColumn;
    bool m_sortForward;
    bool m_startPageInserted;
    bool m_siteNodeInserted;
    bool m_otherSitesInserted;
    bool m_siteNodeOpened;
    bool m_otherSitesOpened;
    bool m_holdingSelection;
    bool m_suppressEmptyMessage;
    bool m_busy;
    int m_busyStep;
    bool m_busyTimerArmed;
    bool m_layoutReady;
    bool m_placementLoaded;
    HIMAGELIST m_toolImages;
    HIMAGELIST m_toolDisabledImages;
    HIMAGELIST m_toolHotImages;
    HIMAGELIST m_treeImages;
    HIMAGELIST m_thumbImages;
    int m_thumbDepth;  // 32 with common controls 6 or later, else 24
    HIMAGELIST m_headerImages;
    int m_columnWidths[GrabberWindowSettings::kColumnCount];
    // Layout: the list's distances from the client's right and bottom edges, the vertical offsets
    // of the bottom controls from the list's bottom, the buttons' distances from the right edge.
    int m_listRight;
    int m_listBottom;
    std::map<int, int> m_belowList;
    std::map<int, int> m_fromRight;
    int m_splitterMin;
    int m_splitterMax;
    bool m_dragging;
    RECT m_dragRect;
    HDC m_dragDc;
    LinkTreeTable m_linkTree;
    // The thumbnail map (item to image), the thumbnail image list and the database reads of the
    // workers are shared with this thread under this lock.
    CCriticalSection m_thumbLock;
    std::map<long, int> m_thumbnails;
    volatile LONG m_thumbWorkers;
    volatile LONG m_closing;
};
