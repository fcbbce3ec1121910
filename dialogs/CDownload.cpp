// dialogs/CDownload.cpp
#include "dialogs/CDownload.h"
#include "dialogs/MainWndPayloads.h"
#include "engine/CSessionsArray.h"
#include "engine/DownloadUi.h"
#include "engine/EngineServices.h"
#include "engine/SessionManager.h"
#include "engine/SessionRecords.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "foundation/SizeText.h"
#include "foundation/WindowsVersion.h"
#include "options/ControlTooltips.h"
#include "platform/OrxMessageBox.h"
#include "urlmodel/UrlScheme.h"
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <memory>
#include <new>
#include <vector>

namespace {

const UINT_PTR kTipTimer = 2;
const UINT_PTR kTopmostTimer = 3;
const UINT kTopmostMs = 3000;
const UINT WM_DFI_ICON_READY = WM_APP + 130;
const int kIconResource = 128;

// The engine's rules ask for a category by extension through its own narrow interface.
class CategoriesAsFolders : public CategoryFolders {
public:
    explicit CategoriesAsFolders(DownloadCategories* categories) : m_categories(categories) {}
    bool FindByExtension(const char* extension, WideString& folder, int& categoryId) override
    {
        CategoryInfo found;
        WideString wide(extension ? extension : "");
        if (!m_categories || !m_categories->FindByExtension(wide.GetText(), found))
            return false;
        folder = found.folder.c_str();
        categoryId = found.id;
        return true;
    }

private:
    DownloadCategories* m_categories;
};

// What the icon worker gets: its own copy of the path and the generation it was started for.
struct IconJob {
    HWND dialog;
    int generation;
    std::wstring path;
};

// The icon the worker found, posted by its key: the dialog takes the record and the icon with it.
struct FileIconRecord {
    int generation;
    HICON icon;
};

// The icon goes to the dialog's thread by a key of the process's table; false when the dialog
// cannot have it (then the icon is still the caller's).
bool PostIcon(HWND dialog, int generation, HICON icon)
{
    FileIconRecord* record = new (std::nothrow) FileIconRecord{generation, icon};
    const LPARAM key = record ? PayloadTable::Put(kPayloadFileIcon, record) : 0;
    if (key && IsWindow(dialog) && PostMessageW(dialog, WM_DFI_ICON_READY, 0, key))
        return true;
    // Not taken meanwhile (only the dialog takes it): the record is still ours.
    if (!key || PayloadTable::Take(kPayloadFileIcon, key)) {
        delete record;
        return false;
    }
    return true;
}

DWORD WINAPI SetIconsOnStartDlgProc(void* parameter)
{
    IconJob* job = static_cast<IconJob*>(parameter);
    try {
        HRESULT com = CoInitialize(NULL);
        SHFILEINFOW info = {};
        HICON icon = NULL;
        if (SHGetFileInfoW(job->path.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                           SHGFI_ICON | SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES))
            icon = info.hIcon;
        // The window checks the generation on its own thread; a window that is gone gets nothing.
        if (icon && !PostIcon(job->dialog, job->generation, icon))
            DestroyIcon(icon);
        if (SUCCEEDED(com))
            CoUninitialize();
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during SetIconsOnStartDlgProc()\n", 1);
    }
    delete job;
    return 0;
}

std::wstring FromUtf8OrAnsi(const char* text, bool utf8)
{
    if (!text)
        return std::wstring();
    WideString wide;
    wide.AssignMultiByte(text, utf8 ? CP_UTF8 : CP_ACP);
    return wide.GetText();
}

} // namespace

CDownload::CDownload(DownloadCategories* categories, const wchar_t* givenFolder, const wchar_t* givenFileName,
                     CWnd* parent)
    : CDialog(IDD, parent), downloads(NULL), mainWindow(NULL), download(NULL), downloadId(0), caughtByBrowser(0),
      neighbours(NULL), m_categories(categories), m_rules(categories, L"", L""), m_icon(NULL), m_addRefused(0),
      m_settingText(0), m_timer3Pending(0), m_pathEdit(NULL), m_descriptionEdit(NULL), m_addressEdit(NULL),
      m_wideTexts(g_isNtFamily ? 1 : 0), m_fileIcon(NULL), m_tooltip(NULL)
{
    WideString folder;
    GetDefaultDownloadFolder(folder);
    WideString general(GetFixedText(20279));
    m_rules = DownloadNameRules(categories, general.GetText(), folder.GetText());
    m_rules.givenFolder = givenFolder ? givenFolder : L"";
    m_rules.givenName = givenFileName ? givenFileName : L"";
    if (!g_documentsFolder.IsEmpty())
        m_rules.personalFolder = g_documentsFolder.GetText();
    m_rules.rememberLastSave = ReadSettingDword("RememberLastSave", 0) != 0;
}

