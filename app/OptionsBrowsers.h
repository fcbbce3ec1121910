// app/OptionsBrowsers.h
#pragma once
#include "options/GeneralPageBrowsers.h"

class CBrowsersIntegrator;

// The application's browser integration as the General pages edit it, lent for one run of the
// options sheet.  While it lives, the plain calls below act on its integrator.
class BrowsersForOptions : public GeneralPageBrowsers {
public:
    explicit BrowsersForOptions(CBrowsersIntegrator& integrator);
    ~BrowsersForOptions() override;
    BrowsersForOptions(const BrowsersForOptions&) = delete;
    BrowsersForOptions& operator=(const BrowsersForOptions&) = delete;

    std::vector<GeneralBrowserRow> ListedBrowsers() override;
    void StoreListedBrowsers(const std::vector<int>& integrate) override;
    bool AddListedBrowser(HWND owner, GeneralBrowserRow& added) override;
    std::vector<GeneralBrowserRow> DetectedBrowsers() override;
    bool SwitchBrowser(HWND owner, int type, bool on) override;
    bool ShowDetails(HWND owner, int type) override;
    int AddDetectedBrowser(HWND owner) override;
    void ReintegrateAll() override;
    void RunClickAgent(bool on) override;

private:
    bool SwitchFamilyBrowser(HWND owner, int type, bool on);

    CBrowsersIntegrator& m_integrator;
};

// The lent integrator's advanced switch, its advanced flag and its driver check; 0 without one.
int SwitchLentAdvancedIntegration(int on);
int LentAdvancedIntegrationOn();
int LentDriverLoads();
