// app/CCategoryDlg.cpp
#include "app/CCategoryDlg.h"
#include "app/COrxFoldersTree.h"
#include "foundation/ElevatedFileOps.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "foundation/WindowsVersion.h"
#include "platform/FolderBrowser.h"
#include "platform/OrxMessageBox.h"
#include <string>
#include <vector>

namespace {

// No language text says this yet; the English text stands for every language.
const char kNameRefused[] = "A category name may not contain \"\\\" nor be the name of another category.";

WideString Wide(const char* text)
{
    WideString wide;
    wide.AssignMultiByte(text, CP_ACP);
    return wide;
}

} // namespace

BEGIN_MESSAGE_MAP(CCategoryDlg, CDialog)
ON_BN_CLICKED(IDC_CATEGORY_BROWSE, OnBrowse)
END_MESSAGE_MAP()

CCategoryDlg::CCategoryDlg(CWnd* pParent)
    : CDialog(IDD_CATEGORY, pParent), rememberLastPath(0), store(nullptr), editedIndex(-1),
      m_caption(GetFixedText(20271)), m_folderEdit(NULL), m_font(NULL)
{
    GetDefaultDownloadFolder(folder);
}

CCategoryDlg::CCategoryDlg(const CategoryRecord& record, CWnd* pParent)
    : CDialog(IDD_CATEGORY, pParent), name(record.displayName), mask(record.mask), folder(record.folder),
      rememberLastPath(record.rememberLastPath), store(nullptr), editedIndex(-1), m_caption(GetFixedText(20272)),
      m_folderEdit(NULL), m_font(NULL)
{
}

CCategoryDlg::~CCategoryDlg()
{
    if (m_font)
        DeleteObject(m_font);
}

size_t CCategoryDlg::FirstCreatableLevel(const wchar_t* path)
{
    if (!path || path[0] != L'\\' || path[1] != L'\\')
        return 3;
    // "\\server\share\": the share is no folder to create.
    int slashes = 0;
    for (size_t i = 2; path[i]; ++i)
        if (path[i] == L'\\' && ++slashes == 2)
            return i + 1;
    return wcslen(path);
}

CString CCategoryDlg::Caption() const
{
    return m_caption;
}