CDownload::~CDownload()
{
    if (m_fileIcon)
        DestroyIcon(m_fileIcon);
}

BOOL CDownload::CreateAndShow()
{
    if (!Create(IDD, NULL))
        return FALSE;
    if (download)
        download->set_infoWnd(m_hWnd);
    ::ShowWindow(m_hWnd, SW_SHOW);
    return TRUE;
}

HWND CDownload::ReplaceEdit(int id, bool readOnly, HWND after)
{
    HWND original = ::GetDlgItem(m_hWnd, id);
    if (!m_wideTexts)
        return original;
    RECT r = {};
    ::GetWindowRect(original, &r);
    ::MapWindowPoints(NULL, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | (readOnly ? ES_READONLY : 0);
    HWND edit = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", style, r.left, r.top, r.right - r.left,
                                  r.bottom - r.top, m_hWnd, NULL, ::GetModuleHandleA(NULL), NULL);
    if (!edit) {
        m_wideTexts = 0;
        return original;
    }
    ::ShowWindow(original, SW_HIDE);
    ::SetWindowPos(edit, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::SendMessageW(edit, WM_SETFONT, ::SendMessageW(m_hWnd, WM_GETFONT, 0, 0), FALSE);
    return edit;
}

BOOL CDownload::OnInitDialog()
{
    try {
        m_icon = ::LoadIconA(::GetModuleHandleA(NULL), MAKEINTRESOURCEA(kIconResource));
        ::SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
        ::SendMessageA(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
        m_addressEdit = ReplaceEdit(IDC_DFI_URL, true, ::GetDlgItem(m_hWnd, IDCANCEL));
        m_pathEdit = ReplaceEdit(IDC_DFI_SAVE_AS, false, ::GetDlgItem(m_hWnd, IDC_DFI_REMEMBER));
        m_descriptionEdit = ReplaceEdit(IDC_DFI_DESCRIPTION, false, ::GetDlgItem(m_hWnd, IDC_DFI_PREVIEW));
        m_font.SetFace(m_hWnd, "Tahoma");
        LocalizeDownloadDialog(this, IDD, m_font);
        CreateToolTips();
        ShowUrl();
        ShowSize();
        InitialisePath();
        ShowDescription();
        StartIconThread();
        if (ReadSettingDword("ShowTipOnFirstCatch", 0) == 1) {
            WriteSettingDword("ShowTipOnFirstCatch", 0);
            ::SetTimer(m_hWnd, kTipTimer, 500, NULL);
        }
        if (download && (download->fileSize > 0 || download->url.typeChecked) && m_rules.givenName.empty() &&
            (download->url.scheme == kUrlSchemeHttp || download->url.scheme == kUrlSchemeHttps))
            ::PostMessageA(m_hWnd, WM_COMMAND, ID_CHECK_FILE_TYPE, downloadId);
        if (::SetTimer(m_hWnd, kTopmostTimer, kTopmostMs, NULL))
            m_timer3Pending = 1;
    } catch (...) {
        m_errorLog.Write("Unknown error during CDownload::OnInitDialog()\n", 1);
    }
    return TRUE;
}

void CDownload::InitialisePath()
{
    std::wstring path;
    if (download) {
        CategoriesAsFolders folders(m_categories);
        WideString name;
        download->GetDefaultlocalName(&folders, name, 1);
        if (downloads)
            downloads->MakeUniqueLocalFileName(name, NULL, -1, download->url.localFileNameW.GetText());
        path = name.GetText();
    }
    m_rules.makeUnique = [this](std::wstring& p) {
        if (!downloads || !download)
            return;
        WideString name(p.c_str());
        downloads->MakeUniqueLocalFileName(name, NULL, -1, download->url.localFileNameW.GetText());
        p = name.GetText();
    };
    bool again = download && (download->url.cFlags & 0x5C) != 0;
    FillCategories();
    m_rules.Initialise(path, download ? static_cast<int>(download->url.categoryID) : 0, again);
    if (download)
        download->url.categoryID = m_rules.categoryId;
    SyncCategoryControls();
    ShowLocalPath();
}

void CDownload::FillCategories()
{
    HWND list = ::GetDlgItem(m_hWnd, IDC_DFI_CATEGORY);
    ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
    WideString general(GetFixedText(20279));
    ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(general.GetText()));
    if (!m_categories)
        return;
    for (const std::wstring& name : m_categories->Names())
        ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
}

// The list's selection, the remember box and its text follow the rules' state.
void CDownload::SyncCategoryControls()
{
    HWND list = ::GetDlgItem(m_hWnd, IDC_DFI_CATEGORY);
    int index = static_cast<int>(::SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                reinterpret_cast<LPARAM>(m_rules.selectedCategory.c_str())));
    ::SendMessageW(list, CB_SETCURSEL, index >= 0 ? index : 0, 0);
    CheckDlgButton(IDC_DFI_REMEMBER, m_rules.rememberBox ? BST_CHECKED : BST_UNCHECKED);
    WideString format(GetFixedText(20693));
    std::wstring f = format.GetText();
    size_t at = f.find(L"%s");
    if (at != std::wstring::npos)
        f.replace(at, 2, m_rules.selectedCategory);
    ::SetWindowTextW(::GetDlgItem(m_hWnd, IDC_DFI_REMEMBER), f.c_str());
    if (download)
        download->url.categoryID = m_rules.categoryId;
}

