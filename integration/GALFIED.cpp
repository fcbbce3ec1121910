// integration/GALFIED.cpp
// The links dialog: its records, its start, layout, placement and OK.
#include "integration/GALFIED.h"
#include "dialogs/CDownload.h"
#include "dialogs/DownloadNameRules.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/ElevatedFileOps.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "foundation/WindowsVersion.h"
#include "integration/LinkProbeWorkers.h"
#include "options/HelpViewer.h"
#include "platform/OrxMessageBox.h"
#include "platform/mfc/CException.h"
#include "resources/OrxApp/MainWindowImagesRes.h"
#include "urlmodel/HostingServices.h"
#include "urlmodel/UrlScheme.h"
#include <commctrl.h>
#include <shellapi.h>
#include <cstring>

namespace {

const char kWidthsKey[] = "Software\\OrvexData\\GetAllDlgLS";
const char* const kWidthNames[6] = {"FileName", "FileType", "Size", "URL", "SaveTo", "Description"};
const int kDefaultWidths[6] = {120, 70, 70, 200, 200, 100};
const char kPlacementValue[] = "GetAllWindowPlacement";
const char kImagePrefix[] = "<<<=ORXTRANSMITIMGPREFIX=>>>";
const char kVideoPrefix[] = "<<<=ORXTRANSMITFLVPREFIX=>>>";
const DWORD kNameGiven = 0x40;
const int kMainIcon = 128;
const UINT_PTR kChoicesTimer = 1;
const UINT kDeleteStop = 10000;  // how long the dialog waits for its probes to end when it goes

// What the last links dialog of each kind was left with.
struct LastChoices {
    int saveChoice = 0;
    int categoryIndex = 0;
    std::wstring folder;
    bool hideHtml = false;
};
LastChoices g_lastBatch;
LastChoices g_lastOther;

bool Begins(const char* text, const char* prefix)
{
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool FolderExists(const std::wstring& folder)
{
    if (g_isVistaOrLater)
        return GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES;
    return FileExistsElevated(folder.c_str(), 1) != 0;
}

} // namespace

GALFIED::GALFIED(CategoryFolders* folders, DownloadCategories* categories, CSessionsArray* links, HWND mainWindow,
                 CWnd* parent, const std::wstring* batchPattern, const NameMap* names, int mode)
    : CDialog(IDD, parent), queueId(0), startQueue(false), downloads(NULL), m_folders(folders),
      m_categories(categories), m_links(links), m_mainWindow(mainWindow), m_mode(mode),
      m_batchPattern(batchPattern ? *batchPattern : std::wstring()), m_repeatsExist(false), m_hostingLink(false),
      m_saveChoice(0), m_sortColumn(-1), m_sortAscending(true), m_patternExtensionFixed(false), m_settingText(false),
      m_editing(false), m_closeAfterEdit(false), m_list(NULL), m_folderEdit(NULL), m_patternEdit(NULL), m_headerImages(NULL), m_menu(NULL), m_icon(NULL)
{
    for (int i = 0; i < 6; ++i)
        m_columnWidths[i] = kDefaultWidths[i];
    m_minimum.cx = 770;
    m_minimum.cy = 350;
    m_initialClient.cx = m_initialClient.cy = 0;
    try {
        BuildRecords(names);
    } catch (...) {
    }
}

GALFIED::~GALFIED()
{
    for (HANDLE thread : m_workers)
        CloseHandle(thread);
    if (m_headerImages)
        ImageList_Destroy(m_headerImages);
    if (m_menu)
        DestroyMenu(m_menu);
}

void GALFIED::BuildRecords(const NameMap* names)
{
    const int count = m_links ? m_links->GetSize() : 0;
    bool rewritten = false;
    for (int i = 0; i < count; ++i) {
        LinkRecord r;
        r.index = i;
        r.download = m_links->GetDownload(i);
        URL& url = r.download->url;
        if (url.serverName && IsHostingServiceHost(url.serverName)) {
            m_hostingLink = true;
            if (RewriteHostingServiceUrl(url))
                rewritten = true;
        }
        url.ToString(r.url, FALSE);
        int hash = r.url.Find('#');
        r.urlNoFragment = hash >= 0 ? r.url.Left(hash) : r.url;
        if (Begins(url.description, kImagePrefix)) {
            CString rest(url.description + std::strlen(kImagePrefix));
            r.download->SetDescription(rest);
            r.isImage = 1;
        } else if (Begins(url.description, kVideoPrefix)) {
            CString rest(url.description + std::strlen(kVideoPrefix));
            url.dispositionName = rest;
            url.dispositionNameUtf8 = 1;
            WideString wide;
            wide.AssignMultiByte(rest, CP_UTF8);
            url.set_localFileNameW(wide.GetText());
            url.cFlags |= kNameGiven;
            if (rest.GetLength() >= 4 && rest.Right(4).CompareNoCase(".flv") == 0)
                rest = rest.Left(rest.GetLength() - 4);
            r.download->SetDescription(rest);
        }
        if (m_mode == kLinksOfBatch) {
            CString text;
            if (names && names->Lookup(i, text))
                r.batchText = text;
        } else {
            for (int j = 0; j < i; ++j) {
                if (records[j].urlNoFragment.CompareNoCase(r.urlNoFragment) == 0) {
                    r.unique = 0;
                    r.firstIndex = records[j].unique ? j : records[j].firstIndex;
                    records[r.firstIndex].hasRepeats = 1;
                    m_repeatsExist = true;
                    break;
                }
            }
        }
        records.push_back(r);
    }
    if (rewritten)
        m_hostingLink = false;
}

HWND GALFIED::ReplaceEdit(int id)
{
    HWND original = ::GetDlgItem(m_hWnd, id);
    if (!g_isNtFamily)
        return original;
    RECT r = {};
    ::GetWindowRect(original, &r);
    ::MapWindowPoints(NULL, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    DWORD style = ::GetWindowLongA(original, GWL_STYLE) | WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL;
    HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", style & ~WS_BORDER, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, m_hWnd, (HMENU)(INT_PTR)id, GetModuleHandleA(NULL), NULL);
    if (!edit)
        return original;
    // The template's edit leaves; the wide one takes its id and its place in the tab order.
    ::SetWindowPos(edit, original, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::DestroyWindow(original);
    SendMessageW(edit, WM_SETFONT, SendMessageA(m_hWnd, WM_GETFONT, 0, 0), FALSE);
    return edit;
}

void GALFIED::LoadColumnWidths()
{
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kWidthsKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) !=
        ERROR_SUCCESS) {
        GlobalErrorLog().Write("Cannot open(/create) registry GetAllDlgLS subkey.\n", 1);
        return;
    }
    int stored[6] = {};
    bool any = false;
    for (int i = 0; i < 6; ++i) {
        DWORD value = 0, size = sizeof(value), type = 0;
        if (RegQueryValueExA(key, kWidthNames[i], NULL, &type, (BYTE*)&value, &size) == ERROR_SUCCESS &&
            type == REG_DWORD && value < 5000)
            stored[i] = (int)value;
        any = any || stored[i] != 0;
    }
    RegCloseKey(key);
    if (!any)
        return;
    for (int i = 0; i < 6; ++i)
        m_columnWidths[i] = stored[i];
    if (m_columnWidths[0] < 5)
        m_columnWidths[0] = 120;
}

void GALFIED::SaveColumnWidths()
{
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kWidthsKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) !=
        ERROR_SUCCESS) {
        GlobalErrorLog().Write("Cannot open(/create) registry GetAllDlgLS subkey.\n", 1);
        return;
    }
    HWND header = (HWND)SendMessageA(m_list, LVM_GETHEADER, 0, 0);
    const int columns = header ? (int)SendMessageA(header, HDM_GETITEMCOUNT, 0, 0) : 0;
    for (int i = 0; i < 6; ++i) {
        DWORD width = (DWORD)(i < columns ? SendMessageA(m_list, LVM_GETCOLUMNWIDTH, i, 0) : m_columnWidths[i]);
        RegSetValueExA(key, kWidthNames[i], 0, REG_DWORD, (const BYTE*)&width, sizeof(width));
    }
    RegCloseKey(key);
}

