// grabber/ui/GrStDlg.cpp
#include "grabber/ui/GrStDlg.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "grabber/engine/Gr.h"
#include "grabber/ui/GrDialogLook.h"
#include "grabber/ui/GrbFsDlg.h"
#include <cstdio>
#include <vector>

namespace {

void LogUnknown(const char* handler)
{
    const CString line = CString("Unkerr GrStDlg:") + handler + "\n";
    GlobalErrorLog().Write(line, 1);
}

bool IsAllMask(const CString& mask)
{
    return mask == "*.*" || mask == "*";
}

// The selected entry's text of a drop-down list; empty without a selection.
CString SelectedText(HWND page, int id)
{
    CString text;
    HWND list = GetDlgItem(page, id);
    const LRESULT index = SendMessageA(list, CB_GETCURSEL, 0, 0);
    const LRESULT length = index == CB_ERR ? CB_ERR : SendMessageA(list, CB_GETLBTEXTLEN, index, 0);
    if (length == CB_ERR || length <= 0)
        return text;
    SendMessageA(list, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.GetBuffer(static_cast<int>(length) + 1)));
    text.ReleaseBuffer();
    return text;
}

// The unit lists' entries and their item values.
const struct {
    int textId;
    long unit;
} kUnits[] = {{20579, 0}, {20578, 1}, {20577, 2}, {20576, 3}};

void FillUnits(HWND list)
{
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    for (const auto& u : kUnits) {
        const LRESULT at = SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(GetFixedText(u.textId)));
        if (at >= 0)
            SendMessageA(list, CB_SETITEMDATA, at, u.unit);
    }
}

// The selected unit's item value, or the old one when none is selected.
long SelectedUnit(HWND page, int id, long old)
{
    HWND list = GetDlgItem(page, id);
    const LRESULT index = SendMessageA(list, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR)
        return old;
    const LRESULT value = SendMessageA(list, CB_GETITEMDATA, index, 0);
    return value == CB_ERR ? old : static_cast<long>(value);
}

void ShowSize(HWND page, BYTE use, long amount, long unit, int checkId, int amountId, int unitId)
{
    CheckBox(page, checkId, use != 0);
    if (use) {
        char text[16];
        snprintf(text, sizeof text, "%ld", amount);
        SetDlgItemTextA(page, amountId, text);
        SendDlgItemMessageA(page, unitId, CB_SETCURSEL, unit >= 0 && unit < 4 ? unit : -1, 0);
    }
}

} // namespace

GrStDlg::GrStDlg(Gr* engine, CWnd* parent)
    : CDialog(IDD, parent), settings(engine ? &engine->settings : nullptr), engine(engine)
{
}

CString GrStDlg::EntryText(const GrFilter& filter, bool include)
{
    if (!include && filter.mask.IsEmpty())
        return filter.description;
    CString text;
    text.Format("%s  ( %s )", static_cast<const char*>(filter.description), static_cast<const char*>(filter.mask));
    return text;
}

BOOL GrStDlg::OnInitDialog()
{
    LocalizeGrabberDialog(this, IDD, m_font);
    m_advanced.Init(m_hWnd, IDC_GRST_ADVANCED);
    FillList(true);
    FillList(false);
    if (settings)
        EnableExcludeGroup(!settings->includeInForce);
    FillUnits(GetDlgItem(m_hWnd, IDC_GRST_MIN_UNIT));
    FillUnits(GetDlgItem(m_hWnd, IDC_GRST_MAX_UNIT));
    SetDlgItemText(IDC_GRST_MIN_AMOUNT, "1");
    SendDlgItemMessageA(m_hWnd, IDC_GRST_MIN_UNIT, CB_SETCURSEL, 1, 0);
    SetDlgItemText(IDC_GRST_MAX_AMOUNT, "10");
    SendDlgItemMessageA(m_hWnd, IDC_GRST_MAX_UNIT, CB_SETCURSEL, 2, 0);
    CheckBox(m_hWnd, IDC_GRST_HIDE_MIRRORS, settings && settings->dntAddMrrs);
    EnableSizeAndPaths();
    return TRUE;
}

void GrStDlg::FillList(bool include)
{
    HWND list = GetDlgItem(m_hWnd, include ? IDC_GRST_INCLUDE : IDC_GRST_EXCLUDE);
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    if (!settings)
        return;
    const std::vector<GrFilter>& filters = include ? settings->includeFilters : settings->excludeFilters;
    const long current = include ? settings->includeFilter : settings->excludeFilter;
    for (const GrFilter& filter : filters) {
        const LRESULT at = SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<const char*>(EntryText(filter, include))));
        if (at < 0)
            continue;
        SendMessageA(list, CB_SETITEMDATA, at, filter.id);
        if (filter.id == current)
            SendMessageA(list, CB_SETCURSEL, at, 0);
    }
}

