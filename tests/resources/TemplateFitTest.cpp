// tests/resources/TemplateFitTest.cpp
// Every dialog template of the program, made as the dialog manager makes it: each static text,
// button, check box, radio button and group box shows its whole text at the template's size in the
// dialog's own font, and no two buttons lie over each other.
#include <windows.h>
#include <commctrl.h>
#include "resources/OrxApp/CScheduleTabRes.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

INT_PTR CALLBACK QuietDialog(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

BOOL CALLBACK CollectTemplate(HMODULE, LPCSTR, LPSTR name, LONG_PTR data)
{
    if (IS_INTRESOURCE(name))
        reinterpret_cast<std::vector<int>*>(data)->push_back(static_cast<int>(reinterpret_cast<UINT_PTR>(name)));
    return TRUE;
}

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

std::wstring TextOf(HWND control)
{
    wchar_t text[1024] = L"";
    GetWindowTextW(control, text, 1024);
    return text;
}

// The room a text needs: one line, or wrapped at the width.
SIZE Needed(HWND control, const std::wstring& text, int wrapWidth, bool prefix)
{
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT r = {0, 0, wrapWidth > 0 ? wrapWidth : 0, 0};
    UINT flags = DT_CALCRECT | DT_EXPANDTABS | (prefix ? 0 : DT_NOPREFIX) | (wrapWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE);
    DrawTextW(dc, text.c_str(), -1, &r, flags);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    SIZE size = {r.right - r.left, r.bottom - r.top};
    return size;
}

enum Kind { kNone, kText, kOneLineText, kPush, kCheck, kGroup };

Kind KindOf(HWND control, bool& multiline, bool& prefix)
{
    char name[32] = "";
    GetClassNameA(control, name, sizeof(name));
    const LONG style = GetWindowLongA(control, GWL_STYLE);
    prefix = true;
    multiline = false;
    if (lstrcmpiA(name, "Static") == 0) {
        prefix = !(style & SS_NOPREFIX);
        if (style & SS_ELLIPSISMASK)
            return kNone;  // shortened on purpose
        switch (style & SS_TYPEMASK) {
        case SS_LEFT:
        case SS_CENTER:
        case SS_RIGHT:
            return kText;
        case SS_SIMPLE:
        case SS_LEFTNOWORDWRAP:
            return kOneLineText;
        }
        return kNone;
    }
    if (lstrcmpiA(name, "Button") != 0)
        return kNone;
    multiline = (style & BS_MULTILINE) != 0;
    switch (style & BS_TYPEMASK) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON:
        return kPush;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_AUTORADIOBUTTON:
        return (style & BS_PUSHLIKE) ? kPush : kCheck;
    case BS_GROUPBOX:
        return kGroup;
    }
    return kNone;
}

struct Measured {
    int controls = 0;
    std::vector<std::string> faults;
};

// Check box and radio button: the box, then a gap before the text; push buttons and group boxes
// keep a margin on each side.
const int kCheckRoom = 13 + 5;
const int kPushMargin = 4;
const int kGroupMargin = 9;

void MeasureControl(int dialogId, HWND control, Measured& m)
{
    bool multiline = false, prefix = true;
    const Kind kind = KindOf(control, multiline, prefix);
    const std::wstring text = TextOf(control);
    if (kind == kNone || text.empty())
        return;
    ++m.controls;
    RECT client = {};
    GetClientRect(control, &client);
    int width = client.right, height = client.bottom;
    if (kind == kPush)
        width -= 2 * kPushMargin;
    else if (kind == kCheck)
        width -= kCheckRoom;
    else if (kind == kGroup)
        width -= 2 * kGroupMargin;
    const bool wraps = kind == kText || ((kind == kPush || kind == kCheck) && multiline);
    SIZE need = Needed(control, text, wraps ? width : 0, prefix);
    if (kind == kGroup)
        need.cy = 0;  // the title sits on the frame
    if (need.cx > width || need.cy > height)
        m.faults.push_back("template " + std::to_string(dialogId) + ", control " +
                           std::to_string(GetDlgCtrlID(control)) + " \"" + Narrow(text) + "\": needs " +
                           std::to_string(need.cx) + " x " + std::to_string(need.cy) + ", has " +
                           std::to_string(width) + " x " + std::to_string(height));
}

