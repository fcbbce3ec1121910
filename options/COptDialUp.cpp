// options/COptDialUp.cpp
#include "options/COptDialUp.h"
#include "foundation/FixedText.h"
#include "platform/OrxMessageBox.h"
#include "resources/OrxApp/COptDialUpRes.h"
#include "scheduler/CDUP.h"
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const DWORD kBufferTooSmall = 603;
// More entries than any phone book holds: a larger size asked for is not trusted.
const DWORD kMaxEntries = 4096;

long DecimalOf(const CString& text)
{
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    return value < 0 || value > 0x7FFFFFFF ? 0 : static_cast<long>(value);
}

} // namespace

BEGIN_MESSAGE_MAP(COptDialUp, CPropertyPage)
ON_BN_CLICKED(IDC_ODU_USE, OnUseDialUp)
ON_CBN_SELENDOK(IDC_ODU_ENTRY, OnEntryChosen)
ON_EN_CHANGE(IDC_ODU_USER, OnEdited)
ON_EN_CHANGE(IDC_ODU_PASSWORD, OnEdited)
ON_BN_CLICKED(IDC_ODU_SAVE_PASSWORD, OnEdited)
ON_BN_CLICKED(IDC_ODU_APPLY, ApplyEntry)
END_MESSAGE_MAP()

COptDialUp::COptDialUp() : COptionsPage(IDD_OPT_DIAL_UP) {}

bool COptDialUp::RasUsable() const
{
    return m_dup && m_dup->rasLoaded && m_dup->ras.EnumEntries && m_dup->ras.GetEntryDialParams &&
           m_dup->ras.SetEntryDialParams;
}

bool COptDialUp::HasEntries() const
{
    return ::SendDlgItemMessageA(m_hWnd, IDC_ODU_ENTRY, CB_GETCOUNT, 0, 0) > 0;
}

// False on an enumeration error other than a buffer too small.
bool COptDialUp::FillEntries()
{
    std::vector<RasEntryName400> entries(1);
    DWORD bytes = sizeof(RasEntryName400), count = 0;
    entries[0].dwSize = sizeof(RasEntryName400);
    DWORD rc = m_dup->ras.EnumEntries(NULL, NULL, entries.data(), &bytes, &count);
    if (rc == kBufferTooSmall) {
        DWORD wanted = (bytes + sizeof(RasEntryName400) - 1) / sizeof(RasEntryName400);
        if (wanted == 0 || wanted > kMaxEntries)
            return false;
        entries.assign(wanted, RasEntryName400());
        for (RasEntryName400& e : entries)
            e.dwSize = sizeof(RasEntryName400);
        bytes = wanted * sizeof(RasEntryName400);
        count = 0;
        rc = m_dup->ras.EnumEntries(NULL, NULL, entries.data(), &bytes, &count);
    }
    if (rc != 0)
        return false;
    HWND list = ::GetDlgItem(m_hWnd, IDC_ODU_ENTRY);
    for (DWORD i = 0; i < count && i < entries.size(); ++i) {
        entries[i].szEntryName[sizeof(entries[i].szEntryName) - 1] = '\0';
        ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entries[i].szEntryName));
    }
    return true;
}

BOOL COptDialUp::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_look.Apply(this, IDD_OPT_DIAL_UP, IDC_ODU_HEADER, 20305);
    if (!RasUsable()) {
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_ODU_USE), FALSE);
    } else {
        if (!FillEntries())
            return TRUE;
        HWND list = ::GetDlgItem(m_hWnd, IDC_ODU_ENTRY);
        LRESULT found = ::SendMessageA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(static_cast<LPCSTR>(m_dup->entry)));
        // CB_FINDSTRINGEXACT ignores case: the name must be the same to the letter.
        char name[300] = "";
        if (found >= 0 && ::SendMessageA(list, CB_GETLBTEXTLEN, found, 0) < static_cast<LRESULT>(sizeof(name)))
            ::SendMessageA(list, CB_GETLBTEXT, found, reinterpret_cast<LPARAM>(name));
        if (found < 0 || m_dup->entry != name)
            found = 0;
        if (HasEntries()) {
            ::SendMessageA(list, CB_SETCURSEL, found, 0);
            GetDlgItemText(IDC_ODU_ENTRY, m_chosenEntry);
            ShowDialParams(true);
        }
        CheckDlgButton(IDC_ODU_USE, BST_CHECKED);
        CString number;
        number.Format("%ld", m_dup->attempts);
        SetDlgItemText(IDC_ODU_ATTEMPTS, number);
        number.Format("%ld", m_dup->redialTime);
        SetDlgItemText(IDC_ODU_SECONDS, number);
        if (m_dup->useDialUp == 0) {
            CheckDlgButton(IDC_ODU_USE, BST_UNCHECKED);
            OnUseDialUp();
        }
    }
    if (!HasEntries()) {
        for (int id : {IDC_ODU_ATTEMPTS, IDC_ODU_SECONDS, IDC_ODU_PASSWORD, IDC_ODU_ENTRY, IDC_ODU_SAVE_PASSWORD,
                       IDC_ODU_USER})
            ::EnableWindow(::GetDlgItem(m_hWnd, id), FALSE);
    }
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_ODU_APPLY), FALSE);
    return TRUE;
}

