// options/CAllControlsSheet.cpp
#include "options/CAllControlsSheet.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "options/COptGeneral.h"
#include "options/HelpViewer.h"
#include "platform/OrxMessageBox.h"
#include "scheduler/CRebootDlg.h"
#include "resources/OrxApp/COptGeneralRes.h"
#include <algorithm>
#include <ctime>

namespace {

const UINT kProgramIcon = 128;
const UINT kHelpCommand = 57670;
const UINT kHelpCommandToo = 1371;
const DWORD kOptionsHelpContext = 9;
const UINT kWaitOpen = 5174;
const UINT kWaitClose = 5175;
const LPARAM kConfigurationWait = 8;
const UINT kOpenOptions = 5230;

} // namespace

void StampConfigTime()
{
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData\\ConfigTime", 0, NULL, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, NULL, &key, NULL) != ERROR_SUCCESS)
        return;
    DWORD now = static_cast<DWORD>(time(NULL));
    RegSetValueExA(key, NULL, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&now), sizeof(now));
    RegCloseKey(key);
}

CAllControlsSheet::CAllControlsSheet(const char* caption, const OptionsSheetContext& context, bool singlePage,
                                     int pageNumber, const OptionsPageEntry* table, size_t tableSize)
    : m_context(context), m_singlePage(singlePage)
{
    OSVERSIONINFOA version = {sizeof(version)};
    m_runningOnNt = ::GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
    SetTitle(caption);
    SetIcon(::LoadIconA(::GetModuleHandleA(NULL), MAKEINTRESOURCEA(kProgramIcon)));
    if (m_singlePage) {
        // The first-run prompts lend the Dial Up page its manager, and nothing else.
        OptionsSheetContext only = {};
        only.dialUp = pageNumber == kDialUpPage ? context.dialUp : nullptr;
        m_context = only;
    }
    for (size_t i = 0; i < tableSize; ++i) {
        const OptionsPageEntry& entry = table[i];
        if (m_singlePage && (pageNumber == 0 || entry.singlePageNumber != pageNumber))
            continue;
        COptionsPage* page = entry.make ? entry.make(m_context) : nullptr;
        if (!page)
            continue;
        m_added.push_back(Added{std::unique_ptr<COptionsPage>(page), entry.applyStep});
        if (g_languageManager.languageFileInUse && entry.titleText)
            page->SetCaption(GetFixedText(entry.titleText));
        if (COptGeneralBase* general = dynamic_cast<COptGeneralBase*>(page)) {
            m_general = general;
            m_advancedGeneral = dynamic_cast<COptGeneral*>(page) != nullptr;
        }
        page->Lend(m_context);
        page->LeaveApplyToSheet();
        AddPage(page);
    }
}

CAllControlsSheet::~CAllControlsSheet() = default;

COptionsPage* CAllControlsSheet::Page(int index) const
{
    return index >= 0 && index < static_cast<int>(m_added.size()) ? m_added[static_cast<size_t>(index)].page.get()
                                                                    : nullptr;
}

void CAllControlsSheet::OnInitDialog()
{
    PutOkInCancelsPlace();
}

