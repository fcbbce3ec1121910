// app/CDownloaderDlgToolbar.cpp
// The main window's toolbar: images, texts, button sizes, image sets and customisation.
#include "app/CDownloaderDlg.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "platform/mfc/CException.h"
#include "resources/OrxApp/CDownloaderDlgRes.h"
#include "resources/OrxApp/MainWindowImagesRes.h"
#include <shlwapi.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct ButtonText {
    UINT command;
    LangTextId text;
};

// In string-pool order.
const ButtonText kButtonTexts[CDownloaderDlg::kToolbarButtons] = {
    {32789, 20376}, {32790, 20377}, {32791, 20378}, {32792, 20379}, {32793, 20380}, {32794, 20446},
    {32795, 20381}, {32798, 20382}, {34030, 20551}, {34031, 20552}, {33010, 20574}, {32788, 20383},
};

const UINT ID_RESUME = 32790, ID_STOP = 32791, ID_STOP_ALL = 32792, ID_REMOVE = 32793;
const UINT ID_START_QUEUE_BUTTON = 34030, ID_STOP_QUEUE_BUTTON = 34031;
const char kToolbarStateValue[] = "ToolbarState_v5.11";
const char kToolbarStateKey[] = "Software\\OrvexData\\";
const char kToolbarPage[] = "https://www.orvex.com/support/toolbar2.html";
const COLORREF kMaskColour = RGB(192, 192, 192);
// A strip holds twelve images; larger strips than this are no toolbar strips.
const int kMaxImageSide = 256;

int TextIndexOf(UINT command)
{
    for (int i = 0; i < CDownloaderDlg::kToolbarButtons; ++i)
        if (kButtonTexts[i].command == command)
            return i;
    return -1;
}