BOOL GrStDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == IDOK || id == IDCANCEL)
        return TRUE;
    const bool chosen = code == CBN_SELCHANGE || code == CBN_SELENDOK;
    const bool clicked = code == BN_CLICKED;
    const char* handler = id == IDC_GRST_INCLUDE ? "OnSOSFC" : id == IDC_GRST_EXCLUDE ? "OnSOCEF"
                          : id == IDC_GRST_ADD_INCLUDE ? "OnCSFBtn" : id == IDC_GRST_ADD_EXCLUDE ? "OnAEFbtn"
                          : "OnAdvBtn";
    try {
        switch (id) {
        case IDC_GRST_INCLUDE:
            if (chosen)
                IncludeChosen();
            return TRUE;
        case IDC_GRST_EXCLUDE:
            if (chosen)
                ExcludeChosen();
            return TRUE;
        case IDC_GRST_ADD_INCLUDE:
        case IDC_GRST_ADD_EXCLUDE:
            if (clicked)
                AddFilter(id == IDC_GRST_ADD_INCLUDE);
            return TRUE;
        case IDC_GRST_ADVANCED:
            if (clicked)
                m_advanced.Toggle();
            return TRUE;
        case IDC_GRST_USE_MIN:
        case IDC_GRST_USE_MAX:
        case IDC_GRST_USE_INCLUDE:
        case IDC_GRST_USE_EXCLUDE:
            if (clicked)
                EnableSizeAndPaths();
            return TRUE;
        }
    } catch (...) {
        LogUnknown(handler);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void GrStDlg::ToggleAdvanced()
{
    try {
        m_advanced.Toggle();
    } catch (...) {
        LogUnknown("OnAdvBtn");
    }
}

void GrStDlg::TakeChoice(bool include, const GrFilter& filter)
{
    if (include) {
        settings->includeDescription = filter.description;
        settings->includeMask = filter.mask;
        settings->includeFilter = filter.id;
        settings->includeInForce = !IsAllMask(filter.mask);
    } else {
        settings->excludeDescription = filter.description;
        settings->excludeMask = filter.mask;
        settings->excludeFilter = filter.id;
    }
    UpdateExcludeActive();
}

void GrStDlg::UpdateExcludeActive()
{
    settings->UpdateExcludeInForce();
}

void GrStDlg::IncludeChosen()
{
    if (!settings)
        return;
    const CString text = SelectedText(m_hWnd, IDC_GRST_INCLUDE);
    for (const GrFilter& filter : settings->includeFilters)
        if (EntryText(filter, true) == text) {
            TakeChoice(true, filter);
            break;
        }
    EnableExcludeGroup(!settings->includeInForce);
}

void GrStDlg::ExcludeChosen()
{
    if (!settings)
        return;
    const CString text = SelectedText(m_hWnd, IDC_GRST_EXCLUDE);
    for (const GrFilter& filter : settings->excludeFilters)
        if (EntryText(filter, false) == text) {
            TakeChoice(false, filter);
            return;
        }
}

bool GrStDlg::SelectById(int listId, long id)
{
    HWND list = GetDlgItem(m_hWnd, listId);
    const LRESULT count = SendMessageA(list, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
        if (SendMessageA(list, CB_GETITEMDATA, i, 0) == id) {
            SendMessageA(list, CB_SETCURSEL, i, 0);
            return true;
        }
    return false;
}

void GrStDlg::EnableExcludeGroup(bool enable)
{
    Enable(m_hWnd, IDC_GRST_EXCLUDE, enable);
    Enable(m_hWnd, IDC_GRST_ADD_EXCLUDE, enable);
}

void GrStDlg::AddFilter(bool include)
{
    if (!settings)
        return;
    std::vector<GrFilter>& filters = include ? settings->includeFilters : settings->excludeFilters;
    GrbFsDlg dialog(this);
    dialog.caption = GetFixedText(include ? 20670 : 20669);
    dialog.filters = &filters;
    dialog.DoModal();
    const CString current = include ? settings->includeDescription : settings->excludeDescription;
    const int kept = GrbFsDlg::FindByName(filters, current);
    if (kept >= 0) {
        TakeChoice(include, filters[kept]);
    } else if (include) {
        GrFilter all = {"*.*", GetFixedText(20554), kAllFilesFilterId, false};
        TakeChoice(true, all);
    } else {
        GrFilter none = {"", GetFixedText(20561), kNoExcludeFilterId, false};
        TakeChoice(false, none);
    }
    FillList(include);
    if (include)
        EnableExcludeGroup(!settings->includeInForce);
    settings->SaveFilters(include);
}

void GrStDlg::EnableSizeAndPaths()
{
    const bool min = Checked(m_hWnd, IDC_GRST_USE_MIN), max = Checked(m_hWnd, IDC_GRST_USE_MAX);
    Enable(m_hWnd, IDC_GRST_MIN_UNIT, min);
    Enable(m_hWnd, IDC_GRST_MIN_AMOUNT, min);
    Enable(m_hWnd, IDC_GRST_MAX_UNIT, max);
    Enable(m_hWnd, IDC_GRST_MAX_AMOUNT, max);
    Enable(m_hWnd, IDC_GRST_PATHS_INCLUDE, Checked(m_hWnd, IDC_GRST_USE_INCLUDE));
    Enable(m_hWnd, IDC_GRST_PATHS_EXCLUDE, Checked(m_hWnd, IDC_GRST_USE_EXCLUDE));
}

void GrStDlg::AMTS()
{
    if (!settings || !m_hWnd)
        return;
    try {
        GrabberSettings& s = *settings;
        s.dwnlAO = Checked(m_hWnd, IDC_GRST_AT_ONCE);
        s.goTSF = Checked(m_hWnd, IDC_GRST_THIS_SITE);
        s.dntAddMrrs = Checked(m_hWnd, IDC_GRST_HIDE_MIRRORS);
        s.useIncFP = Checked(m_hWnd, IDC_GRST_USE_INCLUDE);
        s.incFP.Parse(EditText(m_hWnd, IDC_GRST_PATHS_INCLUDE));
        s.useExcFP = Checked(m_hWnd, IDC_GRST_USE_EXCLUDE);
        s.excFP.Parse(EditText(m_hWnd, IDC_GRST_PATHS_EXCLUDE));
        s.useMinSz = Checked(m_hWnd, IDC_GRST_USE_MIN);
        s.useMaxSz = Checked(m_hWnd, IDC_GRST_USE_MAX);
        s.minSzA = PageNumber(m_hWnd, IDC_GRST_MIN_AMOUNT);
        s.maxSzA = PageNumber(m_hWnd, IDC_GRST_MAX_AMOUNT);
        s.minSzU = SelectedUnit(m_hWnd, IDC_GRST_MIN_UNIT, s.minSzU);
        s.maxSzU = SelectedUnit(m_hWnd, IDC_GRST_MAX_UNIT, s.maxSzU);
        // Only a size option that is on gets its limit anew.
        const __int64 oldMin = s.minSize, oldMax = s.maxSize;
        s.UpdateSizeLimits();
        if (!s.useMinSz)
            s.minSize = oldMin;
        if (!s.useMaxSz)
            s.maxSize = oldMax;
    } catch (...) {
        LogUnknown("AMTS");
    }
}

void GrStDlg::ASTM()
{
    if (!settings || !m_hWnd)
        return;
    try {
        const GrabberSettings& s = *settings;
        CheckBox(m_hWnd, IDC_GRST_AT_ONCE, s.dwnlAO);
        CheckBox(m_hWnd, IDC_GRST_THIS_SITE, s.goTSF);
        CheckBox(m_hWnd, IDC_GRST_HIDE_MIRRORS, s.dntAddMrrs);
        CheckBox(m_hWnd, IDC_GRST_USE_INCLUDE, s.useIncFP);
        CheckBox(m_hWnd, IDC_GRST_USE_EXCLUDE, s.useExcFP);
        SetDlgItemText(IDC_GRST_PATHS_INCLUDE, s.incFP.sourceText);
        SetDlgItemText(IDC_GRST_PATHS_EXCLUDE, s.excFP.sourceText);
        ShowSize(m_hWnd, s.useMinSz, s.minSzA, s.minSzU, IDC_GRST_USE_MIN, IDC_GRST_MIN_AMOUNT, IDC_GRST_MIN_UNIT);
        ShowSize(m_hWnd, s.useMaxSz, s.maxSzA, s.maxSzU, IDC_GRST_USE_MAX, IDC_GRST_MAX_AMOUNT, IDC_GRST_MAX_UNIT);
        EnableSizeAndPaths();
        SelectById(IDC_GRST_INCLUDE, s.includeFilter);
        SelectById(IDC_GRST_EXCLUDE, s.excludeFilter);
        EnableExcludeGroup(!s.includeInForce);
    } catch (...) {
        LogUnknown("ASTM");
    }
}

void GrStDlg::ResetToDefaults()
{
    if (!settings || !m_hWnd)
        return;
    SendDlgItemMessageA(m_hWnd, IDC_GRST_INCLUDE, CB_SETCURSEL, 0, 0);
    SendDlgItemMessageA(m_hWnd, IDC_GRST_EXCLUDE, CB_SETCURSEL, 0, 0);
    EnableExcludeGroup(true);
    IncludeChosen();
    ExcludeChosen();
    CheckBox(m_hWnd, IDC_GRST_THIS_SITE, false);
    CheckBox(m_hWnd, IDC_GRST_AT_ONCE, false);
    CheckBox(m_hWnd, IDC_GRST_HIDE_MIRRORS, true);
}
