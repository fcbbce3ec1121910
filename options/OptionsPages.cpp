// options/OptionsPages.cpp
// The pages of the program's options sheet.  A page is one row here: its class (a COptionsPage),
// the language text of its tab, its step in the sheet's OK and its single-page number.  Steps:
// 1 Proxy, 2 Save to (it writes everything at once), 3 File types, 4 and 6 Connection, 5
// Downloads, 7 Sounds, 8 General, then the configuration time, 10 Dial Up.  Tabs follow the rows:
// General, File types, Save to, Downloads, Connection, Proxy, Sites Logins, Dial Up, Sounds.
#include "options/CAllControlsSheet.h"
#include "foundation/FixedText.h"
#include "options/COptConn.h"
#include "options/COptDialUp.h"
#include "options/COptFileTypes.h"
#include "options/COptGeneral.h"
#include "options/COptProxy.h"
#include "options/COptSave.h"
#include "options/COptSave2.h"
#include "options/COptSitesPasswords.h"
#include "options/COptSounds.h"

namespace {

template <class Page>
COptionsPage* Make(const OptionsSheetContext&)
{
    return new Page;
}

// The advanced page while the advanced integration is on and its driver loads.
COptionsPage* MakeGeneral(const OptionsSheetContext& context)
{
    if (context.switchAdvancedIntegration && context.advancedIntegrationOn && context.driverLoads &&
        context.advancedIntegrationOn() && context.driverLoads())
        return new COptGeneral;
    return new COptGeneralOld;
}

} // namespace

const OptionsPageEntry kOptionsPages[] = {
    {MakeGeneral, 20286, 8, 0},
    {Make<COptFileTypes>, 20708, 3, 0},
    {Make<COptSave>, 20704, 2, 0},
    {Make<COptSave2>, 20288, 5, 0},
    // The Connection page writes its step 4 values with its limits, at step 6.
    {Make<COptConn>, 20287, 6, 0},
    {Make<COptProxy>, 20289, 1, CAllControlsSheet::kProxyPage},
    // Every change of the Sites Logins page is stored at once: it has no step.
    {Make<COptSitesPasswords>, 20290, 0, 0},
    {Make<COptDialUp>, 20291, 10, CAllControlsSheet::kDialUpPage},
    {Make<COptSounds>, 20292, 7, 0},
};
const size_t kOptionsPageCount = sizeof(kOptionsPages) / sizeof(kOptionsPages[0]);

void RunProgramOptionsSheet(const OptionsSheetContext& context)
{
    CAllControlsSheet sheet(GetFixedText(134), context, false, 0, kOptionsPages, kOptionsPageCount);
    sheet.DoModal(context.mainWindow);
}

void RunSingleOptionsPage(const char* caption, int pageNumber, HWND parent, CDUP* dialUp)
{
    OptionsSheetContext lent = {};
    lent.dialUp = dialUp;
    CAllControlsSheet sheet(caption, lent, true, pageNumber, kOptionsPages, kOptionsPageCount);
    sheet.DoModal(parent);
}
