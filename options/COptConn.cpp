// options/COptConn.cpp
#include "options/COptConn.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "options/CServerConnLimitDlg.h"
#include "options/DialogFields.h"
#include "options/IdnDisplay.h"
#include "options/OptionsSheet.h"
#include "options/OptionsValues.h"
#include "options/TahomaFace.h"
#include "platform/OrxMessageBox.h"
#include "scheduler/DownloadQuota.h"
#include "urlmodel/ServerConnectionLimits.h"
#include "urlmodel/UrlScheme.h"
#include <commctrl.h>
#include <cstdlib>
#include <cstring>

namespace {

struct ConnectionType {
    LangTextId text;
    LPARAM bps;
};

// By index, as ConnectionType stores it; "Other" (-1) takes the typed speed.
const ConnectionType kConnectionTypes[] = {
    {20307, 0},      {20308, 14400},  {20309, 28800},   {20310, 33600},    {20311, 56000},
    {20312, 64000},  {20313, 128000}, {20314, 256000},  {20315, 300000},   {20316, 512000},
    {20317, 1500000}, {20318, 10000000}, {20319, -1},
};
const int kTypeCount = sizeof(kConnectionTypes) / sizeof(kConnectionTypes[0]);
const int kOtherType = kTypeCount - 1;

const char* const kMaximums[] = {"1", "2", "4", "8", "16"};

const int kLimitControls[] = {IDC_OC_WARNING,   IDC_OC_MBYTES,      IDC_OC_HOURS,        IDC_OC_HOURS_LABEL,
                              IDC_OC_EVERY,     IDC_OC_MBYTES_LABEL, IDC_OC_NO_MORE_THAN};


void SetNumber(HWND dialog, int id, unsigned long value)
{
    char text[16];
    _ultoa(value, text, 10);
    ::SetDlgItemTextA(dialog, id, text);
}

int TextLength(HWND window)
{
    return ::GetWindowTextLengthA(window);
}

} // namespace

BEGIN_MESSAGE_MAP(COptConn, COptionsPage)
ON_BN_CLICKED(IDC_OC_LIMITS, OnLimitsBox)
ON_BN_CLICKED(IDC_OC_NEW, OnNew)
ON_BN_CLICKED(IDC_OC_DELETE, OnDelete)
ON_BN_CLICKED(IDC_OC_EDIT, OnEdit)
END_MESSAGE_MAP()

COptConn::COptConn() : COptionsPage(IDD), m_tahoma(NULL), m_limits(NULL), m_mainWindow(NULL), m_nextId(1) {}

COptConn::~COptConn()
{
    if (m_tahoma)
        ::DeleteObject(m_tahoma);
}

void COptConn::Lend(const OptionsSheetContext& context)
{
    m_mainWindow = context.mainWindow;
    m_limits = context.limits;
    if (!m_limits) {
        // Nothing lent: the page edits the stored limits themselves.
        m_ownLimits.Load();
        m_limits = &m_ownLimits;
    }
}

