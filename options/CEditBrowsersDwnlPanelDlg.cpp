// options/CEditBrowsersDwnlPanelDlg.cpp
#include "options/CEditBrowsersDwnlPanelDlg.h"
#include "foundation/LanguageManager.h"
#include "foundation/WideString.h"
#include "options/ButtonPreview.h"
#include "options/CSiteNameDlg.h"
#include "options/DialogFields.h"
#include <commctrl.h>
#include <cstring>

namespace {

const char kPanelKey[] = "Software\\OrvexData\\DwnlPanel";
const char* const kPanelCopies[] = {"Software\\OrvexData\\OrxBI\\Firefox\\DwnlPanel",
                                    "Software\\OrvexData\\OrxBI\\IEXPLORE\\DwnlPanel"};
const char kSelectedKey[] = "Software\\OrvexData\\DwnlSelPanel";
const char* const kFixedTypes[] = {"FLV", "MP3", "MP4", "M4A", "MPG", "MPEG", "AVI", "WMV", "WMA",
                                   "WAV", "ASF", "RM",  "OGG", "MOV", "3GP", "QT",   "WEBM"};
const int kFixedCount = sizeof(kFixedTypes) / sizeof(kFixedTypes[0]);
// Types the user added stand before the last three fixed ones.
const int kAddedTypesAt = 14;
const size_t kMaxTypeChars = 16;
const size_t kMaxSiteChars = 2000;
const UINT kProgramIcon = 128;
const DWORD kShown = 1;
const DWORD kHidden = 2;

HKEY OpenOrCreate(const char* path)
{
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL, &key,
                        NULL) != ERROR_SUCCESS)
        return NULL;
    return key;
}

// A REG_DWORD of four bytes; false when missing or of another form.
bool ReadDword(HKEY key, const char* name, DWORD& value)
{
    DWORD type = 0, size = sizeof(value);
    return key && RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
           type == REG_DWORD && size == sizeof(value);
}

void WriteDword(HKEY key, const char* name, DWORD value)
{
    if (key)
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

bool IsFixedType(const std::string& name)
{
    for (const char* fixed : kFixedTypes)
        if (_stricmp(fixed, name.c_str()) == 0)
            return true;
    return _stricmp(name.c_str(), "PanelView") == 0 || _stricmp(name.c_str(), "DonlCaptWP") == 0;
}

void AddColumn(HWND list, int width)
{
    LVCOLUMNA column = {};
    column.mask = LVCF_WIDTH;
    column.cx = width;
    ::SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
}

std::string ItemText(HWND list, int item)
{
    char text[kMaxSiteChars + 1] = "";
    LVITEMA it = {};
    it.pszText = text;
    it.cchTextMax = sizeof(text);
    ::SendMessageA(list, LVM_GETITEMTEXTA, item, reinterpret_cast<LPARAM>(&it));
    return text;
}

int ItemCount(HWND list)
{
    return static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
}

void ShowPreview(HWND page, int placeId, const CString& first, const CString& second)
{
    WideString a, b;
    a.AssignMultiByte(first, CP_ACP);
    b.AssignMultiByte(second, CP_ACP);
    ShowButtonPreview(page, placeId, first.IsEmpty() ? NULL : a.GetText(), second.IsEmpty() ? NULL : b.GetText());
}

// A site as a subkey name: one plain name of the bound, no path separator, no control character.
bool IsSiteName(const char* name)
{
    const size_t length = std::strlen(name);
    if (length == 0 || length > 255)
        return false;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || static_cast<unsigned char>(*p) < 0x20)
            return false;
    return true;
}

} // namespace

