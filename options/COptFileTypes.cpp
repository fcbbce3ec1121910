// options/COptFileTypes.cpp
#include "options/COptFileTypes.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "options/OptionsValues.h"
#include "resources/OrxApp/COptFileTypesRes.h"
#include "urlmodel/HostPatternList.h"
#include "urlmodel/HostingServices.h"

namespace {

const DWORD kExtensionsBytes = 999;

} // namespace

const char COptFileTypes::kBuiltInExtensions[] =
    "3GP 7Z AAC ACE AIF ARJ ASF AVI BIN BZ2 EXE GZ GZIP IMG ISO LZH M4A M4V MKV MOV MP3 MP4 MPA MPE MPEG MPG MSI "
    "MSU OGG OGV PDF PLJ PPS PPT QT R0* R1* RA RAR RM SEA SIT SITX TAR TIF TIFF WAV WMA WMV Z ZIP";

BEGIN_MESSAGE_MAP(COptFileTypes, CPropertyPage)
ON_BN_CLICKED(IDC_OFT_TYPES_DEFAULT, OnTypesDefault)
ON_BN_CLICKED(IDC_OFT_SITES_DEFAULT, OnSitesDefault)
ON_BN_CLICKED(IDC_OFT_ADDRESSES, OnEditAddresses)
{WM_COMMAND, EN_KILLFOCUS, IDC_OFT_TYPES, static_cast<AFX_PMSG>(&ThisClass::OnTypesKillFocus)},
END_MESSAGE_MAP()

COptFileTypes::COptFileTypes() : COptionsPage(IDD_OPT_FILE_TYPES) {}

BOOL COptFileTypes::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_look.Apply(this, IDD_OPT_FILE_TYPES, IDC_OFT_HEADER, 20709);
    if (g_languageManager.languageFileInUse) {
        CString text;
        GetDlgItemText(IDC_OFT_TYPES_DEFAULT, text);
        SetDlgItemText(IDC_OFT_SITES_DEFAULT, text);
    }
    // A value too long for the bound or of another type counts as missing.
    if (!ReadOptionText("Extensions", kExtensionsBytes, m_openingExtensions))
        m_openingExtensions = kBuiltInExtensions;
    // What the edit holds must read back within the bound, terminator included.
    ::SendDlgItemMessageA(m_hWnd, IDC_OFT_TYPES, EM_LIMITTEXT, kExtensionsBytes - 1, 0);
    SetDlgItemText(IDC_OFT_TYPES, m_openingExtensions);
    if (m_servers)
        SetDlgItemText(IDC_OFT_SITES, m_servers->GetText());
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_OFT_ADDRESSES), m_editor != nullptr);
    return TRUE;
}

void COptFileTypes::OnTypesDefault()
{
    SetDlgItemText(IDC_OFT_TYPES, kBuiltInExtensions);
}

void COptFileTypes::OnSitesDefault()
{
    SetDlgItemText(IDC_OFT_SITES, kDefaultExceptionServers);
}

void COptFileTypes::OnTypesKillFocus()
{
    CString text;
    GetDlgItemText(IDC_OFT_TYPES, text);
    WriteSettingString("Extensions", text);
}

void COptFileTypes::OnEditAddresses()
{
    if (m_editor)
        m_editor(m_hWnd);
}

bool COptFileTypes::Apply()
{
    if (!m_hWnd)
        return true;
    CString text;
    if (m_servers) {
        GetDlgItemText(IDC_OFT_SITES, text);
        m_servers->Set(text);
    }
    GetDlgItemText(IDC_OFT_TYPES, text);
    WriteSettingString("Extensions", text);
    if (text.CompareNoCase(m_openingExtensions) != 0)
        m_extensionsChanged = 1;
    return true;
}

