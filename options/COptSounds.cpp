// options/COptSounds.cpp
#include "options/COptSounds.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/WindowsVersion.h"
#include "platform/OrxMessageBox.h"
#include "resources/OrxApp/COptSoundsRes.h"
#include <commctrl.h>
#include <commdlg.h>
#include <shlwapi.h>
#include <cstring>

namespace {

const char* const kValueNames[EventSounds::kEventCount] = {"evDownloadComplete", "evDownloadFailed",
                                                           "evQueueStarted", "evQueueFinished"};
const DWORD kRecordSize = 325;

bool SystemSoundFileChooser(HWND owner, CString& path)
{
    CString all;
    all.Format("%s (*.wav)", GetFixedText(20439));
    char filter[300] = {};
    int length = all.GetLength() < 200 ? all.GetLength() : 200;
    std::memcpy(filter, static_cast<LPCSTR>(all), static_cast<size_t>(length));
    std::memcpy(filter + length + 1, "*.wav", 6);
    char file[MAX_PATH] = "";
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof(file);
    ofn.lpstrDefExt = "wav";
    // No OFN_NOCHANGEDIR would let the dialog move the current directory.
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!::GetOpenFileNameA(&ofn))
        return false;
    path = file;
    return true;
}

SoundFileChooser g_chooser = &SystemSoundFileChooser;

bool IsChecked(HWND list, int row)
{
    return ((ListView_GetItemState(list, row, LVIS_STATEIMAGEMASK) >> 12) - 1) == 1;
}

} // namespace

BEGIN_MESSAGE_MAP(COptSounds, CPropertyPage)
ON_BN_CLICKED(IDC_OSN_BROWSE, OnBrowse)
ON_BN_CLICKED(IDC_OSN_PLAY, OnPlay)
END_MESSAGE_MAP()

COptSounds::COptSounds() : COptionsPage(IDD_OPT_SOUNDS) {}

SoundFileChooser COptSounds::SetSoundFileChooser(SoundFileChooser chooser)
{
    SoundFileChooser old = g_chooser;
    g_chooser = chooser ? chooser : &SystemSoundFileChooser;
    return old;
}

CString COptSounds::SoundsFolder()
{
    CString base = g_isVistaOrLater ? g_userDataFolder : g_programFolder;
    if (base.IsEmpty())
        return base;
    if (base[base.GetLength() - 1] != '\\')
        base += '\\';
    base += "Sounds\\";
    return base;
}

void COptSounds::SaveRecords(const EventSounds& sounds)
{
    if (!g_orxRegKey)
        return;
    for (int i = 0; i < EventSounds::kEventCount; ++i) {
        const EventSounds::Record& r = sounds.records[i];
        BYTE value[kRecordSize] = {};
        lstrcpynA(reinterpret_cast<char*>(value), r.name, 64);
        lstrcpynA(reinterpret_cast<char*>(value + 64), r.path, 260);
        value[324] = r.enabled ? 1 : 0;
        ::RegSetValueExA(g_orxRegKey, kValueNames[i], 0, REG_NONE, value, kRecordSize);
    }
}

BOOL COptSounds::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_look.Apply(this, IDD_OPT_SOUNDS, IDC_OSN_HEADER, 20306);
    HWND list = List();
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES);
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = 200;
    column.pszText = const_cast<char*>(GetFixedText(20250));
    ::SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    column.pszText = const_cast<char*>(GetFixedText(20251));
    ::SendMessageA(list, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&column));
    for (int i = 0; m_sounds && i < EventSounds::kEventCount; ++i) {
        EventSounds::Record& r = m_sounds->records[i];
        r.name[sizeof(r.name) - 1] = '\0';
        r.path[sizeof(r.path) - 1] = '\0';
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = r.name;
        int row = static_cast<int>(::SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        if (r.path[0]) {
            LVITEMA sub = {};
            sub.iSubItem = 1;
            sub.pszText = ::PathFindFileNameA(r.path);
            ::SendMessageA(list, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&sub));
        }
        ListView_SetCheckState(list, row, r.enabled ? TRUE : FALSE);
    }
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_OSN_PLAY), FALSE);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_OSN_BROWSE), FALSE);
    m_initialised = 1;
    return TRUE;
}

