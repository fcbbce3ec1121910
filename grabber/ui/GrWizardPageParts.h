// grabber/ui/GrWizardPageParts.h
#pragma once
#include "platform/mfc/CString.h"
#include <windows.h>

// What the grabber wizard's pages share: the Advanced part, the blue help links and the numbers
// typed into their edits.
enum { ID_GR_ADVANCED_RESIZE = 5133 };

// The pages' controls.
bool Checked(HWND page, int id);
void CheckBox(HWND page, int id, bool on);
void Enable(HWND page, int id, bool on);
// An edit's whole text.
CString EditText(HWND page, int id);

// The decimal value of an edit: digits only, within 0..0x7FFFFFFF; any other text gives 0.
long PageNumber(HWND page, int id);
long ParsePageNumber(const char* text);

// The lower part of a page that its Advanced button opens and closes; the wizard (the page's
// parent) hears ID_GR_ADVANCED_RESIZE with 1 (grow) or 0 (shrink) as the command's lParam.
class GrAdvancedPart {
public:
    // Measures the page's full height and closes the part.
    void Init(HWND page, int buttonId);
    void Toggle();
    void Close();
    bool IsOpen() const { return m_open; }
    int FullHeight() const { return m_fullHeight; }

private:
    void Resize(int height, bool open, bool tell);
    HWND m_page = NULL;
    int m_buttonId = 0;
    int m_fullHeight = 0;
    bool m_open = false;
};

// The help links' look: "MS Sans Serif" 8 points underlined, blue on the button face.
class GrLinkLook {
public:
    GrLinkLook() = default;
    ~GrLinkLook();
    GrLinkLook(const GrLinkLook&) = delete;
    GrLinkLook& operator=(const GrLinkLook&) = delete;

    void Apply(HWND page, int id);
    // WM_CTLCOLORSTATIC of the page: the brush for one of the links, else null.
    HBRUSH Colour(HWND control, HDC dc) const;

private:
    HFONT m_font = NULL;
    HWND m_links[2] = {NULL, NULL};
};
