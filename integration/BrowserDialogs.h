// integration/BrowserDialogs.h
#pragma once
#include <windows.h>

class CBrowsersIntegrator;

// What the General options page asks of the browser integration.  The page stands below the
// integration, so the shell hands it these plain calls (their types fit the page's own function
// pointers) after it has installed its integrator here.
void SetBrowserDialogsIntegrator(CBrowsersIntegrator* integrator);

// "Browser details" for the record of the type: true when a copy was added and integrated (the
// caller refreshes its row).  False at once without an integrator or a record of the type.
bool ShowBrowserDetails(HWND owner, int browserType);
// Locates a browser's program (type 0: any known browser) and adds its copy; the type of the
// copy added, or 0.
int LocateBrowserProgram(HWND owner, int browserType, bool quiet);
// The extension offer over every detected browser.
void OfferExtensionInAllBrowsers();
