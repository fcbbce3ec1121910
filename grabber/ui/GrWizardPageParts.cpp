// grabber/ui/GrWizardPageParts.cpp
#include "grabber/ui/GrWizardPageParts.h"
#include "foundation/FixedText.h"
#include <cstdio>

bool Checked(HWND page, int id)
{
    return IsDlgButtonChecked(page, id) == BST_CHECKED;
}

void CheckBox(HWND page, int id, bool on)
{
    CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
}

void Enable(HWND page, int id, bool on)
{
    EnableWindow(GetDlgItem(page, id), on ? TRUE : FALSE);
}

CString EditText(HWND page, int id)
{
    CString text;
    HWND edit = GetDlgItem(page, id);
    const int length = GetWindowTextLengthA(edit);
    if (length <= 0)
        return text;
    GetWindowTextA(edit, text.GetBuffer(length + 1), length + 1);
    text.ReleaseBuffer();
    return text;
}

long ParsePageNumber(const char* text)
{
    if (!text || !*text)
        return 0;
    __int64 value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9')
            return 0;
        value = value * 10 + (*c - '0');
        if (value > 0x7FFFFFFF)
            return 0;
    }
    return static_cast<long>(value);
}

long PageNumber(HWND page, int id)
{
    char text[32] = "";
    // A longer text is no number within the range.
    if (GetWindowTextLengthA(GetDlgItem(page, id)) >= static_cast<int>(sizeof text) - 1)
        return 0;
    GetDlgItemTextA(page, id, text, sizeof text);
    return ParsePageNumber(text);
}

void GrAdvancedPart::Init(HWND page, int buttonId)
{
    m_page = page;
    m_buttonId = buttonId;
    RECT r = {};
    GetWindowRect(page, &r);
    m_fullHeight = r.bottom - r.top;
    RECT button = {};
    GetWindowRect(GetDlgItem(page, buttonId), &button);
    // The wizard sizes itself for a closed part: nothing to tell it yet.
    Resize(button.bottom + 3 - r.top, false, false);
}

void GrAdvancedPart::Toggle()
{
    if (m_open) {
        Close();
        return;
    }
    Resize(m_fullHeight, true, true);
}

void GrAdvancedPart::Close()
{
    if (!m_open || !m_page)
        return;
    RECT page = {}, button = {};
    GetWindowRect(m_page, &page);
    GetWindowRect(GetDlgItem(m_page, m_buttonId), &button);
    Resize(button.bottom + 3 - page.top, false, true);
}

void GrAdvancedPart::Resize(int height, bool open, bool tell)
{
    RECT r = {};
    GetWindowRect(m_page, &r);
    SetWindowPos(m_page, NULL, 0, 0, r.right - r.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_open = open;
    char text[128];
    snprintf(text, sizeof text, open ? "%s <<" : "%s >>", GetFixedText(20590));
    SetDlgItemTextA(m_page, m_buttonId, text);
    HWND wizard = tell ? GetParent(m_page) : NULL;
    if (wizard)
        SendMessageA(wizard, WM_COMMAND, ID_GR_ADVANCED_RESIZE, open ? 1 : 0);
}

GrLinkLook::~GrLinkLook()
{
    if (m_font)
        DeleteObject(m_font);
}

void GrLinkLook::Apply(HWND page, int id)
{
    if (!m_font) {
        LOGFONTA font = {};
        HDC dc = GetDC(page);
        font.lfHeight = -MulDiv(8, dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96, 72);
        if (dc)
            ReleaseDC(page, dc);
        font.lfUnderline = TRUE;
        font.lfCharSet = ANSI_CHARSET;
        font.lfPitchAndFamily = FF_SWISS;
        lstrcpynA(font.lfFaceName, "MS Sans Serif", LF_FACESIZE);
        m_font = CreateFontIndirectA(&font);
    }
    HWND link = GetDlgItem(page, id);
    if (m_font && link)
        SendMessageA(link, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
    for (HWND& slot : m_links)
        if (!slot) {
            slot = link;
            break;
        }
}

HBRUSH GrLinkLook::Colour(HWND control, HDC dc) const
{
    if (!control || (control != m_links[0] && control != m_links[1]))
        return NULL;
    SetTextColor(dc, RGB(0, 0, 255));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return GetSysColorBrush(COLOR_BTNFACE);
}