BOOL COptConn::OnInitDialog()
{
    try {
        COptionsPage::OnInitDialog();
        EnableTooltips();
        if (!m_limits)
            Lend(OptionsSheetContext());
        HWND limitsBox = ::GetDlgItem(m_hWnd, IDC_OC_LIMITS);
        const int before = TextLength(limitsBox);
        m_look.Apply(this, IDD, IDC_OC_HEADER, 20301);
        m_tahoma = ApplyTahomaFace(m_hWnd, ::GetDlgItem(m_hWnd, IDC_OC_HEADER));
        const int after = TextLength(limitsBox);
        if (g_languageManager.languageFileInUse && before > 0 && after != before) {
            RECT r = {};
            ::GetWindowRect(limitsBox, &r);
            const int width = static_cast<int>(static_cast<__int64>(r.right - r.left) * (after + 5) / before);
            ::SetWindowPos(limitsBox, NULL, 0, 0, width, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
        }
        ShowConnectionType();
        HWND maximums = ::GetDlgItem(m_hWnd, IDC_OC_DEFAULT_MAX);
        for (const char* m : kMaximums)
            ::SendMessageA(maximums, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m));
        char current[16];
        _itoa(GetServerConnectionLimits().GetDefault(), current, 10);
        // Another number than the list's shows no selection, and OK then leaves it as it is.
        LRESULT at = ::SendMessageA(maximums, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(current));
        ::SendMessageA(maximums, CB_SETCURSEL, at == CB_ERR ? static_cast<WPARAM>(-1) : at, 0);
        ShowLimits();
        AddColumns();
        CArray<ConnectionLimitEntry> entries;
        GetServerConnectionLimits().CopyEntries(entries);
        for (INT_PTR i = 0; i < entries.GetSize(); ++i)
            PutRow(0, entries[i].scheme, entries[i].pattern, entries[i].maximum);
    } catch (...) {
    }
    return TRUE;
}

void COptConn::ShowConnectionType()
{
    HWND types = ::GetDlgItem(m_hWnd, IDC_OC_TYPE);
    for (const ConnectionType& type : kConnectionTypes) {
        LRESULT at = ::SendMessageA(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(GetFixedText(type.text)));
        ::SendMessageA(types, CB_SETITEMDATA, at, type.bps);
    }
    DWORD stored = 0;
    // A stored index outside the table is shown as none.
    if (!ReadOptionDword("ConnectionType", stored) || stored >= static_cast<DWORD>(kTypeCount))
        return;
    const int index = static_cast<int>(stored);
    if (index == kOtherType) {
        DWORD speed = 0;
        if (ReadOptionDword("ConnectionSpeed", speed))
            SetNumber(m_hWnd, IDC_OC_SPEED, speed);
        ::SendDlgItemMessageA(m_hWnd, IDC_OC_SPEED, EM_SETREADONLY, FALSE, 0);
    } else {
        SetNumber(m_hWnd, IDC_OC_SPEED, static_cast<unsigned long>(kConnectionTypes[index].bps));
    }
    ::SendMessageA(types, CB_SETCURSEL, index, 0);
}

void COptConn::OnTypeChange()
{
    const LRESULT index = ::SendDlgItemMessageA(m_hWnd, IDC_OC_TYPE, CB_GETCURSEL, 0, 0);
    if (index < 0 || index >= kTypeCount)
        return;
    if (index != kOtherType)
        SetNumber(m_hWnd, IDC_OC_SPEED, static_cast<unsigned long>(kConnectionTypes[index].bps));
    ::SendDlgItemMessageA(m_hWnd, IDC_OC_SPEED, EM_SETREADONLY, index != kOtherType, 0);
}

void COptConn::ShowLimits()
{
    if (m_limits->megabytes > 0)
        SetNumber(m_hWnd, IDC_OC_MBYTES, static_cast<unsigned long>(m_limits->megabytes));
    if (m_limits->hours > 0)
        SetNumber(m_hWnd, IDC_OC_HOURS, static_cast<unsigned long>(m_limits->hours));
    CheckDlgButton(IDC_OC_LIMITS, m_limits->limitEnabled ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_OC_WARNING, m_limits->warning ? BST_CHECKED : BST_UNCHECKED);
    OnLimitsBox();
}

void COptConn::OnLimitsBox()
{
    const BOOL on = IsDlgButtonChecked(IDC_OC_LIMITS) == BST_CHECKED;
    for (int id : kLimitControls)
        ::EnableWindow(::GetDlgItem(m_hWnd, id), on);
}