void GALFIED::InsertColumns()
{
    const int texts[6] = {20370, 20511, 20372, 20366, 20367, 20512};
    for (int c = 0; c < 6; ++c) {
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH | LVCF_SUBITEM;
        column.fmt = c == 2 ? LVCFMT_RIGHT : LVCFMT_LEFT;
        column.cx = m_columnWidths[c];
        column.pszText = const_cast<char*>(GetFixedText(texts[c]));
        column.iSubItem = c;
        SendMessageA(m_list, LVM_INSERTCOLUMNA, c, (LPARAM)&column);
    }
}

void GALFIED::SetModeTexts()
{
    if (m_mode == kLinksOfBatch) {
        for (int id : {IDC_GAL_HIDE_REPEATS, IDC_GAL_HIDE_HTML, IDC_GAL_DESCRIPTIONS, IDC_GAL_HIDE_IMAGES, IDC_GAL_EDIT,
                       IDC_GAL_UNCHECK_ALL, IDC_GAL_CHECK_ALL})
            ::ShowWindow(::GetDlgItem(m_hWnd, id), SW_HIDE);
        SetWindowText(GetFixedText(20646));
        SetDlgItemText(IDC_GAL_SAVE_GROUP, GetFixedText(20648));
        m_settingText = true;
        SetWindowTextW(m_patternEdit, m_batchPattern.c_str());
        m_settingText = false;
        return;
    }
    if (m_mode == kLinksOfClipboard || m_mode == kLinksOfClipboardBatch) {
        ::ShowWindow(::GetDlgItem(m_hWnd, IDC_GAL_DESCRIPTIONS), SW_HIDE);
        ::ShowWindow(::GetDlgItem(m_hWnd, IDC_GAL_HIDE_IMAGES), SW_HIDE);
        SetWindowText(GetFixedText(m_mode == kLinksOfClipboard ? 20885 : 20886));
    }
    ::ShowWindow(m_patternEdit, SW_HIDE);
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_GAL_PATTERN_LABEL), SW_HIDE);
}