void CDownload::ShowUrl()
{
    if (!download)
        return;
    WideString text;
    download->url.GetDisplayUrl(text);
    ::SetWindowTextW(m_addressEdit, text.GetText());
}

void CDownload::ShowLocalPath()
{
    m_settingText = 1;
    ::SetWindowTextW(m_pathEdit, m_rules.ShownPath().c_str());
    m_settingText = 0;
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_DFI_PREVIEW), m_rules.ShowsPreview() ? SW_SHOW : SW_HIDE);
}

void CDownload::ShowSize()
{
    if (!download)
        return;
    CString text;
    if (download->fileSize > 0) {
        FormatSizeText(download->fileSize, text);
    } else if (download->url.scheme == kUrlSchemeRtmp) {
        __int64 d = download->url.duration > 0 ? download->url.duration : download->mediaDuration;
        if (d <= 0)
            return;
        FormatTimeLeftText(d, text);
    } else {
        return;
    }
    SetDlgItemText(IDC_DFI_SIZE, text);
}

void CDownload::ShowDescription()
{
    if (!download || !download->url.description || !*download->url.description)
        return;
    std::wstring text = FromUtf8OrAnsi(download->url.description, download->url.wideDescription != 0);
    ::SetWindowTextW(m_descriptionEdit, text.c_str());
}

CString CDownload::WindowText(HWND window) const
{
    int length = ::GetWindowTextLengthA(window);
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    ::GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
    return CString(text.data());
}

// The whole text: a typed path is never cut to a buffer.
std::wstring CDownload::WideText(HWND window) const
{
    int length = ::GetWindowTextLengthW(window);
    std::vector<wchar_t> text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
    ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    return std::wstring(text.data());
}

