// dialogs/CPropDlg.cpp
#include "dialogs/CPropDlg.h"
#include "dialogs/AddressText.h"
#include "engine/SessionManager.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/ElevatedFileOps.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/LanguageManager.h"
#include "foundation/SizeText.h"
#include "foundation/WindowsVersion.h"
#include "options/HelpViewer.h"
#include "platform/OrxMessageBox.h"
#include "platform/mfc/CException.h"
#include "urlmodel/UH.h"
#include "urlmodel/UrlScheme.h"
#include <commctrl.h>
#include <shellapi.h>
#include <string>
#include <vector>

namespace {

const int kMainIcon = 128;
const int kAddressLimit = 1999;
const int kDescriptionLimit = 2000;
const int kListControl = 1002;
const int kDescriptionColumn = 8;
const UINT kDownloadChanged = 5065;
const UINT kRefererChanged = 5070;
const UINT kHelpCommand = 57670;

#ifdef ORX_TEST_SEAMS
CPropDlg::SaveDialog g_saveDialog = nullptr;
#endif

void LogError(const char* text)
{
    // The short texts of this dialog go to the log beside the program.
    GlobalErrorLog().Write(text, 1);
}

std::string ToNarrow(const wchar_t* text, UINT codePage)
{
    int n = WideCharToMultiByte(codePage, 0, text, -1, NULL, 0, NULL, NULL);
    std::vector<char> out(n > 0 ? n : 1, '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, text, -1, out.data(), n, NULL, NULL);
    return out.data();
}

CString DurationText(__int64 ms)
{
    __int64 seconds = ms / 1000;
    CString text;
    if (seconds / 3600 > 10000)
        text = " ";
    else if (seconds >= 3600)
        text.Format(GetFixedText(20421), (long)(seconds / 3600), (int)(seconds % 3600 / 60));
    else if (seconds >= 60)
        text.Format(GetFixedText(20422), (int)(seconds / 60), (int)(seconds % 60));
    else
        text.Format(GetFixedText(20423), (int)seconds);
    return text;
}

// "12,34" from a ratio in hundredths of a percent.
CString PercentText(__int64 part, __int64 whole, const CString& separator)
{
    __int64 hundredths = whole > 0 ? part * 10000 / whole : 0;
    CString text;
    text.Format("%d%s%02d", (int)(hundredths / 100), separator.GetString(), (int)(hundredths % 100));
    return text;
}

} // namespace

#ifdef ORX_TEST_SEAMS
void CPropDlg::SetSaveDialogForTests(SaveDialog dialog)
{
    g_saveDialog = dialog;
}
#endif

CPropDlg::CPropDlg(SessionManager* d, BYTE refererFixed, BYTE addressFixed, CWnd* parent)
    : CDialog(IDD, parent), download(d), helpWindow(NULL), ownerWindow(NULL), editable(0),
      refererReadOnly(refererFixed), addressReadOnly(addressFixed), localNameChanged(0), m_icon(NULL),
      m_typeIcon(NULL), m_pathEdit(NULL), m_descriptionEdit(NULL), m_addressEdit(NULL),
      m_wideControls(g_isNtFamily ? 1 : 0), m_linkFont(NULL)
{
    m_icon = LoadIconA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(kMainIcon));
}

CPropDlg::~CPropDlg()
{
    if (m_typeIcon)
        DestroyIcon(m_typeIcon);
    if (m_linkFont)
        DeleteObject(m_linkFont);
}