void CCategoryDlg::UseTahoma()
{
    HFONT current = reinterpret_cast<HFONT>(SendMessageA(m_hWnd, WM_GETFONT, 0, 0));
    LOGFONTA font = {};
    if (!current || !GetObjectA(current, sizeof(font), &font))
        return;
    lstrcpynA(font.lfFaceName, "Tahoma", LF_FACESIZE);
    m_font = CreateFontIndirectA(&font);
    if (!m_font)
        return;
    SendMessageA(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
}

// The template's edit is ANSI; on NT a wide edit takes its place and its id, so that any folder
// name can be typed.
void CCategoryDlg::ReplaceFolderEdit()
{
    HWND ansi = GetDlgItem(m_hWnd, IDC_CATEGORY_FOLDER);
    if (!g_isNtFamily || !ansi)
        return;
    RECT r;
    GetWindowRect(ansi, &r);
    MapWindowPoints(NULL, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    HWND wide = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                                r.left, r.top, r.right - r.left, r.bottom - r.top, m_hWnd, NULL,
                                GetModuleHandleA(NULL), NULL);
    if (!wide)
        return;
    ShowWindow(ansi, SW_HIDE);
    SetWindowLongPtrA(ansi, GWLP_ID, 0);
    SetWindowLongPtrA(wide, GWLP_ID, IDC_CATEGORY_FOLDER);
    SetWindowPos(wide, GetDlgItem(m_hWnd, IDC_CATEGORY_NAME), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    m_folderEdit = wide;
}

BOOL CCategoryDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ReplaceFolderEdit();
    UseTahoma();
    if (g_languageManager.languageFileInUse)
        g_languageManager.LocalizeDialog(this, IDD_CATEGORY);
    ::SetWindowTextA(m_hWnd, m_caption);
    ::SetDlgItemTextA(m_hWnd, IDC_CATEGORY_NAME, name);
    ::SetDlgItemTextA(m_hWnd, IDC_CATEGORY_MASK, mask);
    CheckDlgButton(IDC_CATEGORY_REMEMBER, rememberLastPath ? BST_CHECKED : BST_UNCHECKED);
    if (m_folderEdit)
        SetWindowTextW(m_folderEdit, folder.GetText());
    else {
        char ansi[MAX_PATH + 1] = "";
        WideCharToMultiByte(CP_ACP, 0, folder.GetText(), -1, ansi, MAX_PATH, NULL, NULL);
        ::SetDlgItemTextA(m_hWnd, IDC_CATEGORY_FOLDER, ansi);
    }
    return TRUE;
}

void CCategoryDlg::OnBrowse()
{
    WideString title = Wide(GetFixedText(20278));
    wchar_t current[MAX_PATH + 1] = L"";
    GetWindowTextW(GetDlgItem(m_hWnd, IDC_CATEGORY_FOLDER), current, MAX_PATH + 1);
    std::wstring chosen;
    if (!BrowseForFolder(m_hWnd, title.GetText(), current, &chosen))
        return;
    folder = chosen.c_str();
    if (m_folderEdit)
        SetWindowTextW(m_folderEdit, chosen.c_str());
    else {
        char ansi[MAX_PATH + 1] = "";
        WideCharToMultiByte(CP_ACP, 0, chosen.c_str(), -1, ansi, MAX_PATH, NULL, NULL);
        ::SetDlgItemTextA(m_hWnd, IDC_CATEGORY_FOLDER, ansi);
    }
}

bool CCategoryDlg::CreateFolderLevels(WideString& path)
{
    if (path.GetText()[path.GetLength() - 1] != L'\\')
        path.Append(L"\\");
    std::vector<wchar_t> level(path.GetText(), path.GetText() + path.GetLength() + 1);
    for (size_t i = FirstCreatableLevel(path.GetText()); i < level.size() - 1; ++i) {
        if (level[i] != L'\\')
            continue;
        level[i] = L'\0';
        bool made = FileExistsElevated(level.data(), 1) || CreateDirectoryElevated(level.data(), 1);
        DWORD error = GetLastError();
        level[i] = L'\\';
        if (!made) {
            wchar_t* system = NULL;
            FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           NULL, error, 0, reinterpret_cast<LPWSTR>(&system), 0, NULL);
            WideString text;
            text.Format(GetFixedText(20275), system ? system : L"");
            if (system)
                LocalFree(system);
            OrxMessageBoxW(m_hWnd, text.GetText(), Wide(Caption()).GetText(), MB_OK | MB_ICONWARNING);
            return false;
        }
    }
    return true;
}

void CCategoryDlg::OnOK()
{
    GetDlgItemText(IDC_CATEGORY_NAME, name);
    GetDlgItemText(IDC_CATEGORY_MASK, mask);
    rememberLastPath = IsDlgButtonChecked(IDC_CATEGORY_REMEMBER) == BST_CHECKED ? 1 : 0;
    if (name.IsEmpty()) {
        OrxMessageBox(m_hWnd, GetFixedText(20273), Caption(), MB_OK | MB_ICONWARNING);
        return;
    }
    // A "\" would nest the category's key and a shared name would share it: either loses a category.
    if (store && !store->IsNameUsable(name, editedIndex)) {
        OrxMessageBox(m_hWnd, kNameRefused, Caption(), MB_OK | MB_ICONWARNING);
        return;
    }
    wchar_t typed[MAX_PATH + 1] = L"";
    GetWindowTextW(GetDlgItem(m_hWnd, IDC_CATEGORY_FOLDER), typed, MAX_PATH + 1);
    if (!typed[0])
        return;
    WideString path(typed);
    bool exists = g_isVistaOrLater ? GetFileAttributesW(typed) != INVALID_FILE_ATTRIBUTES
                                   : FileExistsElevated(typed, 1) != 0;
    if (!exists) {
        WideString question;
        question.Format(GetFixedText(20274), typed);
        if (OrxMessageBoxW(m_hWnd, question.GetText(), Wide(Caption()).GetText(), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        if (!CreateFolderLevels(path))
            return;
    }
    folder = path;
    EndDialog(IDOK);
}