void GALFIED::FillCategories()
{
    HWND combo = ::GetDlgItem(m_hWnd, IDC_GAL_CATEGORY);
    WideString general(GetFixedText(20279));
    SendMessageW(combo, CB_ADDSTRING, 0, (LPARAM)general.GetText());
    if (m_categories)
        for (const std::wstring& name : m_categories->Names())
            SendMessageW(combo, CB_ADDSTRING, 0, (LPARAM)name.c_str());
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    WideString folder;
    GetDefaultDownloadFolder(folder);
    m_settingText = true;
    SetWindowTextW(m_folderEdit, folder.GetText());
    m_settingText = false;
    CheckDlgButton(IDC_GAL_BY_CATEGORY, BST_CHECKED);
}

BOOL GALFIED::OnInitDialog()
{
    CDialog::OnInitDialog();
    try {
        m_icon = LoadIconA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(kMainIcon));
        if (m_icon) {
            SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, (LPARAM)m_icon);
            SendMessageA(m_hWnd, WM_SETICON, ICON_SMALL, (LPARAM)m_icon);
        }
        m_list = ::GetDlgItem(m_hWnd, IDC_GAL_LIST);
        m_folderEdit = ReplaceEdit(IDC_GAL_FOLDER);
        m_patternEdit = ReplaceEdit(IDC_GAL_PATTERN);
        m_font.SetFace(m_hWnd, "Tahoma");
        if (g_languageManager.languageFileInUse)
            g_languageManager.LocalizeDialog(this, IDD);
        LoadColumnWidths();
        CheckDlgButton(IDC_GAL_HIDE_IMAGES, BST_CHECKED);
        CheckDlgButton(IDC_GAL_DESCRIPTIONS, BST_CHECKED);
        CheckDlgButton(IDC_GAL_HIDE_REPEATS, BST_CHECKED);
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_GAL_HIDE_REPEATS), m_repeatsExist);
        DWORD styles = LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_HEADERDRAGDROP;
        if (g_isVistaOrLater)
            styles |= LVS_EX_DOUBLEBUFFER;
        SendMessageA(m_list, LVM_SETEXTENDEDLISTVIEWSTYLE, styles, styles);
        SHFILEINFOA info = {};
        HIMAGELIST system = (HIMAGELIST)SHGetFileInfoA(".txt", FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                                                       SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON);
        if (system)
            SendMessageA(m_list, LVM_SETIMAGELIST, LVSIL_SMALL, (LPARAM)system);
        InsertColumns();
        MakeRows();
        SetModeTexts();
        HWND header = (HWND)SendMessageA(m_list, LVM_GETHEADER, 0, 0);
        m_headerImages = ImageList_Create(16, 14, ILC_COLOR24 | ILC_MASK, 2, 2);
        if (m_headerImages && header) {
            HBITMAP arrows = LoadBitmapA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDB_HEADER_SORT));
            if (arrows) {
                ImageList_AddMasked(m_headerImages, arrows, RGB(192, 192, 192));
                DeleteObject(arrows);
            }
            SendMessageA(header, HDM_SETIMAGELIST, 0, (LPARAM)m_headerImages);
        }
        FillCategories();
        RememberLayout();
        StartProbes();
        RestorePlacement();
        m_menu = CreatePopupMenu();
        AppendMenuA(m_menu, MF_STRING, 10030, GetFixedText(20643));
        AppendMenuA(m_menu, MF_STRING, 10031, GetFixedText(20644));
        SetTimer(m_hWnd, kChoicesTimer, 500, NULL);
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return TRUE;
}

