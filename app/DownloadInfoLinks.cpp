// app/DownloadInfoLinks.cpp
#include "app/DownloadInfoLinks.h"
#include "app/AppPointers.h"
#include "app/CCategoryDlg.h"
#include "app/CFirstCatchTipDlg.h"
#include "app/COrxMainDlgTree.h"
#include "app/COrxFoldersTree.h"
#include "app/COrxListCtrl.h"
#include "urlmodel/InterceptedLinkMemory.h"
#include "dialogs/CZipPreviewDlg.h"
#include "engine/SessionManager.h"
#include "engine/ZipDirectory.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/SettingsKey.h"
#include "integration/UrlExceptionList.h"
#include "scheduler/CQueueSelPanelDlg.h"

namespace {

std::wstring WideOf(const CString& text)
{
    WideString wide;
    wide.AssignMultiByte(text, CP_ACP);
    return wide.GetText() ? wide.GetText() : L"";
}

CString NarrowOf(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, NULL, 0, NULL, NULL);
    std::vector<char> buffer(n > 0 ? n : 1, '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, buffer.data(), static_cast<int>(buffer.size()), NULL, NULL);
    return CString(buffer.data());
}

void Describe(const CategoryRecord& r, CategoryInfo& out)
{
    out.id = r.ID;
    out.name = WideOf(r.displayName);
    out.folder = r.folder.GetText() ? r.folder.GetText() : L"";
    out.remember = r.rememberLastPath != 0;
}

} // namespace

DownloadInfoLinks::DownloadInfoLinks(HWND mainWindow, COrxFoldersTree* categories, COrxListCtrl* list,
                                     COrxMainDlgTree* tree)
    : m_mainWindow(mainWindow), m_categories(categories), m_list(list), m_tree(tree)
{
}

bool DownloadInfoLinks::MainWindowAlive() const
{
    return m_mainWindow && m_mainWindow == MainWindowHandle && IsWindow(m_mainWindow);
}

COrxFoldersTree* DownloadInfoLinks::Categories() const
{
    return MainWindowAlive() ? m_categories : nullptr;
}

bool DownloadInfoLinks::FindByExtension(const std::wstring& extension, CategoryInfo& out)
{
    COrxFoldersTree* tree = Categories();
    if (!tree || extension.empty())
        return false;
    CString narrow = NarrowOf(extension);
    for (INT_PTR i = 0; i < tree->GetSize(); ++i)
        if (COrxFoldersTree::MaskMatches(tree->GetAt(i).mask, narrow)) {
            Describe(tree->GetAt(i), out);
            return true;
        }
    return false;
}

bool DownloadInfoLinks::FindByName(const std::wstring& name, CategoryInfo& out)
{
    COrxFoldersTree* tree = Categories();
    for (INT_PTR i = 0; tree && i < tree->GetSize(); ++i)
        if (WideOf(tree->GetAt(i).displayName) == name) {
            Describe(tree->GetAt(i), out);
            return true;
        }
    return false;
}

bool DownloadInfoLinks::FindById(int id, CategoryInfo& out)
{
    COrxFoldersTree* tree = Categories();
    int index = tree && id ? tree->FindIndexByID(id) : -1;
    if (index < 0)
        return false;
    Describe(tree->GetAt(index), out);
    return true;
}

std::vector<std::wstring> DownloadInfoLinks::Names()
{
    std::vector<std::wstring> names;
    COrxFoldersTree* tree = Categories();
    for (INT_PTR i = 0; tree && i < tree->GetSize(); ++i)
        names.push_back(WideOf(tree->GetAt(i).displayName));
    return names;
}

void DownloadInfoLinks::UpdateSavePath(int id, bool remember, const std::wstring& folder)
{
    COrxFoldersTree* tree = Categories();
    int index = tree ? tree->FindIndexByID(id) : -1;
    if (index < 0)
        return;
    CategoryRecord& r = tree->GetAt(index);
    r.rememberLastPath = remember ? 1 : 0;
    if (remember)
        r.folder = folder.c_str();
    tree->Save();
}

void DownloadInfoLinks::AddToList(SessionManager& download)
{
    if (MainWindowAlive() && m_list)
        m_list->AddItem(&download, TRUE, TRUE);
}

bool DownloadInfoLinks::ChooseQueue(const RECT& button, long& queue, bool& startNow)
{
    CQueueSelPanelDlg panel(button.left, button.top, button.right, button.bottom,
                            CQueueSelPanelDlg::kContextDownloadLater, m_dialog ? CWnd::FromHandle(m_dialog) : NULL);
    if (panel.DoModal() != IDOK)
        return false;
    queue = panel.queueId;
    startNow = panel.startQueue != FALSE;
    return true;
}

bool DownloadInfoLinks::NewCategory(CategoryInfo& created)
{
    COrxFoldersTree* tree = Categories();
    if (!tree)
        return false;
    CCategoryDlg editor(m_dialog ? CWnd::FromHandle(m_dialog) : NULL);
    editor.store = tree;
    if (editor.DoModal() != IDOK || !Categories())
        return false;
    int id = 0;
    if (m_tree && m_tree->GetSafeHwnd()) {
        id = m_tree->AddCategory(editor.name, editor.folder.GetText(), editor.mask,
                                 static_cast<BYTE>(editor.rememberLastPath));
    } else {
        CategoryRecord record;
        record.ID = id = tree->GetNewID();
        record.displayName = editor.name;
        record.mask = editor.mask;
        record.folder = editor.folder;
        record.rememberLastPath = editor.rememberLastPath ? 1 : 0;
        tree->Add(record);
        tree->Save();
    }
    return id && FindById(id, created);
}

void DownloadInfoLinks::ShowZipPreview(SessionManager& download)
{
    ZipDirectory* directory = download.url.zipDirectory;
    if (!directory || !directory->ready)
        return;
    WideString path = download.url.localFileNameW;
    if (path.IsEmpty())
        path = download.url.fileName ? download.url.fileName : "";
    const wchar_t* slash = wcsrchr(path.GetText(), L'\\');
    CZipPreviewDlg preview(slash ? slash + 1 : path.GetText(), directory, NULL);
    preview.DoModal();
}

// OK with the box cleared lets the next take-over show the tip again.
void DownloadInfoLinks::ShowFirstCatchTip()
{
    CFirstCatchTipDlg tip(CWnd::FromHandle(GetActiveWindow()));
    if (tip.DoModal() == IDOK && !tip.dontShowAgain && g_orxRegKey)
        RegDeleteValueA(g_orxRegKey, "ShowTipOnFirstCatch");
}

bool DownloadInfoLinks::IsExcepted(const char* address)
{
    UrlExceptionList* exceptions = GetUrlExceptionList();
    return exceptions && address && exceptions->IsExcepted(address);
}

void DownloadInfoLinks::ClearInterceptedLink()
{
    GetInterceptedLinkMemory().Reset();
}

void DownloadInfoLinks::OpenUrl(const char* address)
{
    if (address && *address)
        OpenUrlInBrowser(NULL, address);
}
