// dialogs/CaptionButton.cpp
#include "dialogs/CaptionButton.h"
#include "platform/SystemLibrary.h"
#include <commctrl.h>

namespace {

typedef HANDLE(WINAPI* OpenThemeDataFn)(HWND, LPCWSTR);
typedef HRESULT(WINAPI* CloseThemeDataFn)(HANDLE);
typedef HRESULT(WINAPI* DrawThemeBackgroundFn)(HANDLE, HDC, int, int, const RECT*, const RECT*);
typedef HRESULT(WINAPI* DwmSetWindowAttributeFn)(HWND, DWORD, LPCVOID, DWORD);

// Looked up in each button's own reference to the library: a button never calls into a library
// that another button has released.
struct ThemeFunctions {
    OpenThemeDataFn open;
    CloseThemeDataFn close;
    DrawThemeBackgroundFn draw;
};

ThemeFunctions Lookup(HMODULE theme)
{
    ThemeFunctions f = {};
    if (!theme)
        return f;
    f.open = reinterpret_cast<OpenThemeDataFn>(GetProcAddress(theme, "OpenThemeData"));
    f.close = reinterpret_cast<CloseThemeDataFn>(GetProcAddress(theme, "CloseThemeData"));
    f.draw = reinterpret_cast<DrawThemeBackgroundFn>(GetProcAddress(theme, "DrawThemeBackground"));
    return f;
}

const int kPartMinButton = 15;
enum { kStateNormal = 1, kStateHot = 2, kStatePushed = 3, kStateDisabled = 5 };

void DisableDwmCaptionRendering(HWND window)
{
    HMODULE dwm = LoadSystemLibrary("dwmapi.dll");
    if (!dwm)
        return;
    DwmSetWindowAttributeFn set = reinterpret_cast<DwmSetWindowAttributeFn>(GetProcAddress(dwm, "DwmSetWindowAttribute"));
    if (set) {
        DWORD disabled = 1;
        set(window, 2, &disabled, sizeof(disabled));  // DWMWA_NCRENDERING_POLICY: DWMNCRP_DISABLED
    }
    FreeLibrary(dwm);
}

} // namespace

CaptionMetrics CaptionMetrics::FromSystem()
{
    CaptionMetrics m;
    m.cxFrame = GetSystemMetrics(SM_CXFRAME);
    m.cyFrame = GetSystemMetrics(SM_CYFRAME);
    m.cxDlgFrame = GetSystemMetrics(SM_CXDLGFRAME);
    m.cyDlgFrame = GetSystemMetrics(SM_CYDLGFRAME);
    m.cxSize = GetSystemMetrics(SM_CXSIZE);
    m.cySize = GetSystemMetrics(SM_CYSIZE);
    m.cyCaption = GetSystemMetrics(SM_CYCAPTION);
    m.cxBorder = GetSystemMetrics(SM_CXBORDER);
    m.cyBorder = GetSystemMetrics(SM_CYBORDER);
    m.cxSmIcon = GetSystemMetrics(SM_CXSMICON);
    return m;
}

void LayoutCaptionButton(const CaptionMetrics& m, int width, bool thickFrame, RECT& button, RECT& text, RECT& hit)
{
    int fx = thickFrame ? m.cxFrame : m.cxDlgFrame;
    int fy = thickFrame ? m.cyFrame : m.cyDlgFrame;
    int captionRight = width - fx;
    int captionBottom = fy + m.cyCaption - m.cyBorder;
    button.left = captionRight - 4 * m.cxSize + 8;
    button.right = captionRight - 3 * m.cxSize + 4;
    button.top = fy + 2;
    button.bottom = captionBottom - 2;
    text.left = fx + m.cxSmIcon + 4;
    text.right = button.left - 4;
    text.top = fy;
    text.bottom = fy + m.cyCaption;
    hit = button;
    OffsetRect(&hit, -2 * m.cxBorder - 2, -m.cyCaption - 2 * m.cyBorder);
}

