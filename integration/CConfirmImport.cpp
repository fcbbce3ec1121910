// integration/CConfirmImport.cpp
#include "integration/CConfirmImport.h"
#include "dialogs/CPropDlg.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/LocalizedDialog.h"
#include "foundation/ProgramPointers.h"
#include "foundation/SettingsKey.h"
#include <commctrl.h>
#include <vector>

namespace {

// The duplicate policy "overwrite": an imported link takes the name of the download it repeats.
const DWORD kDuplicateOverwrite = 2;

void SetCellW(HWND list, int row, int column, const wchar_t* text)
{
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(text);
    SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
}

// A save path as list cells show it: the documents folder by its last component.
WideString ShownPath(const WideString& path)
{
    WideString shown(path);
    if (DocumentsFolderKnown && !g_documentsFolder.IsEmpty())
        shown.ReplaceAll(g_documentsFolder.GetText(), g_documentsFolderName.GetText());
    return shown;
}

} // namespace

BEGIN_MESSAGE_MAP(CConfirmImport, CDialog)
ON_BN_CLICKED(IDC_IMPORT_DELETE, OnIlDelete)
ON_BN_CLICKED(IDC_IMPORT_EDIT, OnIlEdit)
END_MESSAGE_MAP()

CConfirmImport::CConfirmImport(CSessionsArray* links, CSessionsArray* downloads, CategoryFolders* folders,
                               CWnd* parent)
    : CDialog(IDD, parent), m_links(links), m_downloads(downloads), m_folders(folders), m_list(NULL), m_font(NULL)
{
}

CConfirmImport::~CConfirmImport()
{
    if (m_font)
        DeleteObject(m_font);
}

// Each link's default name by category, unique among the user's downloads and the other links;
// with the overwrite policy a link that repeats a download is offered that download's name.
void CConfirmImport::NameLinks()
{
    const bool overwrite = ReadSettingDword("DuplLinksA", 3) == kDuplicateOverwrite;
    for (int i = 0; m_links && i < m_links->GetSize(); ++i) {
        SessionManager* d = m_links->GetDownload(i);
        WideString path;
        d->GetDefaultlocalName(m_folders, path, 1);
        WideString preferred;
        if (overwrite && m_downloads) {
            CString address;
            d->url.ToString(address, FALSE);
            int existing = m_downloads->GetIndexIfUrlInArray(address, d->url.referer, 0);
            if (existing >= 0)
                preferred = m_downloads->GetDownload(existing)->url.localFileNameW;
            if (!preferred.IsEmpty())
                path = preferred;
        }
        if (m_downloads)
            m_downloads->MakeUniqueLocalFileName(path, m_links, i, preferred.IsEmpty() ? NULL : preferred.GetText());
        else
            m_links->MakeUniqueLocalFileName(path, nullptr, i, NULL);
        d->SetLocalName(path.GetText());
    }
}

BOOL CConfirmImport::OnInitDialog()
{
    try {
        m_font = LocalizeDialogWithFont(m_hWnd, this, IDD);
        m_list = ::GetDlgItem(m_hWnd, IDC_IMPORT_LIST);
        SendMessageA(m_list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        const struct {
            int text, width;
        } columns[] = {{20366, 300}, {20367, 242}};
        for (int k = 0; k < 2; ++k) {
            LVCOLUMNA column = {};
            column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
            column.cx = columns[k].width;
            column.pszText = const_cast<char*>(GetFixedText(columns[k].text));
            column.iSubItem = k;
            SendMessageA(m_list, LVM_INSERTCOLUMNA, k, reinterpret_cast<LPARAM>(&column));
        }
        NameLinks();
        for (int i = 0; m_links && i < m_links->GetSize(); ++i) {
            LVITEMA item = {};
            item.mask = LVIF_PARAM;
            item.iItem = i;
            item.lParam = reinterpret_cast<LPARAM>(m_links->GetDownload(i));
            int row = static_cast<int>(SendMessageA(m_list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
            if (row >= 0)
                SetRowTexts(row, m_links->GetDownload(i));
        }
        EnableButtons();
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CConfirmImport::OnInitDialog()\n", 1);
    }
    return TRUE;
}

void CConfirmImport::SetRowTexts(int row, SessionManager* download)
{
    WideString address;
    download->url.GetDisplayUrl(address);
    SetCellW(m_list, row, 0, address.GetText());
    SetCellW(m_list, row, 1, ShownPath(download->url.localFileNameW).GetText());
}

int CConfirmImport::SelectedCount() const
{
    return static_cast<int>(SendMessageA(m_list, LVM_GETSELECTEDCOUNT, 0, 0));
}

void CConfirmImport::EnableButtons()
{
    const int selected = SelectedCount();
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_IMPORT_DELETE), selected > 0);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_IMPORT_EDIT), selected == 1);
}

BOOL CConfirmImport::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_NOTIFY && lParam && reinterpret_cast<NMHDR*>(lParam)->idFrom == IDC_IMPORT_LIST) {
        const NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->code == LVN_ITEMCHANGED)
            EnableButtons();
        else if (header->code == NM_DBLCLK && SelectedCount() == 1)
            OnIlEdit();
        else if (header->code == LVN_KEYDOWN && reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey == VK_DELETE)
            OnIlDelete();
        *pResult = 0;
        return TRUE;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, pResult);
}

void CConfirmImport::OnIlDelete()
{
    try {
        for (int row = static_cast<int>(SendMessageA(m_list, LVM_GETITEMCOUNT, 0, 0)) - 1; row >= 0; --row) {
            if (!(SendMessageA(m_list, LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED))
                continue;
            LVITEMA item = {};
            item.mask = LVIF_PARAM;
            item.iItem = row;
            SendMessageA(m_list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
            SessionManager* download = reinterpret_cast<SessionManager*>(item.lParam);
            SendMessageA(m_list, LVM_DELETEITEM, row, 0);
            for (int i = 0; i < m_links->GetSize(); ++i)
                if (m_links->GetDownload(i) == download) {
                    m_links->RemoveAt(i);
                    delete download;
                    break;
                }
        }
        EnableButtons();
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CConfirmImport::OnIlDelete()\n", 1);
    }
}

void CConfirmImport::OnIlEdit()
{
    try {
        int row = static_cast<int>(SendMessageA(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        if (row < 0 || SelectedCount() != 1)
            return;
        LVITEMA item = {};
        item.mask = LVIF_PARAM;
        item.iItem = row;
        SendMessageA(m_list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        SessionManager* download = reinterpret_cast<SessionManager*>(item.lParam);
        // The row's download is still one of the links: Delete may have gone before.
        bool listed = false;
        for (int i = 0; i < m_links->GetSize() && !listed; ++i)
            listed = m_links->GetDownload(i) == download;
        if (!listed)
            return;
        CPropDlg properties(download, 0, 0, this);
        properties.DoModal();
        SetRowTexts(row, download);
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CConfirmImport::OnIlEdit()\n", 1);
    }
}