HWND CPropDlg::ReplaceEdit(int id, bool readOnly, HWND after)
{
    HWND original = ::GetDlgItem(m_hWnd, id);
    if (!m_wideControls)
        return original;
    RECT r = {};
    ::GetWindowRect(original, &r);
    ::MapWindowPoints(NULL, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | (readOnly ? ES_READONLY : 0);
    HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", style, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, m_hWnd, NULL, GetModuleHandleA(NULL), NULL);
    if (!edit) {
        m_wideControls = 0;
        return original;
    }
    ::ShowWindow(original, SW_HIDE);
    ::SetWindowPos(edit, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return edit;
}

BOOL CPropDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    try {
        if (!download)
            return TRUE;
        if (m_icon) {
            SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, (LPARAM)m_icon);
            SendMessageA(m_hWnd, WM_SETICON, ICON_SMALL, (LPARAM)m_icon);
        }
        m_pathEdit = ReplaceEdit(IDC_FP_PATH, true, HWND_TOP);
        m_addressEdit = ReplaceEdit(IDC_FP_ADDRESS, false, ::GetDlgItem(m_hWnd, IDC_FP_BROWSE));
        m_descriptionEdit = ReplaceEdit(IDC_FP_DESCRIPTION, false, m_addressEdit);
        if (!m_wideControls) {
            // The template's own edits, all three, when one wide edit could not be made.
            const int ids[] = {IDC_FP_PATH, IDC_FP_ADDRESS, IDC_FP_DESCRIPTION};
            HWND* edits[] = {&m_pathEdit, &m_addressEdit, &m_descriptionEdit};
            for (int i = 0; i < 3; ++i) {
                HWND own = ::GetDlgItem(m_hWnd, ids[i]);
                if (*edits[i] && *edits[i] != own)
                    ::DestroyWindow(*edits[i]);
                *edits[i] = own;
                ::ShowWindow(own, SW_SHOW);
            }
        }
        m_font.SetFace(m_hWnd, "Tahoma");
        if (m_font.Get())
            for (HWND edit : {m_pathEdit, m_addressEdit, m_descriptionEdit})
                SendMessageW(edit, WM_SETFONT, (WPARAM)m_font.Get(), FALSE);
        if (g_languageManager.languageFileInUse)
            g_languageManager.LocalizeDialog(this, IDD);
        HDC dc = GetDC(m_hWnd);
        const int pixelsPerInch = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
        if (dc)
            ReleaseDC(m_hWnd, dc);
        m_linkFont = CreateFontA(-MulDiv(8, pixelsPerInch, 72), 0, 0, 0, FW_NORMAL, FALSE, TRUE, FALSE,
                                 DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
        if (m_linkFont)
            SendDlgItemMessageA(m_hWnd, IDC_FP_PAGE, WM_SETFONT, (WPARAM)m_linkFont, FALSE);
        ShowFileFacts();
        ShowFields();
        ShowLastResult();
        ::SetFocus(m_pathEdit);
        return FALSE;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    LogError("CPropDlg err2");
    return TRUE;
}

void CPropDlg::ShowFileFacts()
{
    URL& url = download->url;
    WideString name;
    download->GetDisplayFileName(name);
    SetDlgItemTextW(m_hWnd, IDC_FP_FILE_NAME, name.GetText());
    SHFILEINFOW info = {};
    if (SHGetFileInfoW(name.GetText(), FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                       SHGFI_USEFILEATTRIBUTES | SHGFI_TYPENAME | SHGFI_ICON | SHGFI_SMALLICON)) {
        m_typeIcon = info.hIcon;
        SendDlgItemMessageA(m_hWnd, IDC_FP_ICON, STM_SETICON, (WPARAM)m_typeIcon, 0);
    }
    if (info.szTypeName[0])
        SetDlgItemTextW(m_hWnd, IDC_FP_TYPE, info.szTypeName);
    else
        SetDlgItemText(IDC_FP_TYPE, GetFixedText(20355));

    const bool rtmp = NormalizeUrlScheme(url.scheme) == kUrlSchemeRtmp;
    const CString separator = UserDecimalSeparator();
    CString size;
    if (download->fileSize > 0) {
        CString shortText;
        FormatSizeTextWith(download->fileSize, separator, shortText);
        size.Format("%s (%I64d %s)", shortText.GetString(), download->fileSize, GetFixedText(20579));
    } else if (rtmp && download->mediaDuration > 0) {
        CString label;
        label.Format("%s:", GetFixedText(20912));
        SetDlgItemText(IDC_FP_SIZE_LABEL, label);
        size = DurationText(download->mediaDuration);
    } else {
        size = GetFixedText(20355);
    }
    SetDlgItemText(IDC_FP_SIZE, size);

    CString status;
    if (download->status == 3) {
        status = GetFixedText(20410);
    } else if (download->downloaded > 0 && download->fileSize > 0) {
        status.Format("%s%% %s", PercentText(download->downloaded, download->fileSize, separator).GetString(),
                      GetFixedText(20440));
    } else if (rtmp && download->mediaDuration > 0 && url.duration > 0) {
        status.Format("%s%%", PercentText(url.duration, download->mediaDuration, separator).GetString());
    } else {
        status = GetFixedText(20355);
    }
    SetDlgItemText(IDC_FP_STATUS, status);
}

bool CPropDlg::LocalFileExists() const
{
    const wchar_t* path = download->url.localFileNameW.GetText();
    if (!*path)
        return false;
    if (g_isVistaOrLater && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES)
        return true;
    return FileExistsElevated(path, 0) != 0;
}

bool CPropDlg::IsLocked(int status) const
{
    return status == 1 || status == 3 || status == 5 || download->IsBusy();
}

void CPropDlg::ShowFields()
{
    URL& url = download->url;
    const int status = download->status;
    editable = !IsLocked(status);
    if (!url.localFileNameW.IsEmpty())
        SetWindowTextW(m_pathEdit, url.localFileNameW.GetText());
    url.GetDisplayUrl(m_shownAddress);
    m_shownAddressNarrow = ToNarrow(m_shownAddress.GetText(), CP_ACP).c_str();
    if (m_wideControls)
        SetWindowTextW(m_addressEdit, m_shownAddress.GetText());
    else
        ::SetWindowTextA(m_addressEdit, m_shownAddressNarrow);
    if (url.description && *url.description) {
        WideString description;
        description.AssignMultiByte(url.description, (url.wideDescription || url.utf8Description) ? CP_UTF8 : CP_ACP);
        if (m_wideControls)
            SetWindowTextW(m_descriptionEdit, description.GetText());
        else
            ::SetWindowTextA(m_descriptionEdit, ToNarrow(description.GetText(), CP_ACP).c_str());
    }
    if (url.referer && !url.syntheticReferer)
        SetDlgItemText(IDC_FP_REFERER, url.referer);
    SetDlgItemText(IDC_FP_PAGE, url.owWPage.IsEmpty() ? GetFixedText(20355) : url.owWPage.GetString());
    SetDlgItemText(IDC_FP_USER, url.userName ? url.userName : "");
    SetDlgItemText(IDC_FP_PASSWORD, url.password ? url.password : "");

    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_FP_BROWSE), status != 3 && status != 5);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_FP_OPEN), status == 3);
    if (status == 3 && !LocalFileExists())
        SetWindowTextW(m_pathEdit, WideString(GetFixedText(20204)).GetText());
    if (!editable) {
        for (HWND edit : {m_addressEdit, ::GetDlgItem(m_hWnd, IDC_FP_USER), ::GetDlgItem(m_hWnd, IDC_FP_PASSWORD),
                          ::GetDlgItem(m_hWnd, IDC_FP_REFERER)})
            SendMessageA(edit, EM_SETREADONLY, TRUE, 0);
    }
    if (refererReadOnly)
        SendDlgItemMessageA(m_hWnd, IDC_FP_REFERER, EM_SETREADONLY, TRUE, 0);
    if (addressReadOnly)
        SendMessageA(m_addressEdit, EM_SETREADONLY, TRUE, 0);
}

