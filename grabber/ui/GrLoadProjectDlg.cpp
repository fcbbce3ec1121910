// grabber/ui/GrLoadProjectDlg.cpp
#include "grabber/ui/GrLoadProjectDlg.h"
#include "foundation/FixedText.h"
#include "grabber/engine/GrabberProjectCatalog.h"
#include "grabber/ui/GrDialogLook.h"
#include <commctrl.h>

BOOL GrLoadProjectDlg::OnInitDialog()
{
    LocalizeGrabberDialog(this, IDD, m_font);
    m_list = ::GetDlgItem(m_hWnd, IDC_GRL_LIST);
    LVCOLUMNA column = {};
    column.mask = LVCF_WIDTH;
    column.cx = 200;
    SendMessageA(m_list, LVM_INSERTCOLUMNA, 0, (LPARAM)&column);
    for (int i = 0; i < m_catalog.GetCount(); ++i) {
        const GrabberProjectCatalog::Entry& entry = m_catalog.GetAt(i);
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = i;
        item.pszText = const_cast<char*>(entry.name.GetString());
        item.lParam = entry.id;
        SendMessageA(m_list, LVM_INSERTITEMA, 0, (LPARAM)&item);
    }
    return TRUE;
}

void GrLoadProjectDlg::OnOK()
{
    const int row = (int)SendMessageA(m_list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
    if (row < 0) {
        GrabberWarning(m_hWnd, GetFixedText(20617), "Orx Grabber");
        return;
    }
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!SendMessageA(m_list, LVM_GETITEMA, 0, (LPARAM)&item))
        return;
    const int at = m_catalog.Find((long)item.lParam);
    if (at < 0)
        return;
    path = m_catalog.GetAt(at).path;
    EndDialog(IDOK);
}
