// options/CEditBrowsersMenuDlg.h
#pragma once
#include "platform/mfc/CPropertyPage.h"
#include "platform/mfc/CPropertySheet.h"
#include "resources/OrxApp/BrowserPanelSheetsRes.h"

// The program's entries in a browser family's context menu, each shown (1) or hidden (2) by a
// value of "Software\OrvexData\menuExt".
class CBrowserMenuTab : public CPropertyPage {
public:
    // One box: its value, and its text by language id with the English one.
    struct Entry {
        const char* value;
        int text;
        const char* english;
    };
    // entries: the four boxes in order; ieFamily: the last box is off without a value, and OK
    // registers the menu again and tells when it changed.
    CBrowserMenuTab(UINT id, const Entry* entries, bool ieFamily);

protected:
    BOOL OnInitDialog() override;
    BOOL OnApply() override;

private:
    const Entry* m_entries;
    bool m_ie;
    DWORD m_read[4];
};

// The sheet of both browser families' context-menu pages.
class CEditBrowsersMenuDlg : public CPropertySheet {
public:
    explicit CEditBrowsersMenuDlg(const char* caption);

protected:
    void OnInitDialog() override;

private:
    CBrowserMenuTab m_ie;
    CBrowserMenuTab m_mozilla;
};
