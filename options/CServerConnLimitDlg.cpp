// options/CServerConnLimitDlg.cpp
#include "options/CServerConnLimitDlg.h"
#include "foundation/LanguageManager.h"
#include "options/IdnDisplay.h"
#include "options/TahomaFace.h"
#include "options/DialogFields.h"
#include "urlmodel/UH.h"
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

BOOL CServerConnLimitDlg::OnInitDialog()
{
    try {
        CDialog::OnInitDialog();
        m_unicodeEdit = ReplaceWithUnicodeEdit(m_hWnd, IDC_SCL_SERVER, kUnicodeServerId);
        m_font = ApplyTahomaFace(m_hWnd, NULL);
        if (g_languageManager.languageFileInUse)
            g_languageManager.LocalizeDialog(this, IDD);
        HWND schemes = ::GetDlgItem(m_hWnd, IDC_SCL_SCHEME);
        HWND maximums = ::GetDlgItem(m_hWnd, IDC_SCL_MAXIMUM);
        FillComboBox(schemes, kSchemes, sizeof(kSchemes) / sizeof(kSchemes[0]));
        FillComboBox(maximums, kMaximums, sizeof(kMaximums) / sizeof(kMaximums[0]));
        if (m_editMode) {
            const char* shown = "ftp://";
            for (const char* s : {"http://", "https://", "rtmp://", "mms://"})
                if (_strnicmp(schemeText, s, std::strlen(s)) == 0)
                    shown = s;
            SelectComboText(schemes, shown);
            char number[16];
            _itoa(maximum, number, 10);
            SelectComboText(maximums, number);
            ::SetWindowTextW(ServerField(), DisplayPattern(pattern).GetText());
        } else {
            SelectComboText(schemes, "http://");
            SelectComboText(maximums, "1");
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
    const std::wstring text = ReadFieldText(m_unicodeEdit, m_hWnd, IDC_SCL_SERVER, kMaxServerChars);
    if (text.empty())
        return false;  // an emptied field is not read: edit mode keeps its pattern
    server = NarrowAddress(text);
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
        schemeText = ComboText(::GetDlgItem(m_hWnd, IDC_SCL_SCHEME));
        CString server = pattern;
        if (!ReadServer(server) && !m_editMode)
            server.Empty();
        while (!server.IsEmpty() && server[server.GetLength() - 1] == '/')
            server = server.Left(server.GetLength() - 1);
        if (server.IsEmpty())
            return;
        pattern = server;
        scheme = SchemeCode(schemeText);
        maximum = std::atoi(ComboText(::GetDlgItem(m_hWnd, IDC_SCL_MAXIMUM)));
        EndDialog(IDOK);
    } catch (...) {
    }
}
