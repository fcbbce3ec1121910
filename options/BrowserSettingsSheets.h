// options/BrowserSettingsSheets.h
#pragma once
#include <windows.h>

// The settings sheets the browser add-ons read, opened from the General pages with the caption of
// the button pressed.  Modal over parent; OK writes every opened page, Cancel nothing (a deleted
// site of the selected-links page is gone at once).
void RunDownloadPanelSheet(HWND parent, const char* caption);
void RunBrowserMenuSheet(HWND parent, const char* caption);

// Registers Internet Explorer's context menu again after its page changed; the browser
// integration installs it (it stands above this folder).  Null: nothing is registered.
typedef void (*IEMenuRegistrar)();
void SetIEMenuRegistrar(IEMenuRegistrar registrar);