// Controls of one place that never show together: the schedule page shows the one-time mode's
// or the periodic mode's.
const struct Alternates {
    int dialog, first, second;
} kAlternates[] = {
    {IDD_SCHEDULE_TAB, IDC_ST_ONCE_AT, IDC_ST_REPEAT},
};

bool AreAlternates(int dialogId, HWND a, HWND b)
{
    const int x = GetDlgCtrlID(a), y = GetDlgCtrlID(b);
    for (const Alternates& alt : kAlternates)
        if (alt.dialog == dialogId && ((alt.first == x && alt.second == y) || (alt.first == y && alt.second == x)))
            return true;
    return false;
}

// Buttons of one template that overlap: each would hide part of the other when both show.
void FindOverlaps(int dialogId, const std::vector<HWND>& buttons, Measured& m)
{
    for (size_t i = 0; i < buttons.size(); ++i)
        for (size_t j = i + 1; j < buttons.size(); ++j) {
            if (AreAlternates(dialogId, buttons[i], buttons[j]))
                continue;
            RECT a = {}, b = {}, both = {};
            GetWindowRect(buttons[i], &a);
            GetWindowRect(buttons[j], &b);
            if (IntersectRect(&both, &a, &b))
                m.faults.push_back("template " + std::to_string(dialogId) + ": \"" + Narrow(TextOf(buttons[i])) +
                                   "\" and \"" + Narrow(TextOf(buttons[j])) + "\" overlap");
        }
}

void MeasureTemplate(int dialogId, HWND parent, Measured& m)
{
    HINSTANCE self = GetModuleHandleA(NULL);
    HRSRC found = FindResourceA(self, MAKEINTRESOURCEA(dialogId), MAKEINTRESOURCEA(5));
    const DLGTEMPLATE* dialogTemplate = found ? static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(self, found)))
                                              : NULL;
    ASSERT_TRUE(dialogTemplate != NULL);
    HWND dialog = CreateDialogIndirectParamW(self, dialogTemplate, parent, QuietDialog, 0);
    ASSERT_TRUE(dialog != NULL) << "template " << dialogId;
    std::vector<HWND> buttons;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        MeasureControl(dialogId, child, m);
        bool multiline, prefix;
        Kind kind = KindOf(child, multiline, prefix);
        if (kind == kPush || kind == kCheck)
            buttons.push_back(child);
    }
    FindOverlaps(dialogId, buttons, m);
    DestroyWindow(dialog);
}

TEST(TemplateFitTest, EveryTextFitsItsControlAndNoButtonsOverlap)
{
    INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_WIN95_CLASSES | ICC_DATE_CLASSES};
    InitCommonControlsEx(&classes);
    // The notes of the update's confirmation are a rich edit control, as the dialog loads it.
    ASSERT_TRUE(LoadLibraryA("riched32.dll") != NULL);
    std::vector<int> templates;
    EnumResourceNamesA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(5), CollectTemplate,
                       reinterpret_cast<LONG_PTR>(&templates));
    // Pages and panels are children: they are made in a window of their own.
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 900, 700, NULL, NULL, NULL, NULL);
    Measured m;
    for (int id : templates) {
        SCOPED_TRACE(id);
        MeasureTemplate(id, parent, m);
    }
    DestroyWindow(parent);
    EXPECT_GE(templates.size(), 30u);
    EXPECT_GE(m.controls, 200);
    std::string faults;
    for (const std::string& f : m.faults)
        faults += f + "\n";
    EXPECT_TRUE(m.faults.empty()) << m.faults.size() << " faults:\n" << faults;
}

} // namespace