BOOL CDownload::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT id = static_cast<UINT>(wParam);
    try {
        if (OnInfoCommand(id, lParam))
            return TRUE;
    } catch (...) {
        char line[64];
        wsprintfA(line, "CDownload::OnCommand(wParam = %ld)\n", static_cast<long>(wParam));
        m_errorLog.Write(line, 1);
        return TRUE;
    }
    if (HIWORD(wParam) == EN_CHANGE && reinterpret_cast<HWND>(lParam) == m_pathEdit && m_pathEdit) {
        OnSaveAsChanged();
        return TRUE;
    }
    switch (LOWORD(wParam)) {
    case IDC_DFI_CATEGORY:
        if (HIWORD(wParam) == CBN_SELENDOK)
            OnSelendokComboFolders();
        return TRUE;
    case IDC_DFI_BROWSE: OnChange(); return TRUE;
    case IDC_DFI_NEW_CATEGORY: OnNewCategory(); return TRUE;
    case IDC_DFI_PREVIEW: OnZipPreview(); return TRUE;
    case IDC_DFI_START: OnStart(); return TRUE;
    case IDC_DFI_LATER: OnDownloadLater(); return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CDownload::OnInfoCommand(UINT id, LPARAM lParam)
{
    switch (id) {
    case ID_DFI_FILE_SIZE: {
        const FileSizeInfo* info = static_cast<const FileSizeInfo*>(PayloadTable::Peek(kPayloadFileSize, lParam));
        if (!info || info->fileSize <= 0)
            return TRUE;
        CString text;
        FormatSizeText(info->fileSize, text);
        SetDlgItemText(IDC_DFI_SIZE, text);
        for (int i = 0; downloads && i < downloads->GetSize(); ++i)
            if (downloads->GetDownload(i) == download)
                downloads->GetAt(i).value = info->fileSize;
        return TRUE;
    }
    case ID_ADDRESS_CHANGED:
        if (static_cast<long>(lParam) == downloadId) {
            try {
                OnAddressChanged();
            } catch (...) {
                m_errorLog.Write("e_dd451\n", 1);
            }
        }
        return TRUE;
    case ID_DFI_DESCRIPTION_CHANGED: ShowDescription(); return TRUE;
    case ID_SET_FILE_NAME:
        // The name is sent by its key, which names it for the length of the call.
        if (const wchar_t* name = static_cast<const wchar_t*>(PayloadTable::Peek(kPayloadFileNameText, lParam)))
            OnSetFileName(name);
        return TRUE;
    case ID_DFI_ZIP_PREVIEW_READY:
        if (m_rules.ShowsPreview()) {
            ::ShowWindow(::GetDlgItem(m_hWnd, IDC_DFI_PREVIEW), SW_SHOW);
            ::EnableWindow(::GetDlgItem(m_hWnd, IDC_DFI_PREVIEW), TRUE);
        }
        return TRUE;
    case ID_CHECK_FILE_TYPE: OnCheckFileType(); return TRUE;
    case ID_RECHECK_LOCAL_NAME: OnRecheckLocalName(); return TRUE;
    case ID_CLOSE_IF_EXCLUDED: OnCloseIfExcluded(); return TRUE;
    case ID_ASK_NEW_ADDRESS: OnAskNewAddress(); return TRUE;
    case ID_DFI_UPDATE_TIME_LEFT: {
        if (!download)
            return TRUE;
        __int64 seconds = download->url.duration > 0 ? download->url.duration : download->mediaDuration;
        if (seconds < 0)
            return TRUE;
        CString text;
        int s = static_cast<int>(seconds % 60), m = static_cast<int>(seconds / 60 % 60);
        long h = static_cast<long>(seconds / 3600);
        if (h)
            text.Format(GetFixedText(20421), h, m);
        else if (m)
            text.Format(GetFixedText(20422), m, s);
        else
            text.Format(GetFixedText(20423), s);
        SetDlgItemText(IDC_DFI_SIZE, text);
        return TRUE;
    }
    }
    return FALSE;
}

void CDownload::OnSaveAsChanged()
{
    if (m_settingText)
        return;
    m_rules.TypedPath(WideText(m_pathEdit));
    SyncCategoryControls();
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_DFI_PREVIEW), m_rules.ShowsPreview() ? SW_SHOW : SW_HIDE);
}