void GALFIED::MakeRows()
{
    for (LinkRecord& r : records) {
        if (!r.unique)
            continue;
        WideString path;
        if (m_mode == kLinksOfBatch)
            path = r.download->url.localFileNameW;
        else
            path = DefaultLocalName(r.index).c_str();
        SetLocalName(r.index, path.GetText(), true);
    }
    for (LinkRecord& r : records) {
        if (!r.unique && r.firstIndex >= 0)
            r.download->SetLocalName(records[r.firstIndex].download->url.localFileNameW.GetText());
        if (r.unique && !r.isImage) {
            int row = AddRow(r.index);
            if (row >= 0 && m_mode == kLinksOfBatch)
                ListView_SetItemState(m_list, row, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK);
        }
    }
}

void GALFIED::StartProbes()
{
    m_board = std::make_shared<LinkProbeBoard>();
    m_board->oneAtATime = m_hostingLink;
    for (const LinkRecord& r : records) {
        LinkProbeItem item;
        const URL& url = r.download->url;
        url.ToString(item.address, FALSE);
        item.user = url.userName ? url.userName : "";
        item.password = url.password ? url.password : "";
        item.referer = url.referer ? url.referer : "";
        item.cookie = url.cookie ? url.cookie : "";
        item.userAgent = url.userAgent;
        item.codePage = url.codePage;
        item.unique = r.unique != 0;
        item.notProbed = NormalizeUrlScheme(url.scheme) == kUrlSchemeRtmp && url.rtmpParamsParsed;
        m_board->items.push_back(item);
    }
    m_board->dialog = m_hWnd;
    m_workers = StartLinkProbeWorkers(m_board);
}

int GALFIED::ProbeState(int index) const
{
    return m_board ? m_board->State(index) : kProbeWaiting;
}

void GALFIED::RestorePlacement()
{
    WINDOWPLACEMENT stored = {};
    DWORD size = sizeof(stored), type = 0;
    if (!g_orxRegKey ||
        RegQueryValueExA(g_orxRegKey, kPlacementValue, NULL, &type, (BYTE*)&stored, &size) != ERROR_SUCCESS)
        return;
    RECT desktop = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &desktop, 0);
    const RECT& r = stored.rcNormalPosition;
    // Of a size that fits the work area too: a larger one would hang off the screen.
    bool usable = size == sizeof(stored) && r.right >= 10 && r.top >= 0 && r.left < desktop.right - 10 &&
                  r.top < desktop.bottom - 20 && r.right - r.left >= 20 && r.bottom - r.top >= 20 &&
                  r.right - r.left <= desktop.right - desktop.left && r.bottom - r.top <= desktop.bottom - desktop.top;
    if (!usable) {
        RegDeleteValueA(g_orxRegKey, kPlacementValue);
        return;
    }
    stored.length = sizeof(stored);
    stored.flags = 0;
    if (stored.showCmd != SW_SHOWMAXIMIZED)
        stored.showCmd = SW_SHOWNORMAL;
    SetWindowPlacement(m_hWnd, &stored);
}

void GALFIED::SavePlacement()
{
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    if (g_orxRegKey && GetWindowPlacement(m_hWnd, &placement))
        RegSetValueExA(g_orxRegKey, kPlacementValue, 0, REG_NONE, (const BYTE*)&placement, sizeof(placement));
}

