// app/COrxListCtrl.cpp
#include "app/COrxListCtrl.h"
#include "app/AppPointers.h"
#include "engine/DownloadResult.h"
#include "engine/SessionManager.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/SizeText.h"
#include "foundation/WideString.h"
#include "foundation/WindowsVersion.h"
#include "platform/mfc/CException.h"
#include <cstring>

const char* const kListColumnValueNames[COrxListCtrl::kColumnCount] = {
    "FileName", "DateAdded", "Queue", "Size", "Status", "Timeleft", "TransferRate", "LastTry", "Description",
    "SaveTo", "Referer"};

namespace {

const char kListSettingsKey[] = "Software\\OrvexData\\ListSettings";
const INT32 kDefaultWidths[COrxListCtrl::kColumnCount] = {150, 65, 20, 75, 65, 75, 95, 65, 200, 200, 200};
const INT32 kDefaultVisible[COrxListCtrl::kColumnCount] = {1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0};
const LangTextId kColumnTitles[COrxListCtrl::kColumnCount] = {20370, 20503, 20369, 20372, 20371, 20373,
                                                               20374, 20504, 20375, 20505, 20506};
// Wider than any screen: a stored width beyond it is damage, not a layout.
const INT32 kMaxColumnWidth = 32767;

HKEY OpenListSettings()
{
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kListSettingsKey, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL,
                        &key, NULL) != ERROR_SUCCESS) {
        GlobalErrorLog().Write("Cannot open(/create) registry listsettings subkey.\n", 0);
        return NULL;
    }
    return key;
}

void SetCellW(COrxListCtrl& list, int row, int column, const wchar_t* text)
{
    if (text && *text)
        list.SetItemTextW(row, column, text);
}

void SetCellA(COrxListCtrl& list, int row, int column, const char* text, UINT codePage = CP_ACP)
{
    if (!text || !*text)
        return;
    WideString wide;
    wide.AssignMultiByte(text, codePage);
    SetCellW(list, row, column, wide.GetText());
}

} // namespace

COrxListCtrl::COrxListCtrl() : dragging(0), updating(0), mainWindow(NULL), downloads(nullptr)
{
    for (int i = 0; i < kColumnCount; ++i)
        order[i] = i;
    SetDefaultColumns();
    MoveHiddenLast(columns, order);
    LoadSettings();
}

const char* COrxListCtrl::ColumnTitle(int column)
{
    return column >= 0 && column < kColumnCount ? GetFixedText(kColumnTitles[column]) : "";
}

COrxListCtrl::ColumnSetting COrxListCtrl::DefaultColumn(int column)
{
    return {kDefaultWidths[column], kDefaultVisible[column]};
}

void COrxListCtrl::SetDefaultColumns()
{
    for (int i = 0; i < kColumnCount; ++i) {
        columns[i].width = kDefaultWidths[i];
        columns[i].visible = kDefaultVisible[i];
        defaultWidth[i] = true;
    }
}

bool COrxListCtrl::IsColumnOrder(const INT32* candidate)
{
    bool seen[kColumnCount] = {};
    for (int i = 0; i < kColumnCount; ++i) {
        if (candidate[i] < 0 || candidate[i] >= kColumnCount || seen[candidate[i]])
            return false;
        seen[candidate[i]] = true;
    }
    return true;
}

void COrxListCtrl::MoveHiddenLast(const ColumnSetting* settings, INT32* displayOrder)
{
    for (int p = 0; p < kColumnCount - 1; ++p) {
        for (int q = p + 1; q < kColumnCount; ++q) {
            if (!settings[displayOrder[p]].visible && settings[displayOrder[q]].visible) {
                INT32 swap = displayOrder[p];
                displayOrder[p] = displayOrder[q];
                displayOrder[q] = swap;
            }
        }
    }
}

void COrxListCtrl::LoadSettings()
{
    HKEY key = OpenListSettings();
    if (!key)
        return;
    for (int i = 0; i < kColumnCount; ++i) {
        ColumnSetting stored = {};
        DWORD size = sizeof(stored), type = 0;
        if (RegQueryValueExA(key, kListColumnValueNames[i], NULL, &type, reinterpret_cast<BYTE*>(&stored), &size) !=
                ERROR_SUCCESS ||
            size != sizeof(stored))
            continue;
        if (stored.width < 0 || stored.width > kMaxColumnWidth || (stored.visible != 0 && stored.visible != 1))
            continue;
        columns[i] = stored;
        defaultWidth[i] = false;
    }
    INT32 storedOrder[kColumnCount];
    DWORD size = sizeof(storedOrder), type = 0;
    if (RegQueryValueExA(key, "Order", NULL, &type, reinterpret_cast<BYTE*>(storedOrder), &size) == ERROR_SUCCESS &&
        size == sizeof(storedOrder) && IsColumnOrder(storedOrder))
        std::memcpy(order, storedOrder, sizeof(order));
    INT32 visibleWidth = 0;
    for (const ColumnSetting& c : columns)
        if (c.visible)
            visibleWidth += c.width;
    if (visibleWidth == 0)
        SetDefaultColumns();
    MoveHiddenLast(columns, order);
    RegCloseKey(key);
}

