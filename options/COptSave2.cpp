// options/COptSave2.cpp
#include "options/COptSave2.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "options/OptionsValues.h"
#include "resources/OrxApp/COptSave2Res.h"
#include <commdlg.h>
#include <initializer_list>
#include <string.h>

namespace {

const DWORD kScannerTextBytes = 260;

struct KnownScanner {
    const char* baseName;
    const char* parameters;
};

const KnownScanner kKnownScanners[] = {
    {"SCAN95", "[File] /autoscan /nosplash"},
    {"SCAN32", "[File] /autoscan /nosplash"},
    {"SCAN", "/nomem /all [File]"},
    {"NAVW32", "[File] /s"},
    {"N32SCAN", "[File] /s"},
    {"N32SCANW", "[File] /s"},
    {"NAVWNT", "[File] /s"},
    {"AVP32", "[File] /s"},
    {"WFINDV32", "[File]"},
    {"IBMAVSP", "-nlog -nmbr [File]"},
    {"IBMASN", "-nlog -nmbr [File]"},
    {"F-PROT", "/NOBOOT /NOMEM /LIST [File]"},
    {"IM", "/N /UN /B /VL /CF=[File]"},
    {"AVGW", "/SE [File]"},
    {"AVGSCANX", "/scan=[File] /clean"},
    {"avscan", "/PATH=[File]"},
    {"drwebwcl", "/QU [File] /WA"},
    {"Avp", "SCAN [File]"},
    {"ecls", "/files=[File]"},
};

// The boxes written at OK, with the state a missing value shows.
struct PageBox {
    int id;
    const char* value;
    DWORD whenMissing;
};

const PageBox kBoxes[] = {
    {IDC_OS2_COMPLETE_DLG, "ComplDlgShowing", 1}, {IDC_OS2_QUEUE_ON_LATER, "bQueueSelPnlOnDlLt", 1},
    {IDC_OS2_QUEUE_ON_BATCH, "bQueueSelPnlOnGAL", 1}, {IDC_OS2_IGNORE_TIME, "bIgnMTCh", 0},
    {IDC_OS2_START_DLG, "StartDlgShowing", 1},
};

const LangTextId kProgressTexts[] = {20447, 20448, 20449, 20686};
const LangTextId kDuplicateTexts[] = {20742, 20743, 20744, 20745};

void FillList(HWND list, const LangTextId* texts, int count)
{
    ::SendMessageA(list, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < count; ++i)
        ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(GetFixedText(texts[i])));
}

} // namespace

BEGIN_MESSAGE_MAP(COptSave2, CPropertyPage)
ON_EN_CHANGE(IDC_OS2_SCANNER, OnScannerChange)
ON_BN_CLICKED(IDC_OS2_SCANNER_BROWSE, OnScannerBrowse)
ON_BN_CLICKED(IDC_OS2_START_IMMEDIATELY, OnStartImmediately)
END_MESSAGE_MAP()

COptSave2::COptSave2() : COptionsPage(IDD_OPT_SAVE2) {}

CString COptSave2::KnownScannerParameters(const char* programPath)
{
    CString parameters;
    if (!programPath || !*programPath)
        return parameters;
    const char* name = programPath;
    for (const char* c = programPath; *c; ++c)
        if (*c == '\\' || *c == '/' || *c == ':')
            name = c + 1;
    const char* dot = strrchr(name, '.');
    if (!dot)
        return parameters;
    CString base(name);
    base = base.Left(static_cast<int>(dot - name));
    bool exe = lstrcmpiA(dot, ".exe") == 0;
    bool com = lstrcmpiA(dot, ".com") == 0;
    for (const KnownScanner& scanner : kKnownScanners) {
        if (lstrcmpiA(base, scanner.baseName) != 0)
            continue;
        if (exe || (com && lstrcmpiA(scanner.baseName, "Avp") == 0))
            parameters = scanner.parameters;
    }
    return parameters;
}

int COptSave2::DuplicateChoiceOf(__int64 rememberDuplLinks, __int64 duplLinks)
{
    if (rememberDuplLinks != 1)
        return 0;
    return duplLinks == 1 || duplLinks == 2 ? static_cast<int>(duplLinks) : 3;
}

