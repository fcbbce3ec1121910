// options/CSpecialKeysDlg.cpp
#include "options/CSpecialKeysDlg.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/LocalizedDialog.h"
#include "options/SpecialKeysSettings.h"
#include "platform/OrxMessageBox.h"

namespace {

struct Box {
    int id;
    int SpecialKeysSettings::*field;
};

const Box kBoxes[] = {
    {IDC_SK_FORCE_ON, &SpecialKeysSettings::useKeyToForce},   {IDC_SK_PREVENT_ON, &SpecialKeysSettings::useKeyToPrevent},
    {IDC_SK_PREVENT_ALT, &SpecialKeysSettings::altP},         {IDC_SK_PREVENT_SHIFT, &SpecialKeysSettings::shiftP},
    {IDC_SK_PREVENT_CTRL, &SpecialKeysSettings::ctrlP},       {IDC_SK_FORCE_ALT, &SpecialKeysSettings::altF},
    {IDC_SK_FORCE_CTRL, &SpecialKeysSettings::ctrlF},         {IDC_SK_FORCE_SHIFT, &SpecialKeysSettings::shiftF},
    {IDC_SK_FORCE_INS, &SpecialKeysSettings::insF},           {IDC_SK_CHECK_MOUSE, &SpecialKeysSettings::checkMouse},
    {IDC_SK_SKIP_HTML, &SpecialKeysSettings::skipHtml},
};
const int kPreventBoxes[] = {IDC_SK_PREVENT_ALT, IDC_SK_PREVENT_SHIFT, IDC_SK_PREVENT_CTRL};
const int kForceBoxes[] = {IDC_SK_FORCE_ALT, IDC_SK_FORCE_SHIFT, IDC_SK_FORCE_CTRL,
                           IDC_SK_FORCE_INS, IDC_SK_CHECK_MOUSE, IDC_SK_SKIP_HTML};

} // namespace

BEGIN_MESSAGE_MAP(CSpecialKeysDlg, CDialog)
ON_BN_CLICKED(IDC_SK_PREVENT_ON, OnPreventOn)
ON_BN_CLICKED(IDC_SK_FORCE_ON, OnForceOn)
END_MESSAGE_MAP()

CSpecialKeysDlg::CSpecialKeysDlg(SpecialKeysSettings* settings, CWnd* parent)
    : CDialog(IDD, parent), m_settings(settings), m_font(NULL)
{
}

CSpecialKeysDlg::~CSpecialKeysDlg()
{
    if (m_font)
        DeleteObject(m_font);
}

BOOL CSpecialKeysDlg::OnInitDialog()
{
    try {
        m_font = LocalizeDialogWithFont(m_hWnd, this, IDD);
        for (const Box& b : kBoxes)
            CheckDlgButton(b.id, m_settings && m_settings->*b.field ? BST_CHECKED : BST_UNCHECKED);
        EnableSets();
        SetDlgItemText(IDC_SK_NOTE, GetFixedText(20924));
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CSpecialKeysDlg::OnInitDialog()\n", 1);
    }
    return TRUE;
}

void CSpecialKeysDlg::EnableSets()
{
    for (int id : kPreventBoxes)
        ::EnableWindow(::GetDlgItem(m_hWnd, id), Checked(IDC_SK_PREVENT_ON));
    for (int id : kForceBoxes)
        ::EnableWindow(::GetDlgItem(m_hWnd, id), Checked(IDC_SK_FORCE_ON));
}

void CSpecialKeysDlg::OnPreventOn()
{
    EnableSets();
}

void CSpecialKeysDlg::OnForceOn()
{
    EnableSets();
}

void CSpecialKeysDlg::OnOK()
{
    const int prevent = (Checked(IDC_SK_PREVENT_ALT) ? SpecialKeysSettings::kAlt : 0) |
                        (Checked(IDC_SK_PREVENT_SHIFT) ? SpecialKeysSettings::kShift : 0) |
                        (Checked(IDC_SK_PREVENT_CTRL) ? SpecialKeysSettings::kCtrl : 0);
    const int force = (Checked(IDC_SK_FORCE_ALT) ? SpecialKeysSettings::kAlt : 0) |
                      (Checked(IDC_SK_FORCE_SHIFT) ? SpecialKeysSettings::kShift : 0) |
                      (Checked(IDC_SK_FORCE_CTRL) ? SpecialKeysSettings::kCtrl : 0) |
                      (Checked(IDC_SK_FORCE_INS) ? SpecialKeysSettings::kIns : 0);
    if (!SpecialKeysSettings::IsChoiceAllowed(Checked(IDC_SK_FORCE_ON), Checked(IDC_SK_PREVENT_ON), prevent, force)) {
        OrxMessageBox(m_hWnd, GetFixedText(20519), "Orvex", MB_OK | MB_ICONWARNING);
        return;
    }
    if (m_settings) {
        for (const Box& b : kBoxes)
            m_settings->*b.field = Checked(b.id) ? 1 : 0;
        m_settings->Save();
    }
    EndDialog(IDOK);
}