// There is nothing to cancel: what a page writes at once stays written, so OK stands where Cancel
// was and the caption's close button leaves the rest unwritten.
void CAllControlsSheet::PutOkInCancelsPlace()
{
    HWND cancel = ::GetDlgItem(m_hWnd, IDCANCEL);
    HWND ok = ::GetDlgItem(m_hWnd, IDOK);
    if (!cancel)
        return;
    RECT place = {};
    ::GetWindowRect(cancel, &place);
    ::MapWindowPoints(NULL, m_hWnd, reinterpret_cast<POINT*>(&place), 2);
    ::DestroyWindow(cancel);
    if (ok)
        ::SetWindowPos(ok, NULL, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool CAllControlsSheet::ApplyAll()
{
    std::vector<size_t> order(m_added.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [this](size_t a, size_t b) { return m_added[a].applyStep < m_added[b].applyStep; });
    bool stamped = m_singlePage;
    for (size_t index : order) {
        if (!stamped && m_added[index].applyStep > kConfigTimeStep) {
            StampConfigTime();
            stamped = true;
        }
        COptionsPage* page = m_added[index].page.get();
        if (!page->GetSafeHwnd())
            continue;  // never opened: its values stay as they are
        if (!page->Apply()) {
            // Selecting the page already shown would ask it again to let go, and the Proxy page
            // would tell its message a second time.
            if (reinterpret_cast<HWND>(::SendMessageA(m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0)) != page->GetSafeHwnd())
                SetActivePage(static_cast<int>(index));
            return false;
        }
    }
    if (!stamped)
        StampConfigTime();
    return true;
}

BOOL CAllControlsSheet::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) > 1)
        return FALSE;
    switch (LOWORD(wParam)) {
    case ID_SWITCH_ADV_INTEGRATION:
        // Only the General page's own box asks: a command from elsewhere switches nothing.
        if (m_general && m_general->IsAskingSheet() && (lParam == 0 || lParam == 1)) {
            try {
                SwitchAdvancedIntegration(static_cast<int>(lParam));
            } catch (...) {
            }
        }
        return TRUE;
    case IDOK:
        // A refused apply keeps the sheet; otherwise the system sheet closes it.
        return ApplyAll() ? FALSE : TRUE;
    case kHelpCommand:
    case kHelpCommandToo:
        HelpViewer(m_hWnd).ShowTopic(kOptionsHelpContext, "Options.htm");
        return TRUE;
    }
    return FALSE;
}

void CAllControlsSheet::TellWaitWindow(UINT command, bool post)
{
    HWND main = m_context.mainWindow;
    if (!main || !::IsWindow(main))
        return;
    if (post)
        ::PostMessageA(main, WM_COMMAND, command, 0);
    else
        ::SendMessageA(main, WM_COMMAND, command, kConfigurationWait);
}

// The General page's box shows the integration as it is: checked on the advanced page while it
// stays on, unchecked on the basic page.
void CAllControlsSheet::PutAdvancedBoxBack()
{
    if (m_general && m_general->GetSafeHwnd())
        ::CheckDlgButton(m_general->GetSafeHwnd(), IDC_OGN_ADVANCED, m_advancedGeneral ? BST_CHECKED : BST_UNCHECKED);
}

void CAllControlsSheet::SwitchAdvancedIntegration(int on)
{
    if (m_runningOnNt) {
        TellWaitWindow(kWaitOpen, false);
    } else if (OrxMessageBox(m_hWnd, GetFixedText(20547), "Orvex",
                             MB_YESNO | MB_TOPMOST | MB_SETFOREGROUND) != IDYES) {
        PutAdvancedBoxBack();
        return;
    }
    // A reboot the switch needs hides this sheet with the main window during its countdown.
    CRebootDlg::SetOptionsWindow(m_hWnd);
    const int done = m_context.switchAdvancedIntegration ? m_context.switchAdvancedIntegration(on) : 0;
    CRebootDlg::SetOptionsWindow(NULL);
    if (!m_runningOnNt) {
        if (!done)
            PutAdvancedBoxBack();
        return;
    }
    if (on && (!done || !m_context.driverLoads || !m_context.driverLoads())) {
        TellWaitWindow(kWaitClose, true);
        PutAdvancedBoxBack();
        OrxMessageBox(m_hWnd, GetFixedText(20929), "Orvex", MB_OK | MB_ICONINFORMATION | MB_TOPMOST | MB_SETFOREGROUND);
        return;
    }
    TellWaitWindow(kWaitClose, true);
    if (!done) {
        // Still advanced: the page stays as it is.
        PutAdvancedBoxBack();
        return;
    }
    // The other General page comes with the sheet opened again; a refused check keeps this one
    // open at its page instead.
    if (!ApplyAll())
        return;
    ::SendMessageA(m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    if (m_context.mainWindow && ::IsWindow(m_context.mainWindow))
        ::PostMessageA(m_context.mainWindow, WM_COMMAND, kOpenOptions, 0);
}
