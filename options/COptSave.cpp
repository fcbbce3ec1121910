// options/COptSave.cpp
#include "options/COptSave.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "options/OptionsValues.h"
#include "resources/OrxApp/COptSaveRes.h"
#include <shlobj.h>
#include <vector>

namespace {

const DWORD kLocalPathWBytes = 520;
const DWORD kPathBytes = 260;

int CALLBACK PreselectFolder(HWND window, UINT message, LPARAM, LPARAM data)
{
    if (message == BFFM_INITIALIZED && data)
        ::SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

bool SystemFolderChooser(HWND owner, const char* title, const WideString& preselected, WideString& chosen)
{
    WideString wideTitle(title);
    wchar_t name[MAX_PATH] = L"";
    BROWSEINFOW info = {};
    info.hwndOwner = owner;
    info.pszDisplayName = name;
    info.lpszTitle = wideTitle.GetText();
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = &PreselectFolder;
    info.lParam = preselected.IsEmpty() ? 0 : reinterpret_cast<LPARAM>(preselected.GetText());
    LPITEMIDLIST item = ::SHBrowseForFolderW(&info);
    if (!item)
        return false;
    wchar_t path[MAX_PATH + 1] = L"";
    bool ok = ::SHGetPathFromIDListW(item, path) != FALSE && path[0];
    ::CoTaskMemFree(item);
    if (ok)
        chosen.Assign(path);
    return ok;
}

FolderChooser g_folderChooser = &SystemFolderChooser;

WideString CurrentDirectory()
{
    wchar_t path[MAX_PATH + 1] = L"";
    DWORD n = ::GetCurrentDirectoryW(MAX_PATH, path);
    return WideString(n > 0 && n < MAX_PATH ? path : L"");
}

bool FolderExists(const char* path)
{
    DWORD attributes = ::GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

CString WithFinalBackslash(const CString& path)
{
    CString out(path);
    if (!out.IsEmpty() && out[out.GetLength() - 1] != '\\')
        out += '\\';
    return out;
}

void SetItemTextW(HWND page, int id, const WideString& text)
{
    ::SetWindowTextW(::GetDlgItem(page, id), text.GetText());
}

CString FormatWithName(LangTextId id, const char* name)
{
    CString text;
    text.Format(GetFixedText(id), name);
    return text;
}

} // namespace

BEGIN_MESSAGE_MAP(COptSave, CPropertyPage)
ON_CBN_SELENDOK(IDC_OSV_CATEGORY, OnCategorySelected)
ON_BN_CLICKED(IDC_OSV_BROWSE, OnBrowse)
ON_BN_CLICKED(IDC_OSV_REMEMBER, OnRemember)
ON_BN_CLICKED(IDC_OSV_TEMP_BROWSE, OnTempBrowse)
{WM_COMMAND, EN_KILLFOCUS, IDC_OSV_TYPES, static_cast<AFX_PMSG>(&ThisClass::OnTypesKillFocus)},
END_MESSAGE_MAP()

COptSave::COptSave() : COptionsPage(IDD_OPT_SAVE) {}

FolderChooser COptSave::SetFolderChooser(FolderChooser chooser)
{
    FolderChooser old = g_folderChooser;
    g_folderChooser = chooser ? chooser : &SystemFolderChooser;
    return old;
}

WideString COptSave::DisplayForm(const WideString& folder)
{
    WideString shown(folder);
    if (!g_documentsFolder.IsEmpty() && !g_documentsFolderName.IsEmpty() &&
        lstrcmpW(g_documentsFolder.GetText(), g_documentsFolderName.GetText()) != 0)
        shown.ReplaceAll(g_documentsFolder.GetText(), g_documentsFolderName.GetText());
    return shown;
}

// LocalPathW is written by other programs too: taken only as REG_NONE of whole characters that
// ends in its terminator within the bound.
WideString COptSave::StoredDefaultFolder()
{
    std::vector<wchar_t> buffer(kLocalPathWBytes / 2 + 1, L'\0');
    DWORD type = 0, size = kLocalPathWBytes;
    if (g_orxRegKey &&
        ::RegQueryValueExA(g_orxRegKey, "LocalPathW", NULL, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) ==
            ERROR_SUCCESS &&
        type == REG_NONE && size >= 4 && size % 2 == 0 && buffer[size / 2 - 1] == L'\0' && buffer[0])
        return WideString(buffer.data());
    CString ansi;
    if (ReadOptionText("LocalPath", kPathBytes, ansi) && !ansi.IsEmpty()) {
        WideString folder;
        folder.AssignMultiByte(ansi, CP_ACP);
        return folder;
    }
    return WideString();
}

BOOL COptSave::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_look.Apply(this, IDD_OPT_SAVE, IDC_OSV_HEADER, 20705);
    DWORD remember = 0;
    CheckDlgButton(IDC_OSV_REMEMBER, ReadOptionDword("RememberLastSave", remember) && remember ? BST_CHECKED
                                                                                              : BST_UNCHECKED);
    WideString folder = StoredDefaultFolder();
    ShowFolder(folder.IsEmpty() ? CurrentDirectory() : folder);
    ShowTemporaryFolder();
    SetDlgItemText(IDC_OSV_NOTE, GetFixedText(20702));
    HWND list = ::GetDlgItem(m_hWnd, IDC_OSV_CATEGORY);
    ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(GetFixedText(20279)));
    SaveToCategory category;
    for (int i = 0; m_categories && i < m_categories->Count(); ++i)
        if (m_categories->Get(i, category))
            ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(category.displayName)));
    ::SendMessageA(list, CB_SETCURSEL, 0, 0);
    SetDlgItemText(IDC_OSV_TYPES_LABEL, FormatWithName(20703, GetFixedText(20279)));
    SetDlgItemText(IDC_OSV_TYPES, GetFixedText(20699));
    ::SendDlgItemMessageA(m_hWnd, IDC_OSV_TYPES, EM_SETREADONLY, TRUE, 0);
    return TRUE;
}

