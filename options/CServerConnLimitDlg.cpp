// options/CServerConnLimitDlg.cpp
#include "options/CServerConnLimitDlg.h"
#include "foundation/LanguageManager.h"
#include "options/IdnDisplay.h"
#include "options/TahomaFace.h"
#include "urlmodel/UH.h"
#include "urlmodel/UrlReencode.h"
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char* const kSchemes[] = {"http://", "https://", "ftp://", "rtmp://", "mms://"};
const char* const kMaximums[] = {"1", "2", "4", "8", "16"};
const int kMaxServerChars = 1999;
const int kAnsiBytes = 2000;

// The scheme code of a scheme text: http 1, rtmp 4, https 2, mms 3, anything else ftp 0.
int SchemeCode(const char* text)
{
    if (_strnicmp(text, "https", 5) == 0)
        return 2;
    if (_strnicmp(text, "http", 4) == 0)
        return 1;
    if (_strnicmp(text, "rtmp", 4) == 0)
        return 4;
    if (_strnicmp(text, "mms", 3) == 0)
        return 3;
    return 0;
}

void FillList(HWND list, const char* const* items, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[i]));
}

void SelectText(HWND list, const char* text)
{
    LRESULT at = ::SendMessageA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    ::SendMessageA(list, CB_SETCURSEL, at == CB_ERR ? 0 : at, 0);
}

CString SelectedText(HWND list)
{
    LRESULT at = ::SendMessageA(list, CB_GETCURSEL, 0, 0);
    char text[32] = "";
    if (at != CB_ERR && ::SendMessageA(list, CB_GETLBTEXTLEN, at, 0) < static_cast<LRESULT>(sizeof(text)))
        ::SendMessageA(list, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text));
    return CString(text);
}

// The narrow form of a wide text, as addresses are narrowed everywhere; empty when it does not
// fit the bound.
CString WideToAddress(const wchar_t* text)
{
    std::vector<char> buffer(kAnsiBytes, '\0');
    WideUrlToAnsi(text, buffer.data(), kAnsiBytes);
    return CString(buffer.data());
}

} // namespace

CServerConnLimitDlg::CServerConnLimitDlg(CWnd* parent)
    : CDialog(IDD, parent), schemeText("http://"), maximum(1), scheme(1), m_editMode(false), m_unicodeEdit(NULL),
      m_font(NULL)
{
}

CServerConnLimitDlg::CServerConnLimitDlg(const char* key, int maximumIn, CWnd* parent)
    : CDialog(IDD, parent), maximum(maximumIn), scheme(0), m_editMode(false), m_unicodeEdit(NULL), m_font(NULL)
{
    // A key of the edit mode holds "://" with at least two characters behind its first '/'.
    const char* text = key ? key : "";
    const char* slash = std::strchr(text, '/');
    if (std::strstr(text, "://") && slash && std::strlen(slash) >= 3) {
        m_editMode = true;
        schemeText = CString(text, static_cast<int>(slash - text) + 2);
        pattern = slash + 2;
        scheme = SchemeCode(text);
    }
}

CServerConnLimitDlg::~CServerConnLimitDlg()
{
    if (m_font)
        ::DeleteObject(m_font);
}

HWND CServerConnLimitDlg::ServerField() const
{
    return m_unicodeEdit ? m_unicodeEdit : ::GetDlgItem(m_hWnd, IDC_SCL_SERVER);
}

void CServerConnLimitDlg::MakeUnicodeField()
{
    HWND ansi = ::GetDlgItem(m_hWnd, IDC_SCL_SERVER);
    RECT place = {};
    ::GetWindowRect(ansi, &place);
    ::MapWindowPoints(NULL, m_hWnd, reinterpret_cast<POINT*>(&place), 2);
    ::ShowWindow(ansi, SW_HIDE);
    OSVERSIONINFOA version = {sizeof(version)};
    if (::GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT)
        m_unicodeEdit = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, place.left, place.top,
                                          place.right - place.left, place.bottom - place.top, m_hWnd,
                                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kUnicodeServerId)),
                                          ::GetModuleHandleA(NULL), NULL);
    if (m_unicodeEdit)
        ::SetWindowPos(m_unicodeEdit, ansi, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    else
        ::ShowWindow(ansi, SW_SHOW);
}

BOOL CServerConnLimitDlg::OnInitDialog()
{
    try {
        CDialog::OnInitDialog();
        MakeUnicodeField();
        m_font = ApplyTahomaFace(m_hWnd, NULL);
        if (g_languageManager.languageFileInUse)
            g_languageManager.LocalizeDialog(this, IDD);
        HWND schemes = ::GetDlgItem(m_hWnd, IDC_SCL_SCHEME);
        HWND maximums = ::GetDlgItem(m_hWnd, IDC_SCL_MAXIMUM);
        FillList(schemes, kSchemes, sizeof(kSchemes) / sizeof(kSchemes[0]));
        FillList(maximums, kMaximums, sizeof(kMaximums) / sizeof(kMaximums[0]));
        if (m_editMode) {
            const char* shown = "ftp://";
            for (const char* s : {"http://", "https://", "rtmp://", "mms://"})
                if (_strnicmp(schemeText, s, std::strlen(s)) == 0)
                    shown = s;
            SelectText(schemes, shown);
            char number[16];
            _itoa(maximum, number, 10);
            SelectText(maximums, number);
            ::SetWindowTextW(ServerField(), DisplayPattern(pattern).GetText());
        } else {
            SelectText(schemes, "http://");
            SelectText(maximums, "1");
        }
    } catch (...) {
    }
    return TRUE;
}

bool CServerConnLimitDlg::ReadServer(CString& server) const
{
    if (!m_unicodeEdit) {
        GetDlgItemText(IDC_SCL_SERVER, server);
        return true;
    }
    std::vector<wchar_t> text(kMaxServerChars + 1, L'\0');
    ::GetWindowTextW(m_unicodeEdit, text.data(), kMaxServerChars + 1);
    if (!text[0])
        return false;  // an emptied field is not read: edit mode keeps its pattern
    server = WideToAddress(text.data());
    if (server.IsEmpty())
        return true;
    CString address = schemeText + server;
    std::vector<char> parsed(kAnsiBytes + 1, '\0');
    if (address.GetLength() >= kAnsiBytes)
        return true;
    std::memcpy(parsed.data(), static_cast<const char*>(address), address.GetLength() + 1);
    UH uh;
    if (uh.CanonicalizeAndParse(parsed.data(), kAnsiBytes, CP_ACP)) {
        // Stored as downloads are looked up: a Unicode host in its ASCII form.
        uh.NHN();
        server = uh.host;
    }
    return true;
}

void CServerConnLimitDlg::OnOK()
{
    try {
        schemeText = SelectedText(::GetDlgItem(m_hWnd, IDC_SCL_SCHEME));
        CString server = pattern;
        if (!ReadServer(server) && !m_editMode)
            server.Empty();
        while (!server.IsEmpty() && server[server.GetLength() - 1] == '/')
            server = server.Left(server.GetLength() - 1);
        if (server.IsEmpty())
            return;
        pattern = server;
        scheme = SchemeCode(schemeText);
        maximum = std::atoi(SelectedText(::GetDlgItem(m_hWnd, IDC_SCL_MAXIMUM)));
        EndDialog(IDOK);
    } catch (...) {
    }
}
