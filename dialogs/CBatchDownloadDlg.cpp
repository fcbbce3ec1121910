// dialogs/CBatchDownloadDlg.cpp
#include "dialogs/CBatchDownloadDlg.h"
#include "dialogs/AddressText.h"
#include "dialogs/BatchSeries.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "foundation/WindowsVersion.h"
#include "platform/OrxMessageBox.h"
#include "urlmodel/SiteLoginStore.h"
#include "urlmodel/UH.h"
#include <commctrl.h>
#include <cstring>
#include <vector>

namespace {

const int kMaxAddressText = 1999;

const int kNumberControls[] = {IDC_BD_FROM_SPIN, IDC_BD_TO_SPIN, IDC_BD_SIZE_SPIN, IDC_BD_SIZE, IDC_BD_TO,
                               IDC_BD_FROM, IDC_BD_SIZE_LABEL};
const int kLetterControls[] = {IDC_BD_FIRST_LETTER, IDC_BD_LAST_LETTER};

} // namespace

CBatchDownloadDlg::CBatchDownloadDlg(CWnd* parent)
    : CDialog(IDD, parent), numberMode(1), from(0), to(0), wildcardSize(1), firstLetter('a'), lastLetter('z'),
      useLogin(0), initializing(1), loginAutoFilled(0), hasWildcard(0), addressParsed(0), addressBox(NULL),
      wideAddressBox(g_isNtFamily ? 1 : 0), hostConverted(0), siteLogins(NULL)
{
}

BOOL CBatchDownloadDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    addressBox = m_address.Create(m_hWnd, IDC_BD_ADDRESS, wideAddressBox != 0, true);
    wideAddressBox = m_address.IsWide() ? 1 : 0;
    m_font.SetFace(m_hWnd, "Tahoma");
    LocalizeWideningBox(this, IDD, IDC_BD_USE_LOGIN);
    bool guessed = false;
    GuessFromClipboard(guessed);
    for (int id : kLetterControls)
        ::ShowWindow(::GetDlgItem(m_hWnd, id), SW_HIDE);
    SetDlgItemText(IDC_BD_FIRST_LETTER, "a");
    SetDlgItemText(IDC_BD_LAST_LETTER, "z");
    numberMode = 1;
    CheckDlgButton(IDC_BD_NUMBERS, BST_CHECKED);
    if (!guessed) {
        SetDlgItemText(IDC_BD_SIZE, "2");
        SetDlgItemText(IDC_BD_TO, "100");
    }
    if (BoxText(IDC_BD_FROM).IsEmpty())
        SetDlgItemText(IDC_BD_FROM, "0");
    SendDlgItemMessageA(m_hWnd, IDC_BD_FROM_SPIN, UDM_SETRANGE32, 0, kBatchMaxNumber);
    SendDlgItemMessageA(m_hWnd, IDC_BD_TO_SPIN, UDM_SETRANGE32, 0, kBatchMaxNumber);
    SendDlgItemMessageA(m_hWnd, IDC_BD_SIZE_SPIN, UDM_SETRANGE32, 1, 10);
    m_address.AppendHistory(history);
    initializing = 0;
    ::SetFocus(addressBox);
    return FALSE;
}

void CBatchDownloadDlg::SetAddressBoxText(const CString& text)
{
    m_address.SetText(text);
}

void CBatchDownloadDlg::GuessFromClipboard(bool& guessed)
{
    guessed = false;
    WideString found;
    if (!GetUrlFromClipboardW(found))
        return;
    char narrow[2000] = "";
    WideUrlToAnsi(found.GetText(), narrow, sizeof(narrow));
    BatchPatternGuess guess = GuessBatchPattern(narrow);
    if (guess.guessed) {
        guessed = true;
        SetDlgItemText(IDC_BD_SIZE, BatchNumberText(guess.width, 1).c_str());
        SetDlgItemText(IDC_BD_TO, BatchNumberText(guess.to, 1).c_str());
        to = (int)guess.to;
    }
    SetAddressBoxText(guess.address.c_str());
    OnEditchangeAddress();
    if (guess.made) {
        const std::string values[] = {BatchNumberText(0, guess.width), BatchNumberText(1, guess.width),
                                      BatchNumberText(guess.to, guess.width)};
        const int ids[] = {IDC_BD_FIRST, IDC_BD_SECOND, IDC_BD_LAST};
        for (int i = 0; i < 3; ++i)
            SetDlgItemText(ids[i], ReplaceAsterisks(std::string(address), values[i]).c_str());
    }
}