// The temporary folder is checked where it is: the process's current directory stays as it is.
void COptSave::ShowTemporaryFolder()
{
    CString temp;
    if (!ReadOptionText("TempPath", kPathBytes, temp) || temp.IsEmpty() || !FolderExists(temp)) {
        if (!g_userDataFolder.IsEmpty() && FolderExists(g_userDataFolder)) {
            temp = g_userDataFolder;
            WriteSettingString("TempPath", temp);
        } else {
            temp = g_programFolder;
        }
    }
    temp = WithFinalBackslash(temp);
    if (!temp.IsEmpty())
        ::CreateDirectoryA(temp, NULL);
    SetDlgItemText(IDC_OSV_TEMP, temp);
}

void COptSave::ShowFolder(const WideString& folder)
{
    m_shownFolder = folder;
    SetItemTextW(m_hWnd, IDC_OSV_FOLDER, DisplayForm(folder));
}

void COptSave::SetLabels(const char* name)
{
    SetDlgItemText(IDC_OSV_FOLDER_LABEL, FormatWithName(20284, name));
    SetDlgItemText(IDC_OSV_REMEMBER, FormatWithName(20285, name));
    SetDlgItemText(IDC_OSV_TYPES_LABEL, FormatWithName(20703, name));
}

// The index of the category whose display name is selected, -1 for "General".
int COptSave::SelectedCategory(CString& name) const
{
    HWND list = ::GetDlgItem(m_hWnd, IDC_OSV_CATEGORY);
    LRESULT selected = ::SendMessageA(list, CB_GETCURSEL, 0, 0);
    LRESULT length = selected >= 0 ? ::SendMessageA(list, CB_GETLBTEXTLEN, selected, 0) : CB_ERR;
    name.Empty();
    if (length < 0 || length > 0x10000)
        return -1;
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    ::SendMessageA(list, CB_GETLBTEXT, selected, reinterpret_cast<LPARAM>(text.data()));
    name = text.data();
    SaveToCategory category;
    for (int i = 0; m_categories && i < m_categories->Count(); ++i)
        if (m_categories->Get(i, category) && category.displayName == name)
            return i;
    return -1;
}

void COptSave::OnCategorySelected()
{
    CString name;
    int index = SelectedCategory(name);
    SaveToCategory category;
    if (index >= 0 && m_categories->Get(index, category)) {
        ShowFolder(category.folder);
        CheckDlgButton(IDC_OSV_REMEMBER, category.rememberLastFolder ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemText(IDC_OSV_TYPES, category.mask);
        ::SendDlgItemMessageA(m_hWnd, IDC_OSV_TYPES, EM_SETREADONLY, FALSE, 0);
    } else {
        WideString folder;
        ShowFolder(GetDefaultDownloadFolder(folder) ? folder : WideString());
        DWORD remember = 0;
        CheckDlgButton(IDC_OSV_REMEMBER,
                       ReadOptionDword("RememberLastSave", remember) && remember ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemText(IDC_OSV_TYPES, GetFixedText(20699));
        ::SendDlgItemMessageA(m_hWnd, IDC_OSV_TYPES, EM_SETREADONLY, TRUE, 0);
    }
    SetLabels(name);
}

void COptSave::OnBrowse()
{
    WideString preselected, chosen;
    GetDefaultDownloadFolder(preselected);
    if (!g_folderChooser(m_hWnd, GetFixedText(20434), preselected, chosen) || chosen.IsEmpty())
        return;
    ShowFolder(chosen);
    StoreCategoryFolder();
}

void COptSave::OnRemember()
{
    StoreCategoryFolder();
}

void COptSave::StoreCategoryFolder()
{
    if (!m_hWnd)
        return;
    CString name;
    int index = SelectedCategory(name);
    BYTE remember = IsDlgButtonChecked(IDC_OSV_REMEMBER) == BST_CHECKED ? 1 : 0;
    SaveToCategory category;
    if (index >= 0 && m_categories->Get(index, category)) {
        category.folder = m_shownFolder;
        category.rememberLastFolder = remember;
        m_categories->Put(index, category);
        return;
    }
    if (!g_orxRegKey)
        return;
    const DWORD bytes = static_cast<DWORD>(m_shownFolder.GetLength()) * 2 + 2;
    ::RegSetValueExA(g_orxRegKey, "LocalPathW", 0, REG_NONE, reinterpret_cast<const BYTE*>(m_shownFolder.GetText()),
                     bytes);
    WriteSettingDword("RememberLastSave", remember);
}

void COptSave::OnTypesKillFocus()
{
    CString name;
    int index = SelectedCategory(name);
    SaveToCategory category;
    if (index < 0 || !m_categories->Get(index, category))
        return;
    GetDlgItemText(IDC_OSV_TYPES, category.mask);
    m_categories->Put(index, category);
}

void COptSave::OnTempBrowse()
{
    WideString chosen;
    if (!g_folderChooser(m_hWnd, GetFixedText(20434), WideString(), chosen) || chosen.IsEmpty())
        return;
    int bytes = ::WideCharToMultiByte(CP_ACP, 0, chosen.GetText(), -1, NULL, 0, NULL, NULL);
    if (bytes <= 0 || bytes > static_cast<int>(kPathBytes))
        return;
    std::vector<char> path(static_cast<size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, chosen.GetText(), -1, path.data(), bytes, NULL, NULL);
    SetDlgItemText(IDC_OSV_TEMP, path.data());
    WriteSettingString("TempPath", path.data());
}