CaptionButton::CaptionButton(HWND window, HWND tooltip, const char* tipText, UINT toolId, UINT iconId)
    : hot(0), activeLook(1), m_icon(NULL), m_theme(NULL), m_button(), m_text(), m_hit(), m_toolId(toolId),
      m_lastPressed(-1), m_lastThemeState(0), m_tooltip(tooltip)
{
    Layout(window);
    if (m_tooltip) {
        TOOLINFOA tool = {};
        tool.cbSize = sizeof(tool);
        tool.hwnd = window;
        tool.uId = toolId;
        tool.rect = m_hit;
        tool.lpszText = const_cast<char*>(tipText ? tipText : "");
        SendMessageA(m_tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    }
    m_iconWidth = GetSystemMetrics(SM_CXSIZE) - 5;
    m_iconHeight = GetSystemMetrics(SM_CYSIZE) - 5;
    if (m_iconWidth > 8)
        m_iconWidth = 8;
    if (m_iconHeight > 8)
        m_iconHeight = 8;
    m_icon = static_cast<HICON>(LoadImageA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(iconId), IMAGE_ICON, m_iconWidth,
                                           m_iconHeight, LR_DEFAULTCOLOR));
    m_theme = LoadSystemLibrary("uxtheme.dll");
    DisableDwmCaptionRendering(window);
}

CaptionButton::~CaptionButton()
{
    if (m_icon)
        DestroyIcon(m_icon);
    if (m_theme)
        FreeLibrary(m_theme);
}

void CaptionButton::Layout(HWND window)
{
    RECT w = {};
    GetWindowRect(window, &w);
    bool thick = (GetWindowLongA(window, GWL_STYLE) & WS_THICKFRAME) != 0;
    LayoutCaptionButton(CaptionMetrics::FromSystem(), w.right - w.left, thick, m_button, m_text, m_hit);
}

void CaptionButton::UpdateTool(HWND window)
{
    CaptionMetrics m = CaptionMetrics::FromSystem();
    m_hit = m_button;
    OffsetRect(&m_hit, -2 * m.cxBorder - 2, -m.cyCaption - 2 * m.cyBorder);
    if (!m_tooltip)
        return;
    TOOLINFOA tool = {};
    tool.cbSize = sizeof(tool);
    tool.hwnd = window;
    tool.uId = m_toolId;
    tool.rect = m_hit;
    SendMessageA(m_tooltip, TTM_NEWTOOLRECTA, 0, reinterpret_cast<LPARAM>(&tool));
}

bool CaptionButton::DrawThemed(HWND window, HDC dc, bool pressed)
{
    ThemeFunctions f = Lookup(m_theme);
    if (!window || !dc || !f.open || !f.close || !f.draw)
        return false;
    HANDLE theme = f.open(window, L"WINDOW");
    if (!theme)
        return false;
    int state = pressed ? kStatePushed
                : hot   ? kStateHot
                : (GetForegroundWindow() == window && activeLook) ? kStateNormal
                                                                  : kStateDisabled;
    bool drawn = SUCCEEDED(f.draw(theme, dc, kPartMinButton, state, &m_button, NULL));
    f.close(theme);
    if (drawn)
        m_lastThemeState = state;
    return drawn;
}

void CaptionButton::DrawClassic(HWND window, HDC dc, const wchar_t* title, bool pressed)
{
    m_lastThemeState = 0;
    m_button.left -= 6;
    m_button.right -= 4;
    UpdateTool(window);
    if (!dc)
        return;
    bool active = GetActiveWindow() == window;
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof(metrics);
    HFONT font = NULL;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        font = CreateFontIndirectW(&metrics.lfCaptionFont);
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : NULL;
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldBack = SetBkColor(dc, GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    COLORREF oldText = SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    RECT text = m_text;
    DrawTextW(dc, title ? title : L"", -1, &text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
    SetBkMode(dc, oldMode);
    if (oldFont)
        SelectObject(dc, oldFont);
    if (font)
        DeleteObject(font);
    DrawFrameControl(dc, &m_button, DFC_CAPTION, DFCS_CAPTIONMIN | (pressed ? DFCS_PUSHED : 0));
}

void CaptionButton::Draw(HWND window, HDC dc, const wchar_t* title, bool pressed, bool onlyWhenChanged)
{
    if (onlyWhenChanged && static_cast<int>(pressed) == m_lastPressed)
        return;
    Layout(window);
    UpdateTool(window);
    if (!DrawThemed(window, dc, pressed))
        DrawClassic(window, dc, title, pressed);
    if (dc && m_icon)
        DrawStateA(dc, NULL, NULL, reinterpret_cast<LPARAM>(m_icon), 0, m_button.right - m_iconWidth - 3,
                   m_button.bottom - m_iconHeight - 2, m_iconWidth, m_iconHeight, DST_ICON);
    m_lastPressed = pressed ? 1 : 0;
    activeLook = 1;
}