void COrxListCtrl::SaveSettings()
{
    HKEY key = OpenListSettings();
    if (!key)
        return;
    for (int i = 0; i < kColumnCount; ++i) {
        if (m_hWnd && columns[i].visible)
            columns[i].width = GetColumnWidth(i);
        RegSetValueExA(key, kListColumnValueNames[i], 0, REG_NONE, reinterpret_cast<const BYTE*>(&columns[i]),
                       sizeof(columns[i]));
    }
    INT32 shown[kColumnCount];
    if (m_hWnd && GetColumnOrderArray(shown, kColumnCount) && IsColumnOrder(shown))
        std::memcpy(order, shown, sizeof(order));
    RegSetValueExA(key, "Order", 0, REG_NONE, reinterpret_cast<const BYTE*>(order), sizeof(order));
    RegCloseKey(key);
}

void COrxListCtrl::MoveHiddenColumnsLast()
{
    INT32 shown[kColumnCount];
    if (!GetColumnOrderArray(shown, kColumnCount) || !IsColumnOrder(shown))
        return;
    MoveHiddenLast(columns, shown);
    SetColumnOrderArray(kColumnCount, shown);
}

BOOL COrxListCtrl::Initialize()
{
    DWORD styles = LVS_EX_GRIDLINES | LVS_EX_HEADERDRAGDROP | LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE;
    if (g_isVistaOrLater)
        styles |= LVS_EX_DOUBLEBUFFER;
    SetExtendedStyle(styles);
    SubclassWindows();
    return TRUE;
}

void COrxListCtrl::CreateColumns()
{
    for (int i = 0; i < kColumnCount; ++i) {
        if (defaultWidth[i])
            columns[i].width = FittedDefaultWidth(i);
        int inserted = InsertColumn(i, GetFixedText(kColumnTitles[i]), LVCFMT_LEFT, columns[i].visible ? columns[i].width : 0);
        if (inserted != i)
            GlobalErrorLog().Write("CDownloaderDlg::CreateColumnInUrlList(): inserted index != sent parameter", 1);
    }
    SetColumnOrderArray(kColumnCount, order);
    InitHeaderImages();
}

int COrxListCtrl::AddItem(SessionManager* download, BOOL startIconThread, BOOL filterByTree)
{
    try {
        if (!download || (filterByTree && !IsShownInTree(download)))
            return -1;
        WideString name;
        download->GetDisplayFileName(name);
        int row = InsertItemW(download->id, name.GetText() ? name.GetText() : L"", download->id);
        if (row < 0)
            return -1;
        URL& url = download->url;
        if (url.description && *url.description)
            SetCellA(*this, row, 8, url.description, url.utf8Description ? CP_UTF8 : CP_ACP);
        FillSizeColumns(row, download);
        FillTextColumns(row, download);
        if (download->status == kStatusComplete)
            SetCellA(*this, row, 4, GetFixedText(20410));
        if (startIconThread)
            StartIconThread(download);
        return row;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    GlobalErrorLog().Write("Unknown error during COrxListCtrl::AddItem()\n", 1);
    return -1;
}

void COrxListCtrl::CacheDecimalSeparator(bool cache)
{
    separatorCached = cache;
    if (cache)
        cachedSeparator = UserDecimalSeparator();
}

void COrxListCtrl::FillSizeColumns(int row, SessionManager* download)
{
    const __int64 done = download->downloaded;
    const __int64 size = download->fileSize;
    const __int64 rate = download->speed;
    const bool complete = download->status == kStatusComplete;
    CString text;
    const CString separator = separatorCached ? cachedSeparator : UserDecimalSeparator();
    if (size != 0) {
        FormatSizeTextWith(size, separator, text);
        SetCellA(*this, row, 3, text);
        if (!complete && done > 0) {
            __int64 hundredths = done * 10000 / size;
            text.Format("%d%s%02d%%", static_cast<int>(hundredths / 100), (LPCSTR)separator,
                        static_cast<int>(hundredths % 100));
            SetCellA(*this, row, 4, text);
        }
        // A time left only for a download that runs: a stopped one would not end in it.
        if (download->status == kStatusDownloading && rate > 10 && done <= size) {
            FormatTimeLeftText((size - done) / rate, text);
            SetCellA(*this, row, 5, text);
        }
    } else if (download->url.scheme == 4 && download->url.duration > 0) {
        FormatTimeLeftText(download->url.duration, text);
        SetCellA(*this, row, 3, text);
    }
    if (done <= 0) {
        if (download->result == 30053)
            SetCellA(*this, row, 4, GetFixedText(20674));
        else if (download->result != 0 && download->result != 30016)
            SetCellA(*this, row, 4, GetFixedText(20676));
    }
}

void COrxListCtrl::FillTextColumns(int row, SessionManager* download)
{
    URL& url = download->url;
    SetCellA(*this, row, 7, url.lastTryDate);
    SetCellA(*this, row, 1, url.dateAdded);
    const wchar_t* local = url.localFileNameW.GetText();
    if (local && *local) {
        WideString path(local);
        if (DocumentsFolderKnown && g_documentsFolder.GetText() && *g_documentsFolder.GetText())
            path.ReplaceAll(g_documentsFolder.GetText(), g_documentsFolderName.GetText());
        SetCellW(*this, row, 9, path.GetText());
    }
    SetCellA(*this, row, 10, url.referer);
}