void COptDialUp::ShowDialParams(bool storedPasswordFallback)
{
    RasDialParams400 params = {};
    params.dwSize = sizeof(params);
    lstrcpynA(params.szEntryName, m_chosenEntry, sizeof(params.szEntryName));
    BOOL hasPassword = FALSE;
    if (m_dup->ras.GetEntryDialParams(NULL, &params, &hasPassword) != 0)
        return;
    params.szUserName[sizeof(params.szUserName) - 1] = '\0';
    params.szPassword[sizeof(params.szPassword) - 1] = '\0';
    SetDlgItemText(IDC_ODU_USER, params.szUserName);
    if (hasPassword)
        SetDlgItemText(IDC_ODU_PASSWORD, params.szPassword);
    else if (storedPasswordFallback && !m_dup->password.IsEmpty())
        SetDlgItemText(IDC_ODU_PASSWORD, m_dup->password);
    else if (!storedPasswordFallback)
        SetDlgItemText(IDC_ODU_PASSWORD, "");
    CheckDlgButton(IDC_ODU_SAVE_PASSWORD, hasPassword ? BST_CHECKED : BST_UNCHECKED);
    ::SecureZeroMemory(params.szPassword, sizeof(params.szPassword));
}

void COptDialUp::EnableEntryControls(BOOL enable)
{
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_ODU_ENTRY), enable);
    if (!HasEntries())
        return;
    for (int id : {IDC_ODU_ATTEMPTS, IDC_ODU_SECONDS, IDC_ODU_PASSWORD, IDC_ODU_SAVE_PASSWORD, IDC_ODU_USER})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), enable);
}

void COptDialUp::OnUseDialUp()
{
    EnableEntryControls(IsDlgButtonChecked(IDC_ODU_USE) == BST_CHECKED);
}

void COptDialUp::OnEntryChosen()
{
    if (!RasUsable())
        return;
    GetDlgItemText(IDC_ODU_ENTRY, m_chosenEntry);
    ShowDialParams(false);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_ODU_APPLY), TRUE);
}

void COptDialUp::OnEdited()
{
    if (HasEntries())
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_ODU_APPLY), TRUE);
}

void COptDialUp::ApplyEntry()
{
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_ODU_APPLY), FALSE);
    if (!HasEntries() || !RasUsable())
        return;
    RasDialParams400 params = {};
    params.dwSize = sizeof(params);
    lstrcpynA(params.szEntryName, m_chosenEntry, sizeof(params.szEntryName));
    BOOL hasPassword = FALSE;
    if (m_dup->ras.GetEntryDialParams(NULL, &params, &hasPassword) != 0) {
        OrxMessageBox(m_hWnd, GetFixedText(20173), NULL, MB_OK);
        return;
    }
    CString user, password;
    GetDlgItemText(IDC_ODU_USER, user);
    GetDlgItemText(IDC_ODU_PASSWORD, password);
    lstrcpynA(params.szUserName, user, sizeof(params.szUserName));
    lstrcpynA(params.szPassword, password, sizeof(params.szPassword));
    BOOL removePassword = IsDlgButtonChecked(IDC_ODU_SAVE_PASSWORD) == BST_CHECKED ? FALSE : TRUE;
    m_dup->ras.SetEntryDialParams(NULL, &params, removePassword);
    ::SecureZeroMemory(params.szPassword, sizeof(params.szPassword));
    m_dup->password = password;
    m_dup->entry = m_chosenEntry;
    m_dup->SaveDialUpEntry();
}

bool COptDialUp::Apply()
{
    if (!m_hWnd || !m_dup)
        return true;
    if (::IsWindowEnabled(::GetDlgItem(m_hWnd, IDC_ODU_APPLY)))
        ApplyEntry();
    m_dup->useDialUp = IsDlgButtonChecked(IDC_ODU_USE) == BST_CHECKED ? 1 : 0;
    CString text;
    GetDlgItemText(IDC_ODU_ATTEMPTS, text);
    m_dup->attempts = DecimalOf(text);
    GetDlgItemText(IDC_ODU_SECONDS, text);
    long seconds = DecimalOf(text);
    m_dup->redialTime = seconds ? seconds : 30;
    m_dup->SaveRedialSettings();
    return true;
}

