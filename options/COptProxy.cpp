// options/COptProxy.cpp
#include "options/COptProxy.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/LanguageManager.h"
#include "foundation/LocalizedDialog.h"
#include "foundation/SettingsKey.h"
#include "platform/OrxMessageBox.h"
#include "urlmodel/EncRegValue.h"
#include <cstring>
#include <string>

namespace {

// One protocol's row: its controls and its values.
struct Protocol {
    int use, proxy, port, user, password, confirm, fromIe;
    int labels[5];
    const char* prefix;
    const char* useValue;
    const char* proxyValue;
    const char* portValue;
    const char* userValue;
    const char* plainPassword;
    const char* protectedPassword;
    int mismatchText;
    bool keepPortWhenEmpty;
};

// In the order the passwords are checked.
const Protocol kProtocols[3] = {
    {IDC_OP_HTTPS_USE, IDC_OP_HTTPS_PROXY, IDC_OP_HTTPS_PORT, IDC_OP_HTTPS_USER, IDC_OP_HTTPS_PASSWORD,
     IDC_OP_HTTPS_CONFIRM, IDC_OP_HTTPS_FROM_IE, {1133, 1135, 1137, 1139, 1273}, "https=", "UseHttpsProxy",
     "HttpsProxy", "HttpsPort", "HttpsUserName", "HttpsPasword", "HttpsEncPassword", 20243, true},
    {IDC_OP_HTTP_USE, IDC_OP_HTTP_PROXY, IDC_OP_HTTP_PORT, IDC_OP_HTTP_USER, IDC_OP_HTTP_PASSWORD,
     IDC_OP_HTTP_CONFIRM, IDC_OP_HTTP_FROM_IE, {1122, 1123, 1124, 1125, 1272}, "http=", "UseHttpProxy",
     "HttpProxy", "HttpPort", "HttpUserName", "HttpPasword", "HttpEncPassword", 20242, false},
    {IDC_OP_FTP_USE, IDC_OP_FTP_PROXY, IDC_OP_FTP_PORT, IDC_OP_FTP_USER, IDC_OP_FTP_PASSWORD, IDC_OP_FTP_CONFIRM,
     IDC_OP_FTP_FROM_IE, {1126, 1127, 1128, 1129, 1274}, "ftp=", "UseFtpProxy", "FtpProxy", "FtpPort",
     "FtpUserName", "FtpPasword", "FtpEncPassword", 20244, false},
};

const DWORD kStoredTextBytes = 256;   // the stored proxy texts are read this far
const DWORD kIeProxyBytes = 4096;     // a longer ProxyServer is not taken
const char kIeSettingsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// A REG_SZ value of the settings key, read at most kStoredTextBytes; empty when missing.
CString ReadStoredText(const char* name)
{
    char buffer[kStoredTextBytes + 1] = "";
    DWORD type = 0;
    DWORD size = kStoredTextBytes;
    if (!g_orxRegKey || RegQueryValueExA(g_orxRegKey, name, NULL, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
                            ERROR_SUCCESS || type != REG_SZ)
        return CString();
    buffer[size < kStoredTextBytes ? size : kStoredTextBytes] = 0;
    return CString(buffer);
}

void WriteOrDelete(const char* name, const CString& text)
{
    if (!g_orxRegKey)
        return;
    if (text.IsEmpty())
        RegDeleteValueA(g_orxRegKey, name);
    else
        WriteSettingString(name, text);
}

// host ':' port of one entry, split at its last ':' so that "[::1]:3128" keeps its address; no port
// is an empty one.
bool SplitHostPort(const std::string& entry, CString& host, CString& port)
{
    size_t hostEnd = entry.size();
    size_t colon = std::string::npos;
    if (!entry.empty() && entry[0] == '[') {
        size_t close = entry.find(']');
        if (close == std::string::npos)
            return false;
        hostEnd = close + 1;
        if (hostEnd < entry.size() && entry[hostEnd] != ':')
            return false;
        colon = hostEnd < entry.size() ? hostEnd : std::string::npos;
    } else {
        colon = entry.rfind(':');
        if (colon != std::string::npos)
            hostEnd = colon;
    }
    if (hostEnd == 0)
        return false;
    host = entry.substr(0, hostEnd).c_str();
    port = colon == std::string::npos ? "" : entry.substr(colon + 1).c_str();
    return true;
}

std::string Trimmed(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t");
    size_t last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The address of the per-protocol form ("http=host:port;https=host:port") whose entry names the
// protocol of the prefix ("http="), compared without case; false when none does.
bool FindEntry(const std::string& list, const char* prefix, std::string& entry)
{
    const std::string protocol(prefix, std::strcspn(prefix, "="));
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        std::string item = list.substr(start, end - start);
        size_t equals = item.find('=');
        if (equals != std::string::npos && _stricmp(Trimmed(item.substr(0, equals)).c_str(), protocol.c_str()) == 0) {
            entry = Trimmed(item.substr(equals + 1));
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool ReadIeProxyText(HKEY key, std::string& text)
{
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, "ProxyServer", NULL, &type, NULL, &size) != ERROR_SUCCESS || type != REG_SZ ||
        size == 0 || size > kIeProxyBytes)
        return false;
    std::string buffer(size + 1, '\0');
    if (RegQueryValueExA(key, "ProxyServer", NULL, &type, reinterpret_cast<BYTE*>(&buffer[0]), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ || size > kIeProxyBytes)
        return false;
    text.assign(buffer.c_str());
    return true;
}

} // namespace

BEGIN_MESSAGE_MAP(COptProxy, COptionsPage)
ON_BN_CLICKED(IDC_OP_HTTP_USE, OnUseHttp)
ON_BN_CLICKED(IDC_OP_HTTPS_USE, OnUseHttps)
ON_BN_CLICKED(IDC_OP_FTP_USE, OnUseFtp)
ON_BN_CLICKED(IDC_OP_PASV, OnPassive)
ON_BN_CLICKED(IDC_OP_HTTP_FROM_IE, OnHttpFromIe)
ON_BN_CLICKED(IDC_OP_HTTPS_FROM_IE, OnHttpsFromIe)
ON_BN_CLICKED(IDC_OP_FTP_FROM_IE, OnFtpFromIe)
END_MESSAGE_MAP()

COptProxy::COptProxy()
    : COptionsPage(IDD), m_exceptions("ExceptionProxyServers"), m_boldFont(NULL), m_languageFont(NULL)
{
}

COptProxy::~COptProxy()
{
    if (m_boldFont)
        DeleteObject(m_boldFont);
    if (m_languageFont)
        DeleteObject(m_languageFont);
}

CString COptProxy::Text(int id) const
{
    CString text;
    GetDlgItemText(id, text);
    return text;
}

BOOL COptProxy::OnInitDialog()
{
    try {
        COptionsPage::OnInitDialog();
        m_languageFont = LocalizeDialogWithFont(m_hWnd, this, IDD);
        HWND header = ::GetDlgItem(m_hWnd, IDC_OP_HEADER);
        SetHeader(IDC_OP_HEADER);
        EnableTooltips("COptProxy::OnTTNNeedText()");
        if (g_languageManager.languageFileInUse)
            ::SetWindowTextA(header, GetFixedText(20303));
        LOGFONTA face = {};
        HFONT font = reinterpret_cast<HFONT>(::SendMessageA(header, WM_GETFONT, 0, 0));
        if (font && ::GetObjectA(font, sizeof(face), &face)) {
            face.lfWeight = FW_BOLD;
            m_boldFont = ::CreateFontIndirectA(&face);
            ::SendMessageA(header, WM_SETFONT, reinterpret_cast<WPARAM>(m_boldFont), FALSE);
        }
        for (int i = 0; i < 3; ++i) {
            bool used = ReadSettingDword(kProtocols[i].useValue, 0) != 0;
            CheckDlgButton(kProtocols[i].use, used ? BST_CHECKED : BST_UNCHECKED);
            EnableGroup(i);
            ShowStored(i);
        }
        CheckDlgButton(IDC_OP_PASV, ReadSettingDword("FtpPasive", 0) ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemText(IDC_OP_EXCEPTIONS, m_exceptions.GetText());
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during COptProxy::OnInitDialog()\n", 1);
    }
    return TRUE;
}

void COptProxy::ShowStored(int protocol)
{
    const Protocol& p = kProtocols[protocol];
    SetDlgItemText(p.proxy, ReadStoredText(p.proxyValue));
    SetDlgItemText(p.port, ReadStoredText(p.portValue));
    SetDlgItemText(p.user, ReadStoredText(p.userValue));
    char password[kStoredTextBytes + 1] = "";
    if (g_orxRegKey &&
        ReadEncRegValue(g_orxRegKey, kStoredTextBytes, p.plainPassword, p.protectedPassword, password)) {
        password[kStoredTextBytes] = 0;
        SetDlgItemText(p.password, password);
        SetDlgItemText(p.confirm, password);
    }
    SecureZeroMemory(password, sizeof(password));
}

void COptProxy::EnableGroup(int protocol)
{
    const Protocol& p = kProtocols[protocol];
    const BOOL on = IsDlgButtonChecked(p.use) == BST_CHECKED;
    for (int id : {p.proxy, p.port, p.user, p.password, p.confirm, p.fromIe})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), on);
    for (int id : p.labels)
        ::EnableWindow(::GetDlgItem(m_hWnd, id), on);
}

void COptProxy::OnPassive()
{
    try {
        // The box's state, not a flip of the stored value: the two cannot drift apart.
        WriteSettingDword("FtpPasive", IsDlgButtonChecked(IDC_OP_PASV) == BST_CHECKED ? 1 : 0);
    } catch (...) {
    }
}

void COptProxy::FillFromIe(int protocol)
{
    try {
        CString host, port;
        if (!ReadIEProxy(kProtocols[protocol].prefix, host, port, NULL)) {
            OrxMessageBox(m_hWnd, GetFixedText(20333), "Orvex", MB_OK | MB_ICONWARNING);
            return;
        }
        SetDlgItemText(kProtocols[protocol].proxy, host);
        SetDlgItemText(kProtocols[protocol].port, port);
    } catch (...) {
    }
}

bool COptProxy::ReadIEProxy(const char* prefix, CString& host, CString& port, DWORD* enable)
{
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kIeSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    std::string text;
    bool found = ReadIeProxyText(key, text);
    if (found) {
        std::string entry;
        if (text.find('=') != std::string::npos)
            found = prefix && FindEntry(text, prefix, entry);
        else
            entry = Trimmed(text.substr(0, text.find(';')));
        found = found && SplitHostPort(entry, host, port);
    }
    if (found && enable) {
        *enable = 0;
        DWORD value = 0, type = 0, size = sizeof(value);
        if (RegQueryValueExA(key, "ProxyEnable", NULL, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                ERROR_SUCCESS &&
            type == REG_DWORD && size == sizeof(value))
            *enable = value;
    }
    RegCloseKey(key);
    return found;
}

bool COptProxy::CheckPasswords()
{
    for (const Protocol& p : kProtocols) {
        if (IsDlgButtonChecked(p.use) != BST_CHECKED || Text(p.password) == Text(p.confirm))
            continue;
        OrxMessageBox(m_hWnd, GetFixedText(p.mismatchText), GetFixedText(20245), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    return true;
}

void COptProxy::WriteProtocol(int protocol)
{
    const Protocol& p = kProtocols[protocol];
    WriteOrDelete(p.proxyValue, Text(p.proxy));
    CString port = Text(p.port);
    if (!port.IsEmpty() || !p.keepPortWhenEmpty)
        WriteOrDelete(p.portValue, port);
    WriteOrDelete(p.userValue, Text(p.user));
    CString password = Text(p.password);
    if (g_orxRegKey && password == Text(p.confirm))
        WriteEncRegValue(g_orxRegKey, p.plainPassword, p.protectedPassword, password, TRUE);
}

bool COptProxy::Apply()
{
    if (!CheckPasswords())
        return false;
    WriteSettingDword("UseHttpsProxy", IsDlgButtonChecked(IDC_OP_HTTPS_USE) == BST_CHECKED ? 1 : 0);
    WriteProtocol(0);
    WriteSettingDword("UseHttpProxy", IsDlgButtonChecked(IDC_OP_HTTP_USE) == BST_CHECKED ? 1 : 0);
    WriteSettingDword("UseFtpProxy", IsDlgButtonChecked(IDC_OP_FTP_USE) == BST_CHECKED ? 1 : 0);
    // The list stamps the configuration time when it is set: only a changed list is.
    CString exceptions = Text(IDC_OP_EXCEPTIONS);
    if (exceptions != m_exceptions.GetText())
        m_exceptions.Set(exceptions);
    WriteProtocol(1);
    WriteProtocol(2);
    return true;
}

BOOL COptProxy::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_NOTIFY && lParam && reinterpret_cast<NMHDR*>(lParam)->code == PSN_KILLACTIVE) {
        // TRUE keeps the tab while the passwords differ.
        *pResult = CheckPasswords() ? FALSE : TRUE;
        return TRUE;
    }
    return COptionsPage::OnWndMsg(message, wParam, lParam, pResult);
}