BOOL COptSounds::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_NOTIFY && lParam) {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == IDC_OSN_LIST && header->code == LVN_ITEMCHANGED) {
            if (m_initialised)
                OnRowChanged(reinterpret_cast<const NMLISTVIEW*>(lParam)->iItem);
            *pResult = 0;
            return TRUE;
        }
    }
    return COptionsPage::OnWndMsg(message, wParam, lParam, pResult);
}

CString COptSounds::FileOfRow(int row) const
{
    char text[MAX_PATH] = "";
    LVITEMA item = {};
    item.iSubItem = 1;
    item.pszText = text;
    item.cchTextMax = sizeof(text);
    ::SendMessageA(List(), LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    text[sizeof(text) - 1] = '\0';
    return CString(text);
}

int COptSounds::SelectedRow() const
{
    return static_cast<int>(::SendMessageA(List(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void COptSounds::OnRowChanged(int row)
{
    HWND list = List();
    if (row >= 0 && IsChecked(list, row) && FileOfRow(row).IsEmpty() && !ChooseSoundFile(row))
        ListView_SetCheckState(list, row, FALSE);
    BOOL any = SelectedRow() >= 0;
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_OSN_PLAY), any);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_OSN_BROWSE), any);
}

bool COptSounds::ChooseSoundFile(int row)
{
    CString chosen;
    bool picked = g_chooser(m_hWnd, chosen);
    ::InvalidateRect(m_hWnd, NULL, TRUE);
    if (!picked || chosen.IsEmpty())
        return false;
    CString name = ::PathFindFileNameA(chosen);
    CString folder = SoundsFolder();
    CString target = folder + name;
    bool copied = false;
    if (!folder.IsEmpty() && target.GetLength() < 260) {
        ::CreateDirectoryA(folder, NULL);
        DWORD attributes = ::GetFileAttributesA(target);
        // A file of that name already there is used as it is, never replaced.
        if (attributes != INVALID_FILE_ATTRIBUTES || ::GetLastError() != ERROR_FILE_NOT_FOUND)
            copied = true;
        else
            copied = ::CopyFileA(chosen, target, FALSE) != FALSE;
    }
    if (!copied) {
        OrxMessageBox(m_hWnd, GetFixedText(20252), GetFixedText(20245), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    LVITEMA sub = {};
    sub.iSubItem = 1;
    sub.pszText = const_cast<char*>(static_cast<LPCSTR>(name));
    ::SendMessageA(List(), LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&sub));
    return true;
}

void COptSounds::OnBrowse()
{
    int row = SelectedRow();
    if (row >= 0)
        ChooseSoundFile(row);
    ::SetFocus(List());
}

void COptSounds::OnPlay()
{
    int row = SelectedRow();
    CString file = row >= 0 ? FileOfRow(row) : CString();
    if (m_sounds && !file.IsEmpty())
        m_sounds->PlaySoundFile(SoundsFolder() + file);
    ::SetFocus(List());
}

bool COptSounds::Apply()
{
    if (!m_hWnd || !m_sounds)
        return true;
    HWND list = List();
    for (int i = 0; i < EventSounds::kEventCount && i < ListView_GetItemCount(list); ++i) {
        EventSounds::Record& r = m_sounds->records[i];
        r.enabled = IsChecked(list, i) ? 1 : 0;
        CString file = FileOfRow(i);
        CString path = SoundsFolder() + file;
        // A path that would not fit its field keeps the old one rather than a cut name.
        if (!file.IsEmpty() && path.GetLength() < static_cast<int>(sizeof(r.path)))
            lstrcpynA(r.path, path, sizeof(r.path));
    }
    SaveRecords(*m_sounds);
    return true;
}