void CDownload::OnSelendokComboFolders()
{
    HWND list = ::GetDlgItem(m_hWnd, IDC_DFI_CATEGORY);
    int index = static_cast<int>(::SendMessageW(list, CB_GETCURSEL, 0, 0));
    if (index < 0)
        return;
    int length = static_cast<int>(::SendMessageW(list, CB_GETLBTEXTLEN, index, 0));
    std::vector<wchar_t> name(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
    ::SendMessageW(list, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(name.data()));
    m_rules.ChooseCategory(name.data());
    SyncCategoryControls();
    ShowLocalPath();
}

void CDownload::StopTopmost()
{
    if (m_timer3Pending) {
        ::KillTimer(m_hWnd, kTopmostTimer);
        m_timer3Pending = 0;
    }
    ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

void CDownload::OnChange()
{
    try {
        StopTopmost();
        std::wstring folder, name, extension;
        SplitLocalPath(m_rules.localPath, folder, name, extension);
        std::vector<wchar_t> buffer(32768, L'\0');
        lstrcpynW(buffer.data(), m_rules.localPath.c_str(), static_cast<int>(buffer.size()));
        WideString allFiles(GetFixedText(20389));
        std::wstring filter = std::wstring(allFiles.GetText()) + L" (*.*)" + std::wstring(1, L'\0') + L"*.*" +
                              std::wstring(2, L'\0');
        OPENFILENAMEW ofn = {};
        ofn.lStructSize = sizeof(ofn);
        ofn.hwndOwner = m_hWnd;
        ofn.lpstrFile = buffer.data();
        ofn.nMaxFile = static_cast<DWORD>(buffer.size());
        ofn.lpstrFilter = filter.c_str();
        ofn.lpstrInitialDir = folder.c_str();
        ofn.Flags = OFN_OVERWRITEPROMPT | OFN_EXPLORER;
        if (!GetSaveFileNameW(&ofn))
            return;
        std::wstring chosen = buffer.data();
        if (ExtensionOf(chosen).empty())
            chosen += extension;
        m_rules.localPath = chosen;
        m_rules.userEditedName = true;
        if (!m_rules.userChoseCategory) {
            std::wstring f, n, e;
            SplitLocalPath(chosen, f, n, e);
            m_rules.ApplyCategoryByExtension(e, n + e, false);
        }
        SyncCategoryControls();
        ShowLocalPath();
    } catch (...) {
        m_errorLog.Write("Unknown error during CDownload::OnChange()\n", 1);
    }
}

void CDownload::OnNewCategory()
{
    StopTopmost();
    CategoryInfo created;
    if (!neighbours || !neighbours->NewCategory(created))
        return;
    HWND list = ::GetDlgItem(m_hWnd, IDC_DFI_CATEGORY);
    int index = static_cast<int>(::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(created.name.c_str())));
    ::SendMessageW(list, CB_SETCURSEL, index, 0);
    OnSelendokComboFolders();
}

void CDownload::OnZipPreview()
{
    StopTopmost();
    if (neighbours && download)
        neighbours->ShowZipPreview(*download);
}

void CDownload::OnAddressChanged()
{
    ShowUrl();
    if (!download)
        return;
    WideString server;
    server.AssignMultiByte(download->url.fileName ? download->url.fileName : "", CP_ACP);
    std::wstring serverName = server.GetText();
    if (ExtensionOf(serverName).empty() || serverName.find(L'?') != std::wstring::npos)
        return;
    WideString made;
    download->MakeLocalFileName(download->url.fileName, download->url.codePage, made, 1, 1, 0);
    if (m_rules.AddressChanged(serverName, made.GetText())) {
        SyncCategoryControls();
        ShowLocalPath();
        StartIconThread();
    }
}

void CDownload::OnSetFileName(const wchar_t* name)
{
    if (!download || !m_rules.FileNameFromServer(name, download->url.cFlags))
        return;
    SyncCategoryControls();
    ShowLocalPath();
    StartIconThread();
}

void CDownload::OnCheckFileType()
{
    if (!download)
        return;
    CString type = download->url.checkedContentType;
    if (type.IsEmpty() && download->url.contentType)
        type = download->url.contentType;
    if (type.IsEmpty() || download->url.dispositionName.Find('.') >= 0)
        return;
    CategoriesAsFolders folders(m_categories);
    WideString current(m_rules.localPath.c_str());
    if (download->FixExtensionByContentType(&folders, type, current) != 0)
        return;
    WideString fresh;
    download->GetDefaultlocalName(&folders, fresh, 1);
    download->FixExtensionByContentType(&folders, type, fresh);
    std::wstring path = fresh.GetText();
    size_t slash = path.rfind(L'\\');
    m_rules.NameFromContentType(slash == std::wstring::npos ? path : path.substr(slash + 1));
    SyncCategoryControls();
    ShowLocalPath();
    StartIconThread();
}

void CDownload::OnRecheckLocalName()
{
    SessionManager probe;
    if (!download)
        return;
    probe.url.scheme = download->url.scheme;
    probe.SetURL(download->url.scheme, download->url.serverName, download->url.serverPath, download->url.fileName,
                 static_cast<int>(download->url.port));
    WideString name;
    if (probe.GetDefaultlocalName(NULL, name, 1) != 0)
        return;
    std::wstring path = name.GetText();
    std::wstring file = path.substr(path.rfind(L'\\') == std::wstring::npos ? 0 : path.rfind(L'\\') + 1);
    std::wstring extension = ExtensionOf(file);
    std::wstring current = ExtensionOf(m_rules.localPath);
    if (!extension.empty() && (current.empty() || !SameTextNoCase(current, extension)))
        SendRecordCommand(m_hWnd, ID_SET_FILE_NAME, kRecordFileNameText, file.c_str());
}

void CDownload::OnCloseIfExcluded()
{
    if (!caughtByBrowser || !neighbours || !neighbours->IsExcepted(addressText))
        return;
    StopTopmost();
    neighbours->ClearInterceptedLink();
    OnClose();
}

void CDownload::OnAskNewAddress()
{
    WideString text(GetFixedText(20870)), caption(GetFixedText(20871));
    if (OrxMessageBoxW(m_hWnd, text.GetText(), caption.GetText(), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    LRESULT taken = mainWindow ? ::SendMessageA(mainWindow, WM_COMMAND, ID_NEW_ADDRESS_RECEIVED, downloadId) : 0;
    if (taken) {
        OnClose();
        return;
    }
    StopTopmost();
    DestroyWindow();
}

void CDownload::StartIconThread()
{
    IconJob* job = new IconJob{m_hWnd, m_rules.generation, m_rules.localPath};
    HANDLE thread = ::CreateThread(NULL, 0, SetIconsOnStartDlgProc, job, CREATE_SUSPENDED, NULL);
    if (!thread) {
        delete job;
        return;
    }
    ::SetThreadPriority(thread, THREAD_PRIORITY_LOWEST);
    ::ResumeThread(thread);
    ::CloseHandle(thread);
}

void CDownload::OnIconReady(WPARAM generation, HICON icon)
{
    if (static_cast<int>(generation) != m_rules.generation) {
        DestroyIcon(icon);
        return;
    }
    ::SendDlgItemMessageA(m_hWnd, IDC_DFI_ICON, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    if (m_fileIcon)
        DestroyIcon(m_fileIcon);
    m_fileIcon = icon;
}

void CDownload::OnTimer(UINT_PTR id)
{
    if (id == kTopmostTimer) {
        ::KillTimer(m_hWnd, kTopmostTimer);
        m_timer3Pending = 0;
        ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    } else if (id == kTipTimer) {
        ::KillTimer(m_hWnd, kTipTimer);
        if (neighbours)
            neighbours->ShowFirstCatchTip();
    }
}

// Every control asks for its text when the tooltip shows (TTN_NEEDTEXT).
void CDownload::CreateToolTips()
{
    m_tooltip = AddControlTooltips(m_hWnd);
}

BOOL CDownload::OnToolTipText(NMHDR* header)
{
    NMTTDISPINFOA* info = reinterpret_cast<NMTTDISPINFOA*>(header);
    UINT_PTR id = header->idFrom;
    if (info->uFlags & TTF_IDISHWND)
        id = static_cast<UINT_PTR>(::GetDlgCtrlID(reinterpret_cast<HWND>(header->idFrom)));
    if (id == IDC_DFI_NEW_CATEGORY) {
        m_tipText = GetFixedText(20266);
        info->lpszText = const_cast<char*>(static_cast<const char*>(m_tipText));
    } else if (!ControlTooltipText(header, m_tip, sizeof(m_tip))) {
        m_tip[0] = 0;
        info->lpszText = m_tip;
    }
    return TRUE;
}

BOOL CDownload::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_NOTIFY && lParam && reinterpret_cast<NMHDR*>(lParam)->code == TTN_NEEDTEXTA) {
        *pResult = 0;
        return OnToolTipText(reinterpret_cast<NMHDR*>(lParam));
    }
    if (message == WM_TIMER) {
        OnTimer(wParam);
        *pResult = 0;
        return TRUE;
    }
    if (message == WM_DFI_ICON_READY) {
        // Only a key of the table names an icon: a handle in a message is never destroyed or kept.
        std::unique_ptr<FileIconRecord> record(static_cast<FileIconRecord*>(PayloadTable::Take(kPayloadFileIcon, lParam)));
        if (record)
            OnIconReady(record->generation, record->icon);
        *pResult = 0;
        return TRUE;
    }
    return FALSE;
}