// The width of a labelled button: the toolbar's own 66 pixels, or what the widest caption needs in
// the toolbar's font with the edges the control keeps on either side of a label.
int LabelledButtonWidth(HWND bar)
{
    const int kStandardWidth = 66;
    HDC dc = GetDC(bar);
    if (!dc)
        return kStandardWidth;
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(bar, WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    int widest = 0;
    for (const ButtonText& b : kButtonTexts) {
        const char* text = GetFixedText(b.text);
        SIZE extent = {};
        if (GetTextExtentPoint32A(dc, text, lstrlenA(text), &extent) && extent.cx > widest)
            widest = extent.cx;
    }
    SelectObject(dc, old);
    ReleaseDC(bar, dc);
    // A pixel more on either side, so that no letter touches the button's edge.
    return std::max(kStandardWidth, widest + 2 * GetSystemMetrics(SM_CXEDGE) + 2);
}

// One line of the toolbar's font with the margins the control keeps above and below a label.
int ButtonLabelHeight(HWND bar)
{
    HDC dc = GetDC(bar);
    if (!dc)
        return 0;
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(bar, WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(bar, dc);
    return metrics.tmHeight + 10;
}

BYTE Grey(BYTE r, BYTE g, BYTE b)
{
    double l = 0.299 * r + 0.587 * g + 0.114 * b;
    return static_cast<BYTE>(255.0 * std::sqrt(l / 255.0));
}

bool HasCommonControls6()
{
    HMODULE comctl = GetModuleHandleA("comctl32.dll");
    typedef HRESULT(CALLBACK * DllGetVersionFn)(DLLVERSIONINFO*);
    DllGetVersionFn get = comctl ? reinterpret_cast<DllGetVersionFn>(GetProcAddress(comctl, "DllGetVersion")) : NULL;
    DLLVERSIONINFO info = {sizeof(info)};
    return get && SUCCEEDED(get(&info)) && info.dwMajorVersion > 5;
}

// One strip as an image list of twelve images; null when the bitmap is missing or not a strip.
HIMAGELIST LoadToolbarStrip(const wchar_t* file, UINT resourceId, bool grey, SIZE& imageSize)
{
    HBITMAP bitmap = static_cast<HBITMAP>(
        file ? LoadImageW(NULL, file, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION)
             : LoadImageA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(resourceId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!bitmap)
        return NULL;
    BITMAP info = {};
    GetObjectA(bitmap, sizeof(info), &info);
    const int width = info.bmWidth, height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    if (width <= 0 || height <= 0 || width % 12 || width / 12 > kMaxImageSide || height > kMaxImageSide) {
        DeleteObject(bitmap);
        return NULL;
    }
    const bool alpha = HasCommonControls6() && info.bmBitsPixel == 32;
    const int bits = alpha ? 32 : 24;
    BITMAPINFO header = {};
    header.bmiHeader.biSize = sizeof(header.bmiHeader);
    header.bmiHeader.biWidth = width;
    header.bmiHeader.biHeight = height;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = static_cast<WORD>(bits);
    header.bmiHeader.biCompression = BI_RGB;
    const int stride = ((width * bits / 8) + 3) & ~3;
    void* pixels = NULL;
    HDC screen = GetDC(NULL);
    HBITMAP copy = CreateDIBSection(screen, &header, DIB_RGB_COLORS, &pixels, NULL, 0);
    bool read = copy && GetDIBits(screen, bitmap, 0, height, pixels, &header, DIB_RGB_COLORS) == height;
    ReleaseDC(NULL, screen);
    DeleteObject(bitmap);
    if (!read) {
        if (copy)
            DeleteObject(copy);
        return NULL;
    }
    if (grey) {
        BYTE* row = static_cast<BYTE*>(pixels);
        for (int y = 0; y < height; ++y, row += stride) {
            for (int x = 0; x < width; ++x) {
                BYTE* p = row + x * (bits / 8);
                if (!alpha && RGB(p[2], p[1], p[0]) == kMaskColour)
                    continue;
                p[0] = p[1] = p[2] = Grey(p[2], p[1], p[0]);
            }
        }
    }
    imageSize.cx = width / 12;
    imageSize.cy = height;
    HIMAGELIST list = ImageList_Create(imageSize.cx, imageSize.cy, (alpha ? ILC_COLOR32 : ILC_COLOR24) | ILC_MASK, 12, 1);
    int added = -1;
    if (list)
        added = alpha ? ImageList_Add(list, copy, NULL) : ImageList_AddMasked(list, copy, kMaskColour);
    DeleteObject(copy);
    if (added < 0 || (list && ImageList_GetImageCount(list) != 12)) {
        if (list)
            ImageList_Destroy(list);
        return NULL;
    }
    return list;
}

} // namespace

bool CDownloaderDlg::AttachToolbarImages(UINT normalId, const wchar_t* normalFile, UINT hotId, const wchar_t* hotFile,
                                         BOOL replace)
{
    try {
        SIZE normalSize = {}, disabledSize = {}, hotSize = {};
        HIMAGELIST made[3] = {LoadToolbarStrip(normalFile, normalId, false, normalSize),
                              LoadToolbarStrip(normalFile, normalId, true, disabledSize),
                              LoadToolbarStrip(hotFile, hotId, false, hotSize)};
        // A set whose strips are broken or of different sizes is passed over whole.
        if (!made[0] || !made[1] || !made[2] || hotSize.cx != normalSize.cx || hotSize.cy != normalSize.cy) {
            for (HIMAGELIST l : made)
                if (l)
                    ImageList_Destroy(l);
            return false;
        }
        toolbar.SetImageList(made[0]);
        toolbar.SetDisabledImageList(made[1]);
        toolbar.SetHotImageList(made[2]);
        for (int i = 0; i < 3; ++i) {
            if (toolbarImages[i] && (replace || toolbarImages[i] != made[i]))
                ImageList_Destroy(toolbarImages[i]);
            toolbarImages[i] = made[i];
        }
        toolbarImageSize = normalSize;
        return true;
    } catch (...) {
    }
    errorLog.Write("Unknown error during CDownloaderDlg::AttachToolbarImages()\n", 1);
    return false;
}

void CDownloaderDlg::CreateToolbar()
{
    if (!toolbar.CreateEx(this, TBSTYLE_FLAT | TBSTYLE_TRANSPARENT | CCS_ADJUSTABLE | TBSTYLE_TOOLTIPS | CCS_TOP,
                          WS_VISIBLE, 0xE800))
        return;
    toolbar.SetExtendedStyle(TBSTYLE_EX_DRAWDDARROWS);
    toolbar.LoadToolBar(IDR_MAINFRAME_TOOLBAR);
    AttachToolbarImages(IDB_TOOLBAR_LARGE, NULL, IDB_TOOLBAR_LARGE_HOT, NULL, FALSE);
    SetTxtOnBtn(TRUE);
    toolbar.AutoSize();
    RECT bar;
    GetWindowRect(toolbar.m_hWnd, &bar);
    const int d = bar.bottom - bar.top - 2;
    if (d > 0) {
        // Room for the toolbar: the children move down and the window grows by as much.
        for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            if (child == toolbar.m_hWnd)
                continue;
            RECT r;
            GetWindowRect(child, &r);
            MapWindowPoints(NULL, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
            SetWindowPos(child, NULL, r.left, r.top + d, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        RECT window;
        GetWindowRect(m_hWnd, &window);
        SetWindowPos(m_hWnd, NULL, 0, 0, window.right - window.left, window.bottom - window.top + d,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CDownloaderDlg::FitWindowToToolbar()
{
    const int count = toolbar.m_hWnd ? toolbar.GetButtonCount() : 0;
    RECT last = {}, client;
    if (count <= 0 || !toolbar.GetItemRect(count - 1, &last) || !GetClientRect(m_hWnd, &client))
        return;
    // The toolbar starts at the client's left edge; the list keeps its margin on the right.  No
    // wider than the screen's work area.
    RECT window, work = {};
    GetWindowRect(m_hWnd, &window);
    int d = last.right + 4 - client.right;
    if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0) && window.right - window.left + d > work.right - work.left)
        d = (work.right - work.left) - (window.right - window.left);
    if (d <= 0)
        return;
    SetWindowPos(m_hWnd, NULL, 0, 0, window.right - window.left + d, window.bottom - window.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (HWND listWindow = GetDlgItem(m_hWnd, IDC_DOWNLOAD_LIST)) {
        RECT r;
        GetWindowRect(listWindow, &r);
        MapWindowPoints(NULL, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        SetWindowPos(listWindow, NULL, 0, 0, r.right - r.left + d, r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    toolbar.AutoSize();
}

void CDownloaderDlg::SetTxtOnBtn(BOOL applySizes)
{
    try {
        size_t total = 0;
        for (const ButtonText& b : kButtonTexts)
            total += std::strlen(GetFixedText(b.text)) + 1;
        std::vector<char> block(total + 64, '\0');
        size_t at = 0;
        for (const ButtonText& b : kButtonTexts) {
            const char* text = GetFixedText(b.text);
            std::memcpy(&block[at], text, std::strlen(text));
            at += std::strlen(text) + 1;
        }
        toolbar.AddStrings(block.data());
        int tallest = 0;
        const int count = toolbar.GetButtonCount();
        for (int i = count - 1; i >= 0; --i) {
            TBBUTTON button = {};
            toolbar.GetButton(i, &button);
            if (!(button.fsStyle & BTNS_SEP)) {
                int index = TextIndexOf(static_cast<UINT>(button.idCommand));
                if (index >= 0) {
                    toolbar.SetButtonText(i, GetFixedText(kButtonTexts[index].text));
                    button.iString = index;
                    if (button.idCommand == ID_START_QUEUE_BUTTON || button.idCommand == ID_STOP_QUEUE_BUTTON)
                        button.fsStyle |= BTNS_DROPDOWN;
                }
            }
            if (i < kToolbarButtons)
                savedButtons[i] = button;
            RECT r = {};
            toolbar.GetItemRect(i, &r);
            if (r.bottom - r.top > tallest)
                tallest = r.bottom - r.top;
        }
        // A control that measures its buttons without their text row (Wine's) would cut the
        // captions off: a labelled button has room for the image, one text line and the margins.
        tallest = std::max(tallest, static_cast<int>(toolbarImageSize.cy) + ButtonLabelHeight(toolbar.m_hWnd));
        // Captions wider than the standard button (a language's, or "Tell a Friend" in Wine's
        // font) would be cut short: every labelled button is as wide as the widest needs.
        labelledButtonWidth = LabelledButtonWidth(toolbar.m_hWnd);
        labelledButtonHeight = tallest;
        if (applySizes) {
            SIZE button = {labelledButtonWidth, tallest};
            toolbar.SetSizes(button, toolbarImageSize);
        }
        buttonTextHeight = tallest - toolbarImageSize.cy;
        return;
    } catch (...) {
    }
    errorLog.Write("Unk err in CDwnlDlg::SetTxtOnBtn\n", 0);
}

void CDownloaderDlg::SetBtnTxtVs(BOOL show)
{
    try {
        ToggleQueueButtonArrows();
        for (int i = toolbar.GetButtonCount() - 1; i >= 0; --i) {
            TBBUTTON button = {};
            toolbar.GetButton(i, &button);
            if (button.fsStyle & BTNS_SEP)
                continue;
            if (!show) {
                toolbar.SetButtonText(i, "");
                continue;
            }
            int index = TextIndexOf(static_cast<UINT>(button.idCommand));
            if (index >= 0)
                toolbar.SetButtonText(i, GetFixedText(kButtonTexts[index].text));
        }
        return;
    } catch (...) {
    }
    errorLog.Write("Unk err in CDwnlDlg::SetBtnTxtVs\n", 0);
}

void CDownloaderDlg::GreyUnavailableButtons()
{
    for (TBBUTTON& saved : savedButtons)
        if (!(saved.fsStyle & BTNS_SEP) && !IsCommandAvailable(static_cast<UINT>(saved.idCommand)))
            saved.fsState &= static_cast<BYTE>(~TBSTATE_ENABLED);
    for (int i = toolbar.GetButtonCount() - 1; i >= 0; --i) {
        TBBUTTON button = {};
        toolbar.GetButton(i, &button);
        if (!(button.fsStyle & BTNS_SEP) && !IsCommandAvailable(static_cast<UINT>(button.idCommand)))
            toolbar.EnableButton(button.idCommand, FALSE);
    }
}

void CDownloaderDlg::SetQueueButtonArrows()
{
    for (UINT id : {ID_START_QUEUE_BUTTON, ID_STOP_QUEUE_BUTTON}) {
        TBBUTTONINFOA info = {};
        info.cbSize = sizeof(info);
        info.dwMask = TBIF_STYLE;
        if (toolbar.CommandToIndex(id) < 0 || !toolbar.GetButtonInfo(id, &info))
            continue;
        info.fsStyle |= BTNS_DROPDOWN;
        toolbar.SetButtonInfo(id, &info);
    }
}

void CDownloaderDlg::ToggleQueueButtonArrows()
{
    for (UINT id : {ID_START_QUEUE_BUTTON, ID_STOP_QUEUE_BUTTON}) {
        TBBUTTONINFOA info = {};
        info.cbSize = sizeof(info);
        info.dwMask = TBIF_STYLE;
        if (toolbar.CommandToIndex(id) < 0 || !toolbar.GetButtonInfo(id, &info))
            continue;
        info.fsStyle ^= BTNS_DROPDOWN;
        toolbar.SetButtonInfo(id, &info);
    }
}

void CDownloaderDlg::CheckToolbarSetItem()
{
    const UINT last = ID_TOOLBAR_CLASSIC + static_cast<UINT>(toolbarSets.sets.GetSize());
    const UINT item = ID_TOOLBAR_CLASSIC + static_cast<UINT>(toolbarSets.selected);
    if (toolbarSets.setsMenu)
        CheckMenuRadioItem(toolbarSets.setsMenu, ID_TOOLBAR_CLASSIC, last, item, MF_BYCOMMAND);
    if (toolbarMenu)
        CheckMenuRadioItem(toolbarMenu, ID_TOOLBAR_CLASSIC, last, item, MF_BYCOMMAND);
}

void CDownloaderDlg::SelectToolbarImageSet(int k)
{
    if (k < 0 || k > toolbarSets.sets.GetSize())
        return;
    toolbarSets.selected = k;
    CheckToolbarSetItem();
    if (toolbarSets.largeButtons)
        OnLargeButtons();
    else
        OnSmallButtons();
}

void CDownloaderDlg::OnSmallButtons()
{
    ApplyButtonSize(false);
}

void CDownloaderDlg::OnLargeButtons()
{
    ApplyButtonSize(true);
}

void CDownloaderDlg::ApplyButtonSize(bool large)
{
    try {
        if (!toolbar.m_hWnd)
            return;
        RECT before;
        GetWindowRect(toolbar.m_hWnd, &before);
        bool attached = false;
        const int k = toolbarSets.selected;
        if (k > 0 && k <= toolbarSets.sets.GetSize()) {
            const ToolbarImageSet& set = toolbarSets.sets[k - 1];
            attached = large ? AttachToolbarImages(0, set.large.GetText(), 0, set.largeHot.GetText(), TRUE)
                             : AttachToolbarImages(0, set.small.GetText(), 0, set.smallHot.GetText(), TRUE);
        }
        if (!attached)
            attached = large ? AttachToolbarImages(IDB_TOOLBAR_LARGE, NULL, IDB_TOOLBAR_LARGE_HOT, NULL, TRUE)
                             : AttachToolbarImages(IDB_TOOLBAR_SMALL, NULL, IDB_TOOLBAR_SMALL_HOT, NULL, TRUE);
        SetBtnTxtVs(large ? TRUE : FALSE);
        SIZE button = large ? SIZE{labelledButtonWidth, toolbarImageSize.cy + buttonTextHeight}
                            : SIZE{toolbarImageSize.cx + 8, toolbarImageSize.cy + 7};
        toolbar.SetSizes(button, toolbarImageSize);
        toolbar.AutoSize();
        RECT after;
        GetWindowRect(toolbar.m_hWnd, &after);
        const int d = (after.bottom - after.top) - (before.bottom - before.top);
        if (d)
            ShiftControlsBelowToolbar(d);
        SetQueueButtonArrows();
        InvalidateRect(toolbar.m_hWnd, NULL, TRUE);
        InvalidateRect(m_hWnd, NULL, TRUE);
        toolbarSets.largeButtons = large ? 1 : 0;
        const UINT item = large ? ID_LARGE_BUTTONS : ID_SMALL_BUTTONS;
        if (mainMenu)
            CheckMenuRadioItem(mainMenu, ID_SMALL_BUTTONS, ID_LARGE_BUTTONS, item, MF_BYCOMMAND);
        if (toolbarMenu)
            CheckMenuRadioItem(toolbarMenu, ID_SMALL_BUTTONS, ID_LARGE_BUTTONS, item, MF_BYCOMMAND);
        toolbarSets.Save();
    } catch (...) {
    }
}

void CDownloaderDlg::ShiftControlsBelowToolbar(int d)
{
    const int moveWhole[3] = {1281, 1278, 1279};
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (child == toolbar.m_hWnd)
            continue;
        RECT r;
        GetWindowRect(child, &r);
        MapWindowPoints(NULL, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        const int id = ::GetDlgCtrlID(child);
        bool whole = false;
        for (int w : moveWhole)
            whole = whole || id == w;
        if (whole)
            SetWindowPos(child, NULL, r.left, r.top + d, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        else
            SetWindowPos(child, NULL, r.left, r.top + d, r.right - r.left, r.bottom - r.top - d,
                         SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CDownloaderDlg::OnLookForNewToolbars()
{
    OpenUrlInBrowser(m_hWnd, kToolbarPage);
}

void CDownloaderDlg::OnCustomizeToolbar()
{
    toolbar.Customize();
}

void CDownloaderDlg::SaveToolbarState()
{
    toolbar.SaveState(HKEY_CURRENT_USER, kToolbarStateKey, kToolbarStateValue);
}

// The toolbar's tips: the language file's tip for the command, else the program's string of that id.
bool CDownloaderDlg::OnTTNNeedText(NMHDR* header, LRESULT* pResult)
{
    try {
        NMTTDISPINFOA* info = reinterpret_cast<NMTTDISPINFOA*>(header);
        UINT id = static_cast<UINT>(header->idFrom);
        if (info->uFlags & TTF_IDISHWND)
            id = static_cast<UINT>(::GetDlgCtrlID(reinterpret_cast<HWND>(header->idFrom)));
        if (!id)
            return false;
        const char* text = g_languageManager.languageFileInUse ? g_languageManager.GetTooltipText(static_cast<int>(id))
                                                                : nullptr;
        if (text && *text) {
            lstrcpynA(m_tipText, text, sizeof(m_tipText));
        } else if (!LoadStringA(GetModuleHandleA(NULL), id, m_tipText, sizeof(m_tipText))) {
            return false;
        }
        if (header->code == TTN_NEEDTEXTW) {
            MultiByteToWideChar(CP_ACP, 0, m_tipText, -1, m_tipTextW, sizeof(m_tipTextW) / sizeof(wchar_t));
            reinterpret_cast<NMTTDISPINFOW*>(header)->lpszText = m_tipTextW;
        } else {
            info->lpszText = m_tipText;
        }
        info->hinst = NULL;
        *pResult = 0;
        return true;
    } catch (...) {
    }
    errorLog.Write("Unknown error during CDownloaderDlg::OnTTNNeedText()\n", 1);
    return false;
}

bool CDownloaderDlg::OnNotifyMainWindowParts(WPARAM, LPARAM lParam, LRESULT* pResult)
{
    NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header)
        return false;
    if (header->code == TTN_NEEDTEXTA || header->code == TTN_NEEDTEXTW)
        return OnTTNNeedText(header, pResult);
    if (header->idFrom == 1002 && header->code == LVN_COLUMNCLICK) {
        OnColumnClick(reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem);
        *pResult = 0;
        return true;
    }
    if (header->idFrom == 1002 && header->code == LVN_BEGINDRAG) {
        list.OnBegindrag();
        *pResult = 0;
        return true;
    }
    if (!toolbar.m_hWnd || header->hwndFrom != toolbar.m_hWnd)
        return false;
    switch (header->code) {
    case TBN_DROPDOWN: {
        const NMTOOLBARA* bar = reinterpret_cast<const NMTOOLBARA*>(lParam);
        if (bar->iItem == static_cast<int>(ID_START_QUEUE_BUTTON))
            DropDownStartQueueMenu();
        else if (bar->iItem == static_cast<int>(ID_STOP_QUEUE_BUTTON))
            DropDownStopQueueMenu();
        return false;
    }
    case TBN_TOOLBARCHANGE:
        if (!initializing)
            SaveToolbarState();
        *pResult = 0;
        return true;
    case TBN_RESET:
        for (int i = toolbar.GetButtonCount() - 1; i >= 0; --i)
            toolbar.DeleteButton(i);
        toolbar.AddButtons(kToolbarButtons, savedButtons);
        GreyUnavailableButtons();
        if (!toolbarSets.largeButtons) {
            SetBtnTxtVs(FALSE);
            SetQueueButtonArrows();
        }
        *pResult = 0;
        return true;
    case TBN_ENDADJUST:
    case TBN_ENDDRAG:
        if (!initializing) {
            SaveToolbarState();
            RefreshCommandStates();
        }
        *pResult = 0;
        return true;
    case TBN_GETBUTTONINFOA:
    case TBN_GETBUTTONINFOW: {
        NMTOOLBARA* bar = reinterpret_cast<NMTOOLBARA*>(lParam);
        if (bar->iItem < 0 || bar->iItem >= kToolbarButtons) {
            *pResult = 0;
            return false;
        }
        bar->tbButton = savedButtons[bar->iItem];
        const TBBUTTON& b = savedButtons[bar->iItem];
        int index = TextIndexOf(static_cast<UINT>(b.idCommand));
        if (!(b.fsStyle & BTNS_SEP) && toolbarSets.largeButtons && index >= 0 && bar->pszText && bar->cchText > 0) {
            const char* text = GetFixedText(kButtonTexts[index].text);
            if (header->code == TBN_GETBUTTONINFOW)
                MultiByteToWideChar(CP_ACP, 0, text, -1, reinterpret_cast<LPWSTR>(bar->pszText), bar->cchText);
            else
                lstrcpynA(bar->pszText, text, bar->cchText);
        }
        *pResult = 1;
        return true;
    }
    case TBN_QUERYDELETE:
    case TBN_QUERYINSERT:
        *pResult = 1;
        return true;
    case TBN_INITCUSTOMIZE:
        *pResult = TBNRF_HIDEHELP;
        return true;
    case NM_RCLICK: {
        POINT at;
        GetCursorPos(&at);
        if (toolbarMenu)
            TrackTrayPopupMenu(m_hWnd, at.x, at.y, toolbarMenu);
        *pResult = 0;
        return true;
    }
    }
    return false;
}