void COptConn::AddColumns()
{
    HWND list = ::GetDlgItem(m_hWnd, IDC_OC_SERVERS);
    ListView_SetExtendedListViewStyle(list, LVS_EX_ONECLICKACTIVATE | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    const struct {
        LangTextId text;
        int width;
    } columns[] = {{20509, 210}, {20510, 50}};
    for (int i = 0; i < 2; ++i) {
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = const_cast<char*>(GetFixedText(columns[i].text));
        column.cx = columns[i].width;
        ::SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
}

LPARAM COptConn::PutRow(LPARAM id, int scheme, const CString& pattern, int maximum)
{
    HWND list = ::GetDlgItem(m_hWnd, IDC_OC_SERVERS);
    const char* prefix = UrlSchemePrefix(static_cast<DWORD>(scheme));
    WideString shown = WideString(prefix);
    shown.Append(DisplayPattern(pattern).GetText());
    int row = id ? RowOf(id) : -1;
    if (row < 0) {
        id = m_nextId++;
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        item.pszText = const_cast<wchar_t*>(shown.GetText());
        item.lParam = id;
        row = static_cast<int>(::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        if (row < 0)
            return 0;
    } else {
        LVITEMW item = {};
        item.iSubItem = 0;
        item.pszText = const_cast<wchar_t*>(shown.GetText());
        ::SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    }
    wchar_t number[16];
    _itow(maximum, number, 10);
    LVITEMW sub = {};
    sub.iSubItem = 1;
    sub.pszText = number;
    ::SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&sub));
    m_rowKeys[id] = std::string(prefix) + static_cast<const char*>(pattern);
    return id;
}

int COptConn::RowOf(LPARAM id) const
{
    return ListRowOfData(::GetDlgItem(m_hWnd, IDC_OC_SERVERS), id);
}

LPARAM COptConn::SelectedId() const
{
    const LPARAM id = ListMarkedData(::GetDlgItem(m_hWnd, IDC_OC_SERVERS));
    return m_rowKeys.count(id) ? id : 0;
}

void COptConn::OnNew()
{
    try {
        CServerConnLimitDlg dialog(this);
        if (dialog.DoModal() != IDOK)
            return;
        if (!GetServerConnectionLimits().Set(static_cast<unsigned int>(dialog.scheme), dialog.pattern, dialog.maximum))
            return;
        // The store replaced an entry of the same key (letter case aside): so does the list.
        const std::string key = std::string(UrlSchemePrefix(static_cast<DWORD>(dialog.scheme))) +
                                static_cast<const char*>(dialog.pattern);
        LPARAM same = 0;
        for (const auto& row : m_rowKeys)
            if (_stricmp(row.second.c_str(), key.c_str()) == 0 && RowOf(row.first) >= 0)
                same = row.first;
        PutRow(same, dialog.scheme, dialog.pattern, dialog.maximum);
    } catch (...) {
    }
}

void COptConn::OnDelete()
{
    try {
        const LPARAM id = SelectedId();
        if (!id)
            return;
        GetServerConnectionLimits().Delete(m_rowKeys[id].c_str());
        ::SendDlgItemMessageA(m_hWnd, IDC_OC_SERVERS, LVM_DELETEITEM, RowOf(id), 0);
        m_rowKeys.erase(id);
    } catch (...) {
    }
}

void COptConn::OnEdit()
{
    try {
        const LPARAM id = SelectedId();
        if (!id)
            return;
        const std::string oldKey = m_rowKeys[id];
        char number[16] = "";
        LVITEMA item = {};
        item.iSubItem = 1;
        item.pszText = number;
        item.cchTextMax = sizeof(number);
        ::SendDlgItemMessageA(m_hWnd, IDC_OC_SERVERS, LVM_GETITEMTEXTA, RowOf(id), reinterpret_cast<LPARAM>(&item));
        CServerConnLimitDlg dialog(oldKey.c_str(), std::atoi(number), this);
        if (dialog.DoModal() != IDOK)
            return;
        // The list may have changed while the dialog was up: the row is found again by its id.
        GetServerConnectionLimits().Delete(oldKey.c_str());
        if (!GetServerConnectionLimits().Set(static_cast<unsigned int>(dialog.scheme), dialog.pattern,
                                             dialog.maximum)) {
            // Refused (a pattern no key can be named by): the old entry stays.
            int scheme = 0;
            CString pattern;
            if (ServerConnectionLimits::SplitKeyName(oldKey.c_str(), scheme, pattern))
                GetServerConnectionLimits().Set(static_cast<unsigned int>(scheme), pattern, std::atoi(number));
            return;
        }
        PutRow(RowOf(id) >= 0 ? id : 0, dialog.scheme, dialog.pattern, dialog.maximum);
    } catch (...) {
    }
}

void COptConn::ApplyConnectionType()
{
    const LRESULT index = ::SendDlgItemMessageA(m_hWnd, IDC_OC_TYPE, CB_GETCURSEL, 0, 0);
    if (index >= 0 && index < kTypeCount) {
        WriteSettingDword("ConnectionType", static_cast<DWORD>(index));
        BOOL read = FALSE;
        const int speed = static_cast<int>(::GetDlgItemInt(m_hWnd, IDC_OC_SPEED, &read, TRUE));
        if (read && speed != 0)
            WriteSettingDword("ConnectionSpeed", static_cast<DWORD>(speed));
    }
    const LRESULT chosen = ::SendDlgItemMessageA(m_hWnd, IDC_OC_DEFAULT_MAX, CB_GETCURSEL, 0, 0);
    if (chosen >= 0 && chosen < static_cast<LRESULT>(sizeof(kMaximums) / sizeof(kMaximums[0])))
        GetServerConnectionLimits().SetDefault(std::atoi(kMaximums[chosen]));
}

bool COptConn::Apply()
{
    ApplyConnectionType();
    if (!ApplyLimits())
        return false;
    if (m_mainWindow)
        ::SendMessageA(m_mainWindow, WM_COMMAND, ID_LIMITS_CHANGED, 0);
    return true;
}

bool COptConn::ApplyLimits()
{
    BOOL read = FALSE;
    const UINT hours = ::GetDlgItemInt(m_hWnd, IDC_OC_HOURS, &read, FALSE);
    const bool on = IsDlgButtonChecked(IDC_OC_LIMITS) == BST_CHECKED;
    if (on && (!read || hours < 1 || hours > 23)) {
        OrxMessageBox(m_hWnd, GetFixedText(20232), GetFixedText(20231), MB_OK | MB_ICONWARNING);
        return false;
    }
    BOOL readMegabytes = FALSE;
    const UINT megabytes = ::GetDlgItemInt(m_hWnd, IDC_OC_MBYTES, &readMegabytes, FALSE);
    m_limits->hours = read && hours <= 0x7FFFFFFF ? static_cast<long>(hours) : 0;
    m_limits->megabytes = readMegabytes && megabytes <= 0x7FFFFFFF ? static_cast<long>(megabytes) : 0;
    m_limits->limitEnabled = on ? 1 : 0;
    m_limits->warning = IsDlgButtonChecked(IDC_OC_WARNING) == BST_CHECKED ? 1 : 0;
    m_limits->Save();
    return true;
}

BOOL COptConn::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_OC_TYPE && HIWORD(wParam) == CBN_SELCHANGE) {
        try {
            OnTypeChange();
        } catch (...) {
        }
        return TRUE;
    }
    return COptionsPage::OnCommand(wParam, lParam);
}

BOOL COptConn::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_NOTIFY && lParam) {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == IDC_OC_SERVERS && header->code == LVN_ITEMCHANGED) {
            const BOOL any = ::SendMessageA(header->hwndFrom, LVM_GETSELECTEDCOUNT, 0, 0) > 0;
            ::EnableWindow(::GetDlgItem(m_hWnd, IDC_OC_DELETE), any);
            ::EnableWindow(::GetDlgItem(m_hWnd, IDC_OC_EDIT), any);
        }
    }
    return COptionsPage::OnWndMsg(message, wParam, lParam, pResult);
}