CString CBatchDownloadDlg::BoxText(int id) const
{
    CString text;
    GetDlgItemText(id, text);
    return text;
}

void CBatchDownloadDlg::EnableLoginControls(bool enable)
{
    const int ids[] = {IDC_BD_USER_LABEL, IDC_BD_PASSWORD_LABEL, IDC_BD_PASSWORD, IDC_BD_USER};
    for (int id : ids)
        ::EnableWindow(::GetDlgItem(m_hWnd, id), enable);
}

void CBatchDownloadDlg::CheckAddress()
{
    hasWildcard = hostConverted = addressParsed = 0;
    if (address.GetLength() >= 1 && address.GetLength() <= kMaxAddressText) {
        if (address.GetLength() > 7 && address.Find(":/") < 0)
            address = CString("http://") + address;
        char buffer[2001] = "";
        lstrcpynA(buffer, address, sizeof(buffer));
        UH parsed;
        if (parsed.CanonicalizeAndParse(buffer, 2000, 0)) {
            addressParsed = 1;
            if (parsed.hostConverted) {
                hostConverted = 1;
                SessionManager scratch;
                if (parsed.SetSmUrl(&scratch, FALSE) == 0)
                    scratch.url.ToString(canonicalAddress, FALSE);
            }
            if (address.Find('*') >= 0)
                hasWildcard = 1;
            SiteLogin stored;
            bool found = siteLogins && siteLogins->FindLogin(LoginSchemeCode(parsed.schemeName), parsed.host,
                                                             parsed.components.nPort, parsed.path, stored, true);
            if (found) {
                if (IsDlgButtonChecked(IDC_BD_USE_LOGIN) != BST_CHECKED) {
                    CheckDlgButton(IDC_BD_USE_LOGIN, BST_CHECKED);
                    EnableLoginControls(true);
                    loginAutoFilled = 1;
                }
                if (loginAutoFilled) {
                    SetDlgItemText(IDC_BD_USER, stored.user);
                    SetDlgItemText(IDC_BD_PASSWORD, stored.password);
                }
            } else if (loginAutoFilled && IsDlgButtonChecked(IDC_BD_USE_LOGIN) == BST_CHECKED) {
                CheckDlgButton(IDC_BD_USE_LOGIN, BST_UNCHECKED);
                EnableLoginControls(false);
                loginAutoFilled = 0;
                SetDlgItemText(IDC_BD_USER, "");
                SetDlgItemText(IDC_BD_PASSWORD, "");
            }
        }
    }
    if (!initializing)
        UpdatePreview();
}

void CBatchDownloadDlg::ReadValues()
{
    wildcardSize = (int)ReadBatchNumber(std::string(BoxText(IDC_BD_SIZE)), 10);
    from = (int)ReadBatchNumber(std::string(BoxText(IDC_BD_FROM)), kBatchMaxNumber);
    to = (int)ReadBatchNumber(std::string(BoxText(IDC_BD_TO)), kBatchMaxNumber);
    CString first = BoxText(IDC_BD_FIRST_LETTER), last = BoxText(IDC_BD_LAST_LETTER);
    firstLetter = first.IsEmpty() ? 0 : first[0];
    lastLetter = last.IsEmpty() ? 0 : last[0];
}

void CBatchDownloadDlg::UpdatePreview()
{
    const int ids[] = {IDC_BD_FIRST, IDC_BD_SECOND, IDC_BD_LAST};
    if (!hasWildcard) {
        for (int id : ids)
            SetDlgItemText(id, "");
        return;
    }
    ReadValues();
    std::vector<std::string> values =
        numberMode ? BatchNumberPreview(from, to, wildcardSize)
                   : BatchLetterPreview((unsigned char)firstLetter, (unsigned char)lastLetter);
    for (int i = 0; i < 3; ++i)
        SetDlgItemText(ids[i], ReplaceAsterisks(std::string(address), values[i]).c_str());
}