namespace {

RECT PlaceIn(HWND sheet, HWND control)
{
    RECT r = {};
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(NULL, sheet, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void MoveTo(HWND control, LONG left, LONG top)
{
    ::SetWindowPos(control, NULL, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

} // namespace

void MoveSheetButtons(HWND sheet)
{
    HWND ok = ::GetDlgItem(sheet, IDOK);
    HWND cancel = ::GetDlgItem(sheet, IDCANCEL);
    HWND help = ::GetDlgItem(sheet, IDHELP);
    HWND tabs = reinterpret_cast<HWND>(::SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
    if (!ok || !cancel || !tabs)
        return;
    const RECT okPlace = PlaceIn(sheet, ok);
    const RECT cancelPlace = PlaceIn(sheet, cancel);
    const RECT tabPlace = PlaceIn(sheet, tabs);
    RECT client = {};
    ::GetClientRect(sheet, &client);
    if (help) {
        const RECT helpPlace = PlaceIn(sheet, help);
        if (helpPlace.left > cancelPlace.left && helpPlace.right <= client.right) {
            MoveTo(cancel, helpPlace.left, helpPlace.top);
            MoveTo(ok, cancelPlace.left, cancelPlace.top);
            return;
        }
    }
    // Without a Help button's place the sheet can leave Cancel past its edge (seen under Wine):
    // the two end at the pages' right edge instead, OK before Cancel.
    if (cancelPlace.right > client.right) {
        const LONG gap = cancelPlace.left - okPlace.right > 0 ? cancelPlace.left - okPlace.right : 6;
        const LONG cancelLeft = tabPlace.right - (cancelPlace.right - cancelPlace.left);
        MoveTo(cancel, cancelLeft, cancelPlace.top);
        MoveTo(ok, cancelLeft - gap - (okPlace.right - okPlace.left), okPlace.top);
    }
}

// --- For web players

BEGIN_MESSAGE_MAP(CEditIEDwnlPanelTab, CPropertyPage)
ON_BN_CLICKED(IDC_BP_ADD, OnAdd)
ON_BN_CLICKED(IDC_BP_CHECK_ALL, OnCheckAll)
ON_BN_CLICKED(IDC_BP_CLEAR_ALL, OnClearAll)
END_MESSAGE_MAP()

CEditIEDwnlPanelTab::CEditIEDwnlPanelTab() : CPropertyPage(IDD), m_key(NULL) {}

CEditIEDwnlPanelTab::~CEditIEDwnlPanelTab()
{
    if (m_key)
        RegCloseKey(m_key);
}

bool CEditIEDwnlPanelTab::TypeName(const char* text, std::string& name)
{
    name.clear();
    for (const char* p = text ? text : ""; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F || c == '\\' || name.size() >= kMaxTypeChars)
            return false;
        name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return !name.empty();
}

BOOL CEditIEDwnlPanelTab::OnInitDialog()
{
    try {
        CPropertyPage::OnInitDialog();
        if (g_languageManager.languageFileInUse)
            g_languageManager.LocalizeDialog(this, IDD);
        CString first = LanguageTextOr(20852, "Download this %s");
        first.Replace("%s", LanguageTextOr(20850, "video"));
        ShowPreview(m_hWnd, IDC_BP_PREVIEW1, first, "");
        ShowPreview(m_hWnd, IDC_BP_PREVIEW2, "", "");
        m_key = OpenOrCreate(kPanelKey);
        DWORD view = 0;
        const bool mini = ReadDword(m_key, "PanelView", view) && view == 2;
        CheckDlgButton(mini ? IDC_BP_MINI : IDC_BP_FULL, BST_CHECKED);
        FillTypes();
        DWORD capture = 0;
        CheckDlgButton(IDC_BP_NO_CAPTURE, ReadDword(m_key, "DonlCaptWP", capture) && capture == 1 ? BST_CHECKED
                                                                                                   : BST_UNCHECKED);
        SetDlgItemText(IDC_BP_NOTE,
                       LanguageTextOr(20863, "Note: If you uncheck a file type on the list above and if the file type "
                                             "is in the list on \"Options->File Types\" tab, downloads of this file "
                                             "type are captured by Orx automatically and won't be played in the "
                                             "web-player. If you want to prevent it, check the box below:"));
    } catch (...) {
    }
    return TRUE;
}

int CEditIEDwnlPanelTab::InsertType(int at, const std::string& name, bool checked)
{
    HWND list = ::GetDlgItem(m_hWnd, IDC_BP_TYPES);
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    item.iItem = at;
    item.pszText = const_cast<char*>(name.c_str());
    const int row = static_cast<int>(::SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    if (row >= 0)
        ListView_SetCheckState(list, row, checked);
    return row;
}

void CEditIEDwnlPanelTab::FillTypes()
{
    HWND list = ::GetDlgItem(m_hWnd, IDC_BP_TYPES);
    ListView_SetExtendedListViewStyle(list, LVS_EX_CHECKBOXES);
    AddColumn(list, 140);
    for (int i = 0; i < kFixedCount; ++i) {
        DWORD value = 0;
        InsertType(i, kFixedTypes[i], !(ReadDword(m_key, kFixedTypes[i], value) && value == kHidden));
    }
    int at = kAddedTypesAt;
    char name[256];
    for (DWORD index = 0; m_key; ++index) {
        DWORD nameSize = sizeof(name), type = 0, value = 0, size = sizeof(value);
        const LONG rc = RegEnumValueA(m_key, index, name, &nameSize, NULL, &type, reinterpret_cast<BYTE*>(&value),
                                      &size);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        std::string shown;
        // Another kind of value, or a name no type can have, is no type of the list.
        if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value) || !TypeName(name, shown) ||
            IsFixedType(shown))
            continue;
        InsertType(at++, shown, value != kHidden);
    }
}

void CEditIEDwnlPanelTab::OnAdd()
{
    try {
        CAddFileTypeDlg dialog(this);
        if (dialog.DoModal() != IDOK)
            return;
        std::string name;
        if (!TypeName(dialog.text, name))
            return;
        HWND list = ::GetDlgItem(m_hWnd, IDC_BP_TYPES);
        for (int i = 0; i < ItemCount(list); ++i)
            if (ItemText(list, i) == name)
                return;
        InsertType(ItemCount(list), name, true);
    } catch (...) {
    }
}

void CEditIEDwnlPanelTab::CheckAll(bool checked)
{
    HWND list = ::GetDlgItem(m_hWnd, IDC_BP_TYPES);
    for (int i = 0; i < ItemCount(list); ++i)
        ListView_SetCheckState(list, i, checked);
}

void CEditIEDwnlPanelTab::WriteTo(const char* path) const
{
    HKEY key = OpenOrCreate(path);
    if (!key)
        return;
    WriteDword(key, "PanelView", IsDlgButtonChecked(IDC_BP_FULL) == BST_CHECKED ? 1 : 2);
    WriteDword(key, "DonlCaptWP", IsDlgButtonChecked(IDC_BP_NO_CAPTURE) == BST_CHECKED ? 1 : 2);
    HWND list = ::GetDlgItem(m_hWnd, IDC_BP_TYPES);
    for (int i = 0; i < ItemCount(list); ++i) {
        const std::string name = ItemText(list, i);
        if (!name.empty())
            WriteDword(key, name.c_str(), ListView_GetCheckState(list, i) ? kShown : kHidden);
    }
    RegCloseKey(key);
}

BOOL CEditIEDwnlPanelTab::OnApply()
{
    try {
        WriteTo(kPanelKey);
        for (const char* copy : kPanelCopies)
            WriteTo(copy);
        if (m_key) {
            RegCloseKey(m_key);
            m_key = NULL;
        }
    } catch (...) {
    }
    return TRUE;
}

// --- For selected links

const char* const CTabPanelForSelected::kBuiltInSites[10] = {
    "rapidshare.com", "megaupload.com",  "hotfile.com",     "depositfiles.com", "mediafire.com",
    "4shared.com",    "filefactory.com", "easy-share.com",  "uploading.com",    "letitbit.net",
};

BEGIN_MESSAGE_MAP(CTabPanelForSelected, CPropertyPage)
ON_BN_CLICKED(IDC_BP_ANY, OnAny)
ON_BN_CLICKED(IDC_BP_NONE, OnNone)
ON_BN_CLICKED(IDC_BP_LISTED, OnListed)
ON_BN_CLICKED(IDC_BP_ADD, OnAdd)
ON_BN_CLICKED(IDC_BP_DELETE, OnDelete)
END_MESSAGE_MAP()

CTabPanelForSelected::CTabPanelForSelected() : CPropertyPage(IDD), m_key(NULL), m_edited(false) {}

CTabPanelForSelected::~CTabPanelForSelected()
{
    if (m_key)
        RegCloseKey(m_key);
}

BOOL CTabPanelForSelected::OnInitDialog()
{
    try {
        CPropertyPage::OnInitDialog();
        if (g_languageManager.languageFileInUse)
            g_languageManager.LocalizeDialog(this, IDD);
        const CString second = LanguageTextOr(20903, "Download selected file(s) with Orx");
        ShowPreview(m_hWnd, IDC_BP_PREVIEW1, LanguageTextOr(20810, "Download with Orx"), second);
        ShowPreview(m_hWnd, IDC_BP_PREVIEW2, "", second);
        m_key = OpenOrCreate(kSelectedKey);
        DWORD value = 0;
        m_edited = m_key && RegQueryValueExA(m_key, "SitesEdited", NULL, NULL, NULL, NULL) == ERROR_SUCCESS;
        const bool mini = ReadDword(m_key, "PanelView", value) && value == 2;
        CheckDlgButton(mini ? IDC_BP_MINI : IDC_BP_FULL, BST_CHECKED);
        DWORD mode = 1;
        ReadDword(m_key, "PanelMode", mode);
        const int radio = mode == 3 ? IDC_BP_LISTED : mode == 1 ? IDC_BP_ANY : IDC_BP_NONE;
        CheckDlgButton(radio, BST_CHECKED);
        EnableSiteButtons(radio == IDC_BP_LISTED);
        HWND list = ::GetDlgItem(m_hWnd, IDC_BP_SITES);
        AddColumn(list, 200);
        if (m_edited) {
            std::vector<char> name(kMaxSiteChars + 1, '\0');
            for (DWORD index = 0;; ++index) {
                DWORD size = static_cast<DWORD>(name.size());
                const LONG rc = RegEnumKeyExA(m_key, index, name.data(), &size, NULL, NULL, NULL, NULL);
                if (rc == ERROR_NO_MORE_ITEMS || (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA))
                    break;
                if (rc == ERROR_SUCCESS)
                    AddSite(name.data());
            }
        } else {
            for (const char* site : kBuiltInSites)
                AddSite(site);
        }
        CString note;
        GetDlgItemText(IDC_BP_SITES_NOTE, note);
        note += "\r\n";
        note += LanguageTextOr(20901, "(Currently this feature works for Internet Explorer, IE based browsers, "
                                      "Firefox and Mozilla-based browsers)");
        SetDlgItemText(IDC_BP_SITES_NOTE, note);
    } catch (...) {
    }
    return TRUE;
}

void CTabPanelForSelected::EnableSiteButtons(bool on)
{
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_BP_DELETE), on);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_BP_ADD), on);
}

