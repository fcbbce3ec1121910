// options/GeneralPageBrowsers.h
#pragma once
#include <windows.h>
#include "platform/mfc/CString.h"
#include <vector>

// One row of a General page's browser list: on the advanced page its data is the index of the
// browser-list record, on the basic page the browser type.
struct GeneralBrowserRow {
    CString name;
    int data = 0;
    bool checked = false;
};

// The browser integration as the General pages reach it (the integrator stands above the options
// pages); the main window lends the program's, tests a stand-in.
class GeneralPageBrowsers {
public:
    virtual ~GeneralPageBrowsers() {}

    // The advanced page: the user's browser list in record order (it is read again first).
    virtual std::vector<GeneralBrowserRow> ListedBrowsers() = 0;
    // Stores the integrate flags of the records (by index; a record without a flag keeps its own)
    // and applies the integration again.
    virtual void StoreListedBrowsers(const std::vector<int>& integrate) = 0;
    // "Add browser...": the program the user locates added to the list; false when none was (the
    // row is then the new record, its data the record's index).
    virtual bool AddListedBrowser(HWND owner, GeneralBrowserRow& added) = 0;

    // The basic page: the detected browsers in record order, a family not found in the browser
    // list left out.
    virtual std::vector<GeneralBrowserRow> DetectedBrowsers() = 0;
    // Switches one detected browser at once; the check its row must show afterwards.
    virtual bool SwitchBrowser(HWND owner, int type, bool on) = 0;
    // "Details" of the type's record: true when the row is to be checked.
    virtual bool ShowDetails(HWND owner, int type) = 0;
    // "Add browser...": the type whose row is to be checked, 0 for none.
    virtual int AddDetectedBrowser(HWND owner) = 0;
    // "Reintegrate All": the extension offered over every detected browser.
    virtual void ReintegrateAll() = 0;

    virtual void RunClickAgent(bool on) = 0;
};