BOOL CBatchDownloadDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    try {
        if (m_address.IsFrom(lParam)) {
            if (code == CBN_EDITCHANGE)
                OnEditchangeAddress();
            else if (code == CBN_SELENDOK)
                OnSelchangeAddress();
        } else if (id == IDC_BD_ADDRESS && code == CBN_EDITCHANGE) {
            OnEditchangeAddress();
        } else if (id == IDC_BD_ADDRESS && code == CBN_SELCHANGE) {
            OnSelchangeAddress();
        } else if (code == BN_CLICKED && id == IDC_BD_USE_LOGIN) {
            OnUseAuthorization();
        } else if (code == BN_CLICKED && id == IDC_BD_NUMBERS) {
            OnNumbers();
        } else if (code == BN_CLICKED && id == IDC_BD_LETTERS) {
            OnLetters();
        } else if (code == EN_CHANGE && (id == IDC_BD_FROM || id == IDC_BD_TO)) {
            OnChangeRange();
        } else if (code == EN_CHANGE && id == IDC_BD_SIZE) {
            OnChangeWildcardSize();
        } else if (code == EN_CHANGE && (id == IDC_BD_FIRST_LETTER || id == IDC_BD_LAST_LETTER)) {
            OnChangeLetter(id);
        }
    } catch (...) {
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CBatchDownloadDlg::OnEditchangeAddress()
{
    address = m_address.Text();
    CheckAddress();
}

void CBatchDownloadDlg::OnSelchangeAddress()
{
    address.Empty();
    CString selected;
    if (m_address.SelectedText(selected))
        address = selected;
    CheckAddress();
}

void CBatchDownloadDlg::OnChangeRange()
{
    if (!initializing)
        UpdatePreview();
}

void CBatchDownloadDlg::OnChangeWildcardSize()
{
    if (initializing)
        return;
    wildcardSize = (int)ReadBatchNumber(std::string(BoxText(IDC_BD_SIZE)), 11);
    if (wildcardSize > 10) {
        MessageBeep(0xFFFFFFFF);
        wildcardSize = 10;
        SetDlgItemText(IDC_BD_SIZE, "10");
    }
    UpdatePreview();
}

void CBatchDownloadDlg::OnChangeLetter(int id)
{
    if (initializing)
        return;
    CString text = BoxText(id);
    if (text.GetLength() > 1) {
        MessageBeep(0xFFFFFFFF);
        SetDlgItemText(id, text.Left(1));
    }
    UpdatePreview();
}

void CBatchDownloadDlg::ShowNumberControls(bool numbers)
{
    for (int id : kNumberControls)
        ::ShowWindow(::GetDlgItem(m_hWnd, id), numbers ? SW_SHOW : SW_HIDE);
    for (int id : kLetterControls)
        ::ShowWindow(::GetDlgItem(m_hWnd, id), numbers ? SW_HIDE : SW_SHOW);
}

void CBatchDownloadDlg::OnNumbers()
{
    if (initializing)
        return;
    numberMode = 1;
    ShowNumberControls(true);
    UpdatePreview();
}

void CBatchDownloadDlg::OnLetters()
{
    numberMode = 0;
    ShowNumberControls(false);
    UpdatePreview();
}

void CBatchDownloadDlg::OnUseAuthorization()
{
    EnableLoginControls(IsDlgButtonChecked(IDC_BD_USE_LOGIN) == BST_CHECKED);
}

void CBatchDownloadDlg::OnOK()
{
    CheckAddress();
    ReadValues();
    const char* caption = GetFixedText(20646);
    if (!hasWildcard) {
        OrxMessageBox(m_hWnd, GetFixedText(addressParsed ? 20645 : 20331), caption, MB_OK | MB_ICONWARNING);
        return;
    }
    if (numberMode && BatchSeriesTooLong(from, to)) {
        OrxMessageBox(m_hWnd, GetFixedText(20647), caption, MB_OK | MB_ICONWARNING);
        return;
    }
    history.OnAddUrl(hostConverted ? canonicalAddress : address);
    useLogin = IsDlgButtonChecked(IDC_BD_USE_LOGIN) == BST_CHECKED ? 1 : 0;
    if (useLogin) {
        GetDlgItemText(IDC_BD_PASSWORD, password);
        GetDlgItemText(IDC_BD_USER, login);
    }
    EndDialog(IDOK);
}

BatchJob::BatchJob() : mainWindow(NULL), links(NULL)
{
    nameMap.InitHashTable(17);
}

BatchJob::~BatchJob() {}