BOOL COptSave2::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_look.Apply(this, IDD_OPT_SAVE2, IDC_OS2_HEADER, 20302);
    HWND progress = ::GetDlgItem(m_hWnd, IDC_OS2_PROGRESS);
    FillList(progress, kProgressTexts, 4);
    for (const PageBox& box : kBoxes) {
        DWORD value = box.whenMissing;
        ReadOptionDword(box.value, value);
        CheckDlgButton(box.id, value ? BST_CHECKED : BST_UNCHECKED);
    }
    DWORD shown = 0;
    ReadOptionDword("PrgrDlgVisiblity", shown);
    ::SendMessageA(progress, CB_SETCURSEL, shown < 4 ? shown : 0, 0);
    CString text;
    if (ReadOptionText("VScannerProgram", kScannerTextBytes, text))
        SetDlgItemText(IDC_OS2_SCANNER, text);
    if (ReadOptionText("VScannerParameters", kScannerTextBytes, text))
        SetDlgItemText(IDC_OS2_SCANNER_PARAMS, text);
    if (m_startImmediately)
        CheckDlgButton(IDC_OS2_START_IMMEDIATELY, m_startImmediately->IsOn() ? BST_CHECKED : BST_UNCHECKED);
    else
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_OS2_START_IMMEDIATELY), FALSE);
    HWND duplicates = ::GetDlgItem(m_hWnd, IDC_OS2_DUPLICATES);
    FillList(duplicates, kDuplicateTexts, 4);
    RECT r = {};
    ::GetWindowRect(duplicates, &r);
    ::SendMessageA(duplicates, CB_SETDROPPEDWIDTH, static_cast<WPARAM>((r.right - r.left) * 106 / 100), 0);
    DWORD remember = 0, dupl = 0;
    __int64 rememberValue = ReadOptionDword("RememberDuplLinksA", remember) ? remember : -1;
    __int64 duplValue = ReadOptionDword("DuplLinksA", dupl) ? dupl : -1;
    ::SendMessageA(duplicates, CB_SETCURSEL, DuplicateChoiceOf(rememberValue, duplValue), 0);
    return TRUE;
}

void COptSave2::OnScannerChange()
{
    CString program;
    GetDlgItemText(IDC_OS2_SCANNER, program);
    SetDlgItemText(IDC_OS2_SCANNER_PARAMS, KnownScannerParameters(program));
}

void COptSave2::OnScannerBrowse()
{
    char file[MAX_PATH] = "";
    CString current;
    GetDlgItemText(IDC_OS2_SCANNER, current);
    lstrcpynA(file, current, sizeof(file));
    CString all;
    all.Format("%s (*.*)", GetFixedText(20389));
    // Pairs of display text and pattern, ended by an empty text.
    char filter[MAX_PATH * 2] = {};
    int at = 0;
    for (const char* part : {static_cast<const char*>(all), "*.*", "*.exe", "*.exe"}) {
        int length = lstrlenA(part);
        if (at + length + 2 > static_cast<int>(sizeof(filter)))
            return;
        memcpy(filter + at, part, static_cast<size_t>(length) + 1);
        at += length + 1;
    }
    char start[MAX_PATH] = "";
    HKEY windows = NULL;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &windows) ==
        ERROR_SUCCESS) {
        DWORD type = 0, size = sizeof(start) - 1;
        if (::RegQueryValueExA(windows, "ProgramFilesDir", NULL, &type, reinterpret_cast<BYTE*>(start), &size) !=
                ERROR_SUCCESS ||
            type != REG_SZ)
            start[0] = '\0';
        start[sizeof(start) - 1] = '\0';
        ::RegCloseKey(windows);
    }
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = m_hWnd;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 2;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof(file);
    ofn.lpstrInitialDir = start[0] ? start : NULL;
    ofn.lpstrTitle = GetFixedText(20435);
    ofn.lpstrDefExt = "exe";
    // No OFN_NOCHANGEDIR would let the dialog move the current directory.
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (::GetOpenFileNameA(&ofn))
        SetDlgItemText(IDC_OS2_SCANNER, file);
}

void COptSave2::OnStartImmediately()
{
    if (m_startImmediately)
        m_startImmediately->Set(IsDlgButtonChecked(IDC_OS2_START_IMMEDIATELY) == BST_CHECKED ? 1 : 0);
}

bool COptSave2::Apply()
{
    if (!m_hWnd)
        return true;
    LRESULT shown = ::SendDlgItemMessageA(m_hWnd, IDC_OS2_PROGRESS, CB_GETCURSEL, 0, 0);
    WriteSettingDword("PrgrDlgVisiblity", shown >= 0 && shown < 4 ? static_cast<DWORD>(shown) : 0);
    for (const PageBox& box : kBoxes)
        WriteSettingDword(box.value, IsDlgButtonChecked(box.id) == BST_CHECKED ? 1 : 0);
    CString text;
    GetDlgItemText(IDC_OS2_SCANNER, text);
    WriteOrDeleteOptionText("VScannerProgram", text);
    GetDlgItemText(IDC_OS2_SCANNER_PARAMS, text);
    WriteOrDeleteOptionText("VScannerParameters", text);
    ApplyDuplicates();
    return true;
}

void COptSave2::ApplyDuplicates()
{
    if (!m_hWnd)
        return;
    LRESULT choice = ::SendDlgItemMessageA(m_hWnd, IDC_OS2_DUPLICATES, CB_GETCURSEL, 0, 0);
    if (choice <= 0) {
        WriteSettingDword("RememberDuplLinksA", 0);
        return;
    }
    WriteSettingDword("RememberDuplLinksA", 1);
    WriteSettingDword("DuplLinksA", choice == 1 || choice == 2 ? static_cast<DWORD>(choice) : 3);
}