// The last try and its result below the fields; the dialog grows by the lines the text takes.
void CPropDlg::ShowLastResult()
{
    URL& url = download->url;
    if (download->status == 3 || !url.lastResult || !*url.lastResult)
        return;
    CString tried = CString(GetFixedText(20361)) + url.lastTryDate;
    CString result = CString(GetFixedText(20362)) + url.lastResult;
    SetDlgItemText(IDC_FP_LAST_TRY, tried);
    SetDlgItemText(IDC_FP_RESULT, result);
    int extraLines = 0;
    for (int start = 0; start <= result.GetLength();) {
        int end = result.Find('\n', start);
        int length = (end < 0 ? result.GetLength() : end) - start;
        extraLines += length / 80;
        if (end < 0)
            break;
        start = end + 1;
        ++extraLines;
    }
    HWND resultText = ::GetDlgItem(m_hWnd, IDC_FP_RESULT);
    RECT r = {};
    ::GetWindowRect(resultText, &r);
    ::MapWindowPoints(NULL, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    const int lineHeight = r.bottom - r.top;
    const int grow = extraLines * lineHeight;
    ::SetWindowPos(resultText, NULL, 0, 0, r.right - r.left, lineHeight + grow, SWP_NOMOVE | SWP_NOZORDER);
    for (int id : {IDC_FP_OPEN, IDC_FP_OK}) {
        HWND button = ::GetDlgItem(m_hWnd, id);
        RECT b = {};
        ::GetWindowRect(button, &b);
        ::MapWindowPoints(NULL, m_hWnd, reinterpret_cast<POINT*>(&b), 2);
        ::SetWindowPos(button, NULL, b.left, b.top + grow + 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    RECT w = {};
    ::GetWindowRect(m_hWnd, &w);
    ::SetWindowPos(m_hWnd, NULL, 0, 0, w.right - w.left, w.bottom - w.top + grow + 40, SWP_NOMOVE | SWP_NOZORDER);
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_FP_LAST_TRY), SW_SHOW);
    ::ShowWindow(resultText, SW_SHOW);
}

std::wstring CPropDlg::WideText(HWND window, int limit) const
{
    std::vector<wchar_t> text(limit + 1, L'\0');
    if (m_wideControls) {
        GetWindowTextW(window, text.data(), limit + 1);
        return text.data();
    }
    std::vector<char> narrow(limit * 2 + 1, '\0');
    GetWindowTextA(window, narrow.data(), (int)narrow.size());
    WideString wide;
    wide.AssignMultiByte(narrow.data(), CP_ACP);
    return std::wstring(wide.GetText()).substr(0, limit);
}

CString CPropDlg::Text(int id) const
{
    CString text;
    GetDlgItemText(id, text);
    return text;
}

BOOL CPropDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (code <= 1 || (id == IDC_FP_PAGE && code == STN_CLICKED)) {
        switch (id) {
        case IDC_FP_OK:
            OnOK();
            return TRUE;
        case IDC_FP_BROWSE:
            OnBrowse();
            return TRUE;
        case IDC_FP_OPEN:
            OnOpen();
            return TRUE;
        case IDC_FP_PAGE:
            OnReferringPage();
            return TRUE;
        case kHelpCommand:
            HelpViewer(helpWindow ? helpWindow : m_hWnd).ShowTopic(0, "Properties.htm");
            return TRUE;
        case IDCANCEL:
            EndDialog(0);
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CPropDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_CLOSE:
        EndDialog(0);
        return TRUE;
    case WM_HELP:
        HelpViewer(helpWindow ? helpWindow : m_hWnd).ShowTopic(0, "Properties.htm");
        *pResult = TRUE;
        return TRUE;
    case WM_CTLCOLORSTATIC:
        if ((HWND)lParam == ::GetDlgItem(m_hWnd, IDC_FP_PAGE)) {
            SetTextColor((HDC)wParam, RGB(0, 0, 255));
            SetBkColor((HDC)wParam, GetSysColor(COLOR_BTNFACE));
            *pResult = (LRESULT)GetSysColorBrush(COLOR_BTNFACE);
            return TRUE;
        }
        return FALSE;
    case WM_SETCURSOR:
        if ((HWND)wParam == ::GetDlgItem(m_hWnd, IDC_FP_PAGE) && !download->url.owWPage.IsEmpty()) {
            SetCursor(LoadCursor(NULL, IDC_HAND));
            *pResult = TRUE;
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

bool CPropDlg::ApplyDescription(int row)
{
    std::wstring text = WideText(m_descriptionEdit, kDescriptionLimit);
    HWND list = row >= 0 ? ::GetDlgItem(ownerWindow, kListControl) : NULL;
    if (!text.empty()) {
        std::string utf8 = ToNarrow(text.c_str(), CP_UTF8);
        download->url.wideDescription = 1;
        download->url.utf8Description = 1;
        download->SetDescription(utf8.c_str());
        if (list) {
            LVITEMW cell = {};
            cell.iSubItem = kDescriptionColumn;
            cell.pszText = const_cast<wchar_t*>(text.c_str());
            SendMessageW(list, LVM_SETITEMTEXTW, row, (LPARAM)&cell);
        }
    } else if (download->url.description && *download->url.description) {
        download->SetDescription(NULL);
        if (list) {
            LVITEMW cell = {};
            cell.iSubItem = kDescriptionColumn;
            cell.pszText = const_cast<wchar_t*>(L"");
            SendMessageW(list, LVM_SETITEMTEXTW, row, (LPARAM)&cell);
        }
    }
    return true;
}

void CPropDlg::OnOK()
{
    try {
        CString user = Text(IDC_FP_USER), password = Text(IDC_FP_PASSWORD);
        int row = -1;
        if (ownerWindow && download->id) {
            LVFINDINFOA find = {};
            find.flags = LVFI_PARAM;
            find.lParam = download->id;
            row = (int)SendDlgItemMessageA(ownerWindow, kListControl, LVM_FINDITEMA, (WPARAM)-1, (LPARAM)&find);
        }
        ApplyDescription(row);
        const int status = download->status;
        // A queue, or the main window, may have started the download while the dialog was open: a
        // running download's address, login, referer and record are its run's, whatever was
        // editable when the dialog opened.
        if (!editable || IsLocked(status)) {
            if (status != 3 && status != 5 && localNameChanged && ownerWindow)
                SendMessageA(ownerWindow, WM_COMMAND, kDownloadChanged, download->id);
            EndDialog(IDC_FP_OK);
            return;
        }
        std::wstring wideAddress = WideText(m_addressEdit, kAddressLimit);
        char address[2001] = "";
        if (m_wideControls)
            WideUrlToAnsi(wideAddress.c_str(), address, sizeof(address));
        else
            lstrcpynA(address, ToNarrow(wideAddress.c_str(), CP_ACP).c_str(), sizeof(address));
        const bool changed = wideAddress != m_shownAddress.GetText();
        UH parsed;
        if (!parsed.CanonicalizeAndParse(address, 2000, 0)) {
            OrxMessageBox(m_hWnd, GetFixedText(20331), GetFixedText(20441), MB_OK | MB_ICONINFORMATION);
            return;
        }
        if (_stricmp(parsed.schemeName, "rtmp") != 0) {
            if (parsed.SetSmUrl(download, FALSE) != 0)
                return;
        } else if (changed) {
            // The rtmp form fills a download of its own and deletes it when the address does not
            // give one: the listed download only takes what a good parse gave.
            SessionManager* scratch = new SessionManager;
            if (UH::SetRtmpUrl(address, scratch) != 0)
                return;
            URL& from = scratch->url;
            URL& to = download->url;
            to.scheme = from.scheme;
            to.port = from.port;
            to.rtmpConnectUrl = from.rtmpConnectUrl;
            bool copied = to.set_serverName(from.serverName) == 0 && to.set_serverPath(from.serverPath) == 0 &&
                          to.set_fileName(from.fileName) == 0;
            delete scratch;
            if (!copied)
                return;
        }
        if (ownerWindow)
            SendMessageA(ownerWindow, WM_COMMAND, kDownloadChanged, download->id);
        // The anonymous login is FTP's; for any other scheme an empty user name means no login.
        if (user.IsEmpty()) {
            if (NormalizeUrlScheme(download->url.scheme) == kUrlSchemeFtp)
                download->SetLogin("anonymous", GetAnonymousPassword());
            else
                download->SetLogin("anonymous", "");
        } else {
            download->SetLogin(user, password);
        }
        CString referer = Text(IDC_FP_REFERER);
        const CString before = download->url.referer ? download->url.referer : "";
        if (!referer.IsEmpty())
            download->set_Referer(referer);
        else if (download->url.referer)
            download->url.set_Referer(NULL);
        if (download->id)
            download->url.SaveToReg(download->id, download->fileSize);
        // The owner's row shows the referer as the download now has it.
        if (ownerWindow && referer != before)
            SendMessageA(ownerWindow, WM_COMMAND, kRefererChanged, download->id);
        EndDialog(IDC_FP_OK);
    } catch (CException* e) {
        e->Delete();
        LogError("CPropDlg err5");
    } catch (...) {
        LogError("CPropDlg err5");
    }
}

void CPropDlg::OnBrowse()
{
    try {
        URL& url = download->url;
        std::wstring current = url.localFileNameW.GetText();
        if (current.empty() && url.fileName)
            current = WideString(url.fileName).GetText();
        std::vector<wchar_t> name(2000, L'\0');
        lstrcpynW(name.data(), current.c_str(), (int)name.size());
        std::wstring extension;
        size_t dot = current.rfind(L'.'), slash = current.rfind(L'\\');
        if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash))
            extension = current.substr(dot + 1);
        std::wstring filter = WideString(GetFixedText(20389)).GetText();
        filter += L" (*.*)";
        filter.push_back(L'\0');
        filter += L"*.*";
        filter.push_back(L'\0');
        filter.push_back(L'\0');
        OPENFILENAMEW ofn = {};
        ofn.lStructSize = sizeof(ofn);
        ofn.hwndOwner = NULL;
        ofn.lpstrFilter = filter.c_str();
        ofn.lpstrFile = name.data();
        ofn.nMaxFile = (DWORD)name.size();
        ofn.lpstrDefExt = extension.empty() ? NULL : extension.c_str();
        ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_EXPLORER;
#ifdef ORX_TEST_SEAMS
        const SaveDialog show = g_saveDialog ? g_saveDialog : GetSaveFileNameW;
#else
        const SaveDialog show = GetSaveFileNameW;
#endif
        if (!show(&ofn))
            return;
        std::wstring chosen = name.data();
        size_t chosenSlash = chosen.rfind(L'\\');
        std::wstring chosenName = chosenSlash == std::wstring::npos ? chosen : chosen.substr(chosenSlash + 1);
        if (chosenName.find(L'.') == std::wstring::npos && !extension.empty())
            chosen += L"." + extension;
        if (download->status == 3 || download->status == 5) {
            OrxMessageBox(m_hWnd, GetFixedText(20149), url.fileName ? url.fileName : "", MB_OK | MB_ICONWARNING);
            return;
        }
        url.bRPCHK = 1;
        download->SetLocalName(chosen.c_str());
        url.SaveRequestFlags(download->id);
        SetWindowTextW(m_pathEdit, url.localFileNameW.GetText());
        localNameChanged = 1;
    } catch (...) {
        LogError("CPropDlg err4");
    }
}

void CPropDlg::OnOpen()
{
    const wchar_t* path = download->url.localFileNameW.GetText();
    if (!LocalFileExists()) {
        WideString text;
        text.Format(GetFixedText(20205), path);
        OrxMessageBoxW(m_hWnd, text.GetText(), WideString(GetFixedText(20206)).GetText(), MB_OK | MB_ICONWARNING);
        return;
    }
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.lpVerb = L"open";
    info.lpFile = path;
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info) && !g_wideFileFunctions) {
        std::string narrow = ToNarrow(path, CP_ACP);
        if (narrow.find('?') == std::string::npos) {
            SHELLEXECUTEINFOA ansi = {};
            ansi.cbSize = sizeof(ansi);
            ansi.lpVerb = "open";
            ansi.lpFile = narrow.c_str();
            ansi.nShow = SW_SHOWNORMAL;
            ShellExecuteExA(&ansi);
        }
    }
}

// The referring page opens in the browser only when it is a web page address (http or https).
void CPropDlg::OnReferringPage()
{
    const CString& page = download->url.owWPage;
    if (page.IsEmpty())
        return;
    if (_strnicmp(page, "http://", 7) != 0 && _strnicmp(page, "https://", 8) != 0)
        return;
    OpenUrlInBrowser(m_hWnd, page);
}
