// app/CDownloaderDlgExport.cpp
// The download list written to an export list file or a text file of addresses.  Logins, cookies
// and request data go into the file only when the user agrees to it.
#include "app/CDownloaderDlg.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "platform/OrxMessageBox.h"
#include "urlmodel/SaveAsDialog.h"
#include "urlmodel/URL.h"
#include <string>
#include <vector>

namespace {

#ifdef ORX_TEST_SEAMS
SaveFileDialogW g_exportDialog = nullptr;
#endif

const char kSecretsQuestion[] =
    "Some of the downloads carry a login (user name and password), cookies or request data.\r\n\r\n"
    "Do you want to write them into the exported file too? Anyone who can read the file can use them.";

bool HasLogin(const URL& url)
{
    return url.userName && *url.userName && lstrcmpiA(url.userName, "anonymous") != 0;
}

bool CarriesSecrets(const SessionManager& d)
{
    return HasLogin(d.url) || (d.url.cookie && *d.url.cookie) || (d.url.hasPostData && d.url.postDataLength > 0);
}

std::wstring Widen(const char* text)
{
    wchar_t wide[MAX_PATH * 2] = L"";
    MultiByteToWideChar(CP_ACP, 0, text ? text : "", -1, wide, MAX_PATH * 2 - 1);
    return wide;
}

// The folder of the last export or import, else the documents folder.
std::wstring StartFolder()
{
    // Wide, as written: a folder outside the ANSI code page stays itself.
    wchar_t stored[MAX_PATH * 2] = L"";
    DWORD size = sizeof(stored) - sizeof(wchar_t), type = 0;
    if (g_orxRegKey && RegQueryValueExW(g_orxRegKey, L"ExpImpIniPath", NULL, &type, reinterpret_cast<BYTE*>(stored),
                                        &size) == ERROR_SUCCESS && type == REG_SZ) {
        stored[size / sizeof(wchar_t)] = L'\0';
        if (*stored)
            return stored;
    }
    return g_documentsFolder.GetText() ? g_documentsFolder.GetText() : L"";
}

bool AskExportPath(HWND owner, int mode, std::wstring& path)
{
    std::vector<wchar_t> buffer(MAX_PATH * 4, 0);
    std::wstring filter;
    if (mode == 0) {
        filter = Widen(GetFixedText(20414)) + L" (*.ef2)" + L'\0' + L"*.ef2" + L'\0';
    } else {
        filter = Widen(GetFixedText(20413)) + L" (*.txt)" + L'\0' + L"*.txt" + L'\0' + Widen(GetFixedText(20389)) +
                 L" (*.*)" + L'\0' + L"*.*" + L'\0';
    }
    std::wstring folder = StartFolder();
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = (DWORD)buffer.size();
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrInitialDir = folder.empty() ? NULL : folder.c_str();
    ofn.lpstrDefExt = mode == 0 ? L"ef2" : L"txt";
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_PATHMUSTEXIST;
#ifdef ORX_TEST_SEAMS
    const SaveFileDialogW show = g_exportDialog ? g_exportDialog : GetSaveFileNameW;
#else
    const SaveFileDialogW show = GetSaveFileNameW;
#endif
    if (!show(&ofn))
        return false;
    path = buffer.data();
    size_t slash = path.find_last_of(L'\\');
    if (slash != std::wstring::npos && g_orxRegKey) {
        const std::wstring folder = path.substr(0, slash + 1);
        RegSetValueExW(g_orxRegKey, L"ExpImpIniPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    }
    return !path.empty();
}

} // namespace

#ifdef ORX_TEST_SEAMS
void SetExportFileDialogForTests(SaveFileDialogW dialog)
{
    g_exportDialog = dialog;
}
#endif

bool CDownloaderDlg::GetStrUrl(const URL& url, CString& text)
{
    try {
        url.ToString(text, TRUE);
        return true;
    } catch (...) {
        errorLog.Write("Unkerr in maindlg:GetStrUrl\n", 0);
        text.Empty();
        return false;
    }
}

// Text: one address a line.  Export list: "<", the address, the optional referer, cookie and
// request data lines, ">", each record written at once.
void CDownloaderDlg::ExportListToFile(int mode)
{
    try {
        if (!downloads)
            return;
        bool secrets = false;
        for (int i = 0; i < downloads->GetSize() && !secrets; ++i)
            secrets = CarriesSecrets(*downloads->GetDownload(i));
        bool withSecrets = secrets && OrxMessageBox(m_hWnd, kSecretsQuestion, "Orvex",
                                                    MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
        std::wstring path;
        if (!AskExportPath(m_hWnd, mode, path))
            return;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, NULL);
        if (file == INVALID_HANDLE_VALUE) {
            char line[96];
            wsprintfA(line, "CreateFile error %ld during CUrlExporter::CUrlExporter()\n", (long)GetLastError());
            errorLog.Write(line, 1);
            return;
        }
        for (int i = 0; i < downloads->GetSize(); ++i) {
            const URL& url = downloads->GetDownload(i)->url;
            CString address;
            if (withSecrets)
                GetStrUrl(url, address);
            else
                url.ToString(address, FALSE);
            std::string record;
            if (mode == 0) {
                record = "<\r\n" + std::string(address);
                if (url.referer && *url.referer)
                    record += std::string("\r\nreferer: ") + url.referer;
                if (withSecrets && url.cookie && *url.cookie)
                    record += std::string("\r\ncookie: ") + url.cookie;
                if (withSecrets && url.hasPostData && url.postData && url.postDataLength)
                    record += "\r\npd: " + std::string((const char*)url.postData, url.postDataLength);
                record += "\r\n>\r\n";
            } else {
                record = std::string(address) + "\r\n";
            }
            DWORD written = 0;
            WriteFile(file, record.data(), (DWORD)record.size(), &written, NULL);
        }
        CloseHandle(file);
    } catch (...) {
        errorLog.Write("Unknown error during CDownloaderDlg::ExportListToFile()\n", 1);
        OrxMessageBox(m_hWnd, GetFixedText(20217), "ExportListToFile()", MB_OK | MB_ICONERROR);
    }
}
