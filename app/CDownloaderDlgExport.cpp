// app/CDownloaderDlgExport.cpp
// The list import, and the download list written to an export list file or a text file of addresses: the main queue,
// the selected rows or every download.  An address carries its login's user name, never the
// password; cookies and request data go into a record file only when the user agrees to it.
#include "app/CDownloaderDlg.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "integration/CConfirmImport.h"
#include "integration/CExportScopeDlg.h"
#include "integration/CUrlExporter.h"
#include "platform/OrxMessageBox.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/QueueCollection.h"
#include "urlmodel/SaveAsDialog.h"
#include "urlmodel/SiteLoginStore.h"
#include "urlmodel/URL.h"
#include <string>
#include <vector>

namespace {

#ifdef ORX_TEST_SEAMS
SaveFileDialogW g_exportDialog = nullptr;
SaveFileDialogW g_importDialog = nullptr;
int (*g_exportScope)(bool rowsSelected) = nullptr;
#endif

// The scope the user chooses in "Export download list"; -1 when cancelled.
int ChooseExportScope(CWnd* owner, bool rowsSelected)
{
#ifdef ORX_TEST_SEAMS
    if (g_exportScope)
        return g_exportScope(rowsSelected);
#endif
    CExportScopeDlg dialog(rowsSelected, owner);
    return dialog.DoModal() == IDOK ? dialog.scope : -1;
}

const char kSecretsQuestion[] =
    "Some of the downloads carry cookies or request data.\r\n\r\n"
    "Do you want to write them into the exported file too? Anyone who can read the file can use them.";

bool CarriesSecrets(const SessionManager& d)
{
    return (d.url.cookie && *d.url.cookie) || (d.url.hasPostData && d.url.postDataLength > 0);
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

// The save dialog of the export, or the open dialog of the import; the chosen file's folder is
// where the next one starts.
bool AskListPath(HWND owner, int mode, bool open, std::wstring& path)
{
    std::vector<wchar_t> buffer(MAX_PATH * 4, 0);
    std::wstring filter;
    if (mode == 0 && open) {
        filter = Widen(GetFixedText(20414)) + L" (*.ef2; *.oxl)" + L'\0' + L"*.ef2;*.oxl" + L'\0';
    } else if (mode == 0) {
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
    ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | (open ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT);
    SaveFileDialogW show = open ? GetOpenFileNameW : GetSaveFileNameW;
#ifdef ORX_TEST_SEAMS
    if (SaveFileDialogW replaced = open ? g_importDialog : g_exportDialog)
        show = replaced;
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

void DeleteLinks(CSessionsArray* links)
{
    if (!links)
        return;
    for (int i = 0; i < links->GetSize(); ++i)
        delete links->GetDownload(i);
    delete links;
}

} // namespace

#ifdef ORX_TEST_SEAMS
void SetExportFileDialogForTests(SaveFileDialogW dialog)
{
    g_exportDialog = dialog;
}

void SetImportFileDialogForTests(SaveFileDialogW dialog)
{
    g_importDialog = dialog;
}

void SetExportScopeForTests(int (*choose)(bool rowsSelected))
{
    g_exportScope = choose;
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

// The downloads of the scope, in its order: the main queue's, the selected rows', the array's.
std::vector<SessionManager*> CDownloaderDlg::ExportedDownloads(int scope)
{
    std::vector<SessionManager*> out;
    auto add = [&](long id) {
        int index = FindDownloadIndex(id);
        if (index >= 0)
            out.push_back(downloads->GetDownload(index));
    };
    if (scope == CExportScopeDlg::kScopeQueue) {
        CDownloadQueue* queue = QueueCollectionPtr ? QueueCollectionPtr->FindQueue(1) : nullptr;
        for (POSITION at = queue ? queue->GetHeadPosition() : NULL; at;)
            add(queue->GetNext(at).downloadId);
    } else if (scope == CExportScopeDlg::kScopeSelected) {
        HWND rows = list.GetSafeHwnd();
        for (int row = rows ? (int)SendMessageA(rows, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED) : -1; row >= 0;
             row = (int)SendMessageA(rows, LVM_GETNEXTITEM, row, LVNI_SELECTED)) {
            LVITEMA item = {};
            item.mask = LVIF_PARAM;
            item.iItem = row;
            if (SendMessageA(rows, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
                add(static_cast<long>(item.lParam));
        }
    } else {
        for (int i = 0; i < downloads->GetSize(); ++i)
            out.push_back(downloads->GetDownload(i));
    }
    return out;
}

// Text: one address a line.  Export list: one record a download, each written at once.
void CDownloaderDlg::ExportListToFile(int mode)
{
    try {
        if (!downloads)
            return;
        const bool rowsSelected = list.GetSafeHwnd() && SendMessageA(list.GetSafeHwnd(), LVM_GETSELECTEDCOUNT, 0, 0) > 0;
        const int scope = ChooseExportScope(this, rowsSelected);
        if (scope < 0)
            return;
        const std::vector<SessionManager*> chosen = ExportedDownloads(scope);
        bool secrets = false;
        for (size_t i = 0; mode == 0 && i < chosen.size() && !secrets; ++i)
            secrets = CarriesSecrets(*chosen[i]);
        bool withSecrets = secrets && OrxMessageBox(m_hWnd, kSecretsQuestion, "Orvex",
                                                    MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
        std::wstring path;
        if (!AskListPath(m_hWnd, mode, false, path))
            return;
        CUrlExporter out(path.c_str(), true);
        if (!out.IsOpen())
            return;
        for (SessionManager* d : chosen) {
            if (mode == 0)
                out.WriteInELFFile(*d, withSecrets);
            else
                out.WriteLine(CUrlExporter::ListAddress(*d));
        }
        out.Commit();
    } catch (...) {
        errorLog.Write("Unknown error during CDownloaderDlg::ExportListToFile()\n", 1);
        OrxMessageBox(m_hWnd, GetFixedText(20217), "ExportListToFile()", MB_OK | MB_ICONERROR);
    }
}

// The links of a list file, confirmed in "Import links to Orx ", join the list one by one: a link
// of an address and referer already listed follows the duplicate answer, then the local-name check.
void CDownloaderDlg::ImportListFromFile(int kind, const wchar_t* path)
{
    CSessionsArray* links = nullptr;
    try {
        std::wstring file = path ? path : L"";
        if (file.empty() && !AskListPath(m_hWnd, kind, true, file))
            return;
        links = new CSessionsArray;
        bool read;
        {
            CUrlExporter in(file.c_str(), false);
            read = kind == 0 ? in.ReadFromOXLFile(*links) : in.ReadFromTextFile(*links);
        }
        if (!read) {
            OrxMessageBox(m_hWnd, GetFixedText(kind == 0 ? 20215 : 20214), GetFixedText(20213), MB_OK | MB_ICONWARNING);
        } else if (links->GetSize() == 0) {
            OrxMessageBox(m_hWnd, GetFixedText(20216), GetFixedText(20213), MB_OK | MB_ICONINFORMATION);
        } else {
            CConfirmImport confirm(links, downloads, &categories, this);
            if (confirm.DoModal() == IDOK)
                AddImportedLinks(*links);
        }
    } catch (...) {
        errorLog.Write("Unknown error during CDownloaderDlg::ImportListFromFile()\n", 1);
        OrxMessageBox(m_hWnd, GetFixedText(20217), "ImportListFromFile()", MB_OK | MB_ICONERROR);
    }
    DeleteLinks(links);
}

// Takes the links out of the array one by one; those not added are deleted.
void CDownloaderDlg::AddImportedLinks(CSessionsArray& links)
{
    while (links.GetSize() > 0 && downloads) {
        SessionManager* d = links.GetDownload(0);
        links.RemoveAt(0);
        CString address;
        d->url.ToString(address, FALSE);
        const int existing = downloads->GetIndexIfUrlInArray(address, d->url.referer, (int)d->url.codePage);
        if (existing >= 0) {
            // The question lets the list change: what the answer acts on is looked up again by id.
            const long existingId = downloads->GetDownload(existing)->id;
            const int answer = AskDuplicateAction(address);
            const int again = FindDownloadIndex(existingId);
            if (answer == kDuplicateSkip || answer == kDuplicateResume) {
                delete d;
                if (answer == kDuplicateResume && again >= 0)
                    ResumeExisting(again);
                continue;
            }
            WideString name = d->url.localFileNameW;
            if (answer == kDuplicateReplace && again >= 0)
                name = downloads->GetDownload(again)->url.localFileNameW;
            else
                downloads->MakeUniqueLocalFileName(name, nullptr, -1, NULL);
            d->SetLocalName(name.GetText());
        }
        WideString name = d->url.localFileNameW;
        if (downloads->CheckLocalFileName(d, name, 1) == kLocalNameCancel || downloads->Add(d) < 0) {
            delete d;
            continue;
        }
        if (SiteLoginsPtr)
            SiteLoginsPtr->ApplyLogin(*d);
        d->CreateNewId(0, 1);
        if (QueueCollectionPtr)
            QueueCollectionPtr->AddDownloadToQueue(1, d->id);
        list.AddItem(d, TRUE, TRUE);
    }
    if (sortOrder)
        SortUrlList(sortOrder);
}