void GALFIED::RememberLayout()
{
    RECT client = {};
    ::GetClientRect(m_hWnd, &client);
    m_initialClient.cx = client.right;
    m_initialClient.cy = client.bottom;
    m_layout.clear();
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        RECT r = {};
        ::GetWindowRect(child, &r);
        ::MapWindowPoints(NULL, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        m_layout.push_back(std::make_pair(child, r));
    }
}

// The list grows with the window; what is below it keeps its distance from the bottom, and what
// stands in the right half its distance from the right edge too.
void GALFIED::LayOut(int width, int height)
{
    if (!m_initialClient.cx)
        return;
    const int dx = width - m_initialClient.cx, dy = height - m_initialClient.cy;
    HDWP moves = BeginDeferWindowPos((int)m_layout.size());
    for (const auto& entry : m_layout) {
        const RECT& r = entry.second;
        if (!moves || !::IsWindow(entry.first))
            break;
        if (entry.first == m_list) {
            moves = DeferWindowPos(moves, m_list, NULL, r.left, r.top, r.right - r.left + dx, r.bottom - r.top + dy,
                                   SWP_NOZORDER | SWP_NOACTIVATE);
            continue;
        }
        const bool right = r.left > m_initialClient.cx / 2 + 80;
        moves = DeferWindowPos(moves, entry.first, NULL, r.left + (right ? dx : 0), r.top + dy, 0, 0,
                               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (moves)
        EndDeferWindowPos(moves);
}

void GALFIED::OnTimer1()
{
    KillTimer(m_hWnd, kChoicesTimer);
    const LastChoices& last = m_mode == kLinksOfBatch ? g_lastBatch : g_lastOther;
    if (last.saveChoice == 2 && !last.folder.empty() && FolderExists(last.folder)) {
        CheckRadioButton(m_hWnd, IDC_GAL_BY_CATEGORY, IDC_GAL_ONE_FOLDER, IDC_GAL_ONE_FOLDER);
        m_settingText = true;
        SetWindowTextW(m_folderEdit, last.folder.c_str());
        m_settingText = false;
        OnSaveChoice(2);
    }
    if (m_mode != kLinksOfBatch && last.hideHtml) {
        CheckDlgButton(IDC_GAL_HIDE_HTML, BST_CHECKED);
        ApplyFilter(IDC_GAL_HIDE_HTML);
    }
    SetForegroundWindow(m_hWnd);
    BringWindowToTop(m_hWnd);
}

bool GALFIED::EnsureFolder()
{
    if (m_chosenFolder.empty() || FolderExists(m_chosenFolder))
        return true;
    return AskAndCreateFolder(m_hWnd, m_chosenFolder);
}

void GALFIED::OnOK()
{
    try {
        if (m_saveChoice == 2 && !EnsureFolder())
            return;
        const bool descriptions = IsDlgButtonChecked(IDC_GAL_DESCRIPTIONS) == BST_CHECKED;
        int checked = 0;
        for (LinkRecord& r : records) {
            if (!descriptions && m_mode != kLinksOfBatch)
                r.download->SetDescription(NULL);
            int row = RowOf(r.index);
            r.skip = row < 0 || !ListView_GetCheckState(m_list, row) ? 1 : 0;
            if (!r.skip)
                ++checked;
        }
        if (!checked) {
            char caption[256] = "";
            GetWindowTextA(m_hWnd, caption, sizeof(caption));
            CString text;
            text.Format(GetFixedText(20881), caption);
            OrxMessageBox(m_hWnd, text, GetFixedText(20882), MB_OK | MB_ICONINFORMATION);
            return;
        }
        LastChoices& last = m_mode == kLinksOfBatch ? g_lastBatch : g_lastOther;
        last.saveChoice = m_saveChoice;
        last.categoryIndex = (int)SendDlgItemMessageA(m_hWnd, IDC_GAL_CATEGORY, CB_GETCURSEL, 0, 0);
        last.folder = m_saveChoice == 2 ? m_chosenFolder : std::wstring();
        last.hideHtml = IsDlgButtonChecked(IDC_GAL_HIDE_HTML) == BST_CHECKED;
        queueId = 1;
        startQueue = false;
        if (ReadSettingDword("bQueueSelPnlOnGAL", 1) != 0 && chooseQueue) {
            RECT button = {};
            ::GetWindowRect(::GetDlgItem(m_hWnd, IDOK), &button);
            long chosen = 1;
            bool now = false;
            if (chooseQueue(button, chosen, now)) {
                queueId = chosen;
                startQueue = now;
            }
        }
        EndDialog(IDOK);
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
}

void GALFIED::OnDestroy()
{
    SaveColumnWidths();
    SavePlacement();
    if (m_board)
        m_board->Close();
    // The probes end once stopped; the dialog waits a while so that their downloads are gone.
    if (!m_workers.empty())
        WaitForMultipleObjects((DWORD)m_workers.size(), m_workers.data(), TRUE, kDeleteStop);
}

BOOL GALFIED::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    try {
        // With a link's properties open the dialog takes no OK, and a Cancel (or a close) ends
        // the properties first, their changes untaken, and the dialog after them.
        if (m_editing && code <= 1 && (id == IDOK || id == IDCANCEL)) {
            if (id == IDCANCEL && !m_closeAfterEdit) {
                m_closeAfterEdit = true;
                CloseOwnedWindows();
            }
            return TRUE;
        }
        switch (id) {
        case ID_LINK_PROBE_DONE:
            OnProbeDone((int)lParam);
            return TRUE;
        case ID_LINK_PROBE_FAILED:
            OnProbeFailed((int)lParam);
            return TRUE;
        case ID_LINK_ICONS_DONE:
            if (m_sortColumn >= 0)
                Sort(m_sortColumn, false);
            return TRUE;
        }
        if (code == BN_CLICKED) {
            switch (id) {
            case IDC_GAL_HIDE_HTML:
            case IDC_GAL_HIDE_IMAGES:
            case IDC_GAL_HIDE_REPEATS:
                ApplyFilter(id);
                return TRUE;
            case IDC_GAL_CHECK_ALL:
                CheckRows(true, false);
                return TRUE;
            case IDC_GAL_UNCHECK_ALL:
                CheckRows(false, false);
                return TRUE;
            case 10030:
                CheckRows(true, true);
                return TRUE;
            case 10031:
                CheckRows(false, true);
                return TRUE;
            case IDC_GAL_EDIT:
                OnEdit();
                return TRUE;
            case IDC_GAL_DESCRIPTIONS:
                OnDescriptions();
                return TRUE;
            case IDC_GAL_BY_CATEGORY:
                OnSaveChoice(0);
                return TRUE;
            case IDC_GAL_ONE_CATEGORY:
                OnSaveChoice(1);
                return TRUE;
            case IDC_GAL_ONE_FOLDER:
                OnSaveChoice(2);
                return TRUE;
            case IDC_GAL_BROWSE:
                OnBrowse();
                return TRUE;
            }
        }
        if (id == IDC_GAL_CATEGORY && code == CBN_SELCHANGE) {
            OnCategoryChosen();
            return TRUE;
        }
        if (id == IDC_GAL_FOLDER && code == EN_CHANGE && !m_settingText) {
            OnFolderTyped();
            return TRUE;
        }
        if (id == IDC_GAL_PATTERN && code == EN_CHANGE && !m_settingText) {
            OnPatternChanged();
            return TRUE;
        }
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL GALFIED::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    try {
        switch (message) {
        case WM_TIMER:
            if (wParam == kChoicesTimer) {
                OnTimer1();
                return TRUE;
            }
            return FALSE;
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED)
                LayOut(LOWORD(lParam), HIWORD(lParam));
            return FALSE;
        case WM_GETMINMAXINFO: {
            MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize.x = m_minimum.cx;
            info->ptMinTrackSize.y = m_minimum.cy;
            return TRUE;
        }
        case WM_DESTROY:
            OnDestroy();
            return FALSE;
        case WM_CONTEXTMENU:
            if ((HWND)wParam == m_list) {
                ShowMenu(lParam);
                return TRUE;
            }
            return FALSE;
        case WM_HELP:
            HelpViewer(m_hWnd).ShowTopic(9, "Right_click_IE.htm");
            *pResult = TRUE;
            return TRUE;
        case WM_NOTIFY: {
            const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->hwndFrom != m_list)
                return FALSE;
            if (header->code == LVN_COLUMNCLICK) {
                Sort(reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem, true);
                return TRUE;
            }
            if (header->code == LVN_ITEMCHANGED) {
                UpdateEditButton();
                return FALSE;
            }
            return FALSE;
        }
        }
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return FALSE;
}