void CTabPanelForSelected::OnListed()
{
    EnableSiteButtons(true);
    m_edited = true;
}

void CTabPanelForSelected::AddSite(const char* name)
{
    HWND list = ::GetDlgItem(m_hWnd, IDC_BP_SITES);
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    item.iItem = ItemCount(list);
    item.pszText = const_cast<char*>(name);
    ::SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

void CTabPanelForSelected::OnAdd()
{
    try {
        CSiteNameDlg dialog(this);
        if (dialog.DoModal() != IDOK || !IsSiteName(dialog.text))
            return;
        AddSite(dialog.text);
        m_edited = true;
    } catch (...) {
    }
}

void CTabPanelForSelected::OnDelete()
{
    try {
        HWND list = ::GetDlgItem(m_hWnd, IDC_BP_SITES);
        for (int i = ItemCount(list) - 1; i >= 0; --i) {
            if (!(::SendMessageA(list, LVM_GETITEMSTATE, i, LVIS_SELECTED) & LVIS_SELECTED))
                continue;
            const std::string site = ItemText(list, i);
            ::SendMessageA(list, LVM_DELETEITEM, i, 0);
            if (m_key && IsSiteName(site.c_str()))
                RegDeleteKeyA(m_key, site.c_str());
        }
    } catch (...) {
    }
}

BOOL CTabPanelForSelected::OnApply()
{
    try {
        WriteDword(m_key, "PanelView", IsDlgButtonChecked(IDC_BP_FULL) == BST_CHECKED ? 1 : 2);
        if (m_edited && m_key) {
            WriteDword(m_key, "SitesEdited", 1);
            HWND list = ::GetDlgItem(m_hWnd, IDC_BP_SITES);
            for (int i = 0; i < ItemCount(list); ++i) {
                const std::string site = ItemText(list, i);
                HKEY entry = NULL;
                if (!IsSiteName(site.c_str()) ||
                    RegCreateKeyExA(m_key, site.c_str(), 0, NULL, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, NULL,
                                    &entry, NULL) != ERROR_SUCCESS)
                    continue;
                WriteDword(entry, "m", 1);
                RegCloseKey(entry);
            }
        }
        const DWORD mode = IsDlgButtonChecked(IDC_BP_LISTED) == BST_CHECKED ? 3
                           : IsDlgButtonChecked(IDC_BP_NONE) == BST_CHECKED ? 2
                                                                            : 1;
        WriteDword(m_key, "PanelMode", mode);
    } catch (...) {
    }
    return TRUE;
}

// --- Add file type

BOOL CAddFileTypeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (g_languageManager.languageFileInUse)
        g_languageManager.LocalizeDialog(this, IDD);
    return TRUE;
}

void CAddFileTypeDlg::OnOK()
{
    try {
        GetDlgItemText(IDC_BP_TYPE_NAME, text);
        EndDialog(IDOK);
    } catch (...) {
    }
}

// --- The sheet

CEditBrowsersDwnlPanelDlg::CEditBrowsersDwnlPanelDlg(const char* caption)
{
    SetTitle(caption);
    SetIcon(::LoadIconA(::GetModuleHandleA(NULL), MAKEINTRESOURCEA(kProgramIcon)));
    CString title;
    title.Format("   %s   ", static_cast<const char*>(LanguageTextOr(20899, "For web-players")));
    m_players.SetCaption(title);
    title.Format("   %s   ", static_cast<const char*>(LanguageTextOr(20900, "For selected files")));
    m_selected.SetCaption(title);
    AddPage(&m_players);
    AddPage(&m_selected);
}

void CEditBrowsersDwnlPanelDlg::OnInitDialog()
{
    MoveSheetButtons(m_hWnd);
}
