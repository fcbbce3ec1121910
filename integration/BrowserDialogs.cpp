// integration/BrowserDialogs.cpp
#include "integration/BrowserDialogs.h"
#include "integration/CBrowserDetailsDlg.h"
#include "integration/CBrowsersIntegrator.h"
#include "foundation/GlobalErrorLog.h"

namespace {

CBrowsersIntegrator* g_integrator = nullptr;

} // namespace

void SetBrowserDialogsIntegrator(CBrowsersIntegrator* integrator)
{
    g_integrator = integrator;
}

bool ShowBrowserDetails(HWND owner, int browserType)
{
    DetectedBrowser* record = g_integrator ? g_integrator->FindRecord(browserType) : nullptr;
    if (!record)
        return false;
    try {
        CBrowserDetailsDlg dialog(record, g_integrator, owner ? CWnd::FromHandle(owner) : NULL);
        dialog.DoModal();
        return dialog.changed;
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CBrowserDetailsDlg::DoModal()\n", 1);
        return false;
    }
}

int LocateBrowserProgram(HWND owner, int browserType, bool quiet)
{
    if (!g_integrator)
        return 0;
    CString path;
    return g_integrator->AskBrowserExePath(owner, nullptr, path, browserType, quiet);
}

void OfferExtensionInAllBrowsers()
{
    if (g_integrator)
        g_integrator->InstallExtensionsInBrowsers();
}
