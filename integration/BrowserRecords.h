// integration/BrowserRecords.h
#pragma once
#include "platform/mfc/CArray.h"
#include "platform/mfc/CString.h"

enum BrowserType {
    kBrowserUnknown = 0,
    kBrowserIE = 1,
    kBrowserFirefox = 2,
    kBrowserOpera = 3,
    kBrowserMozilla = 4,
    kBrowserNetscape6 = 5,
    kBrowserFlock = 6,
    kBrowserFirebird = 7,
    kBrowserNetscape8 = 8,
    kBrowserFirefox15 = 9,  // no browser: selects the version test of Firefox 1.5 and later
    kBrowserNetscape9 = 11,
    kBrowserChrome = 12,
    kBrowserSafari = 13,
    kBrowserOrca = 14,
    kBrowserSeaMonkey = 15,
};

// One installed copy of a browser.
struct BrowserInstall {
    CString exePath;
    CString version;
    int extensionSupported = 0;
    int enabled = 0;
    int extensionInstalled = 0;
    int pluginInstalled = 0;
    int defaultBrowser = 0;  // not stored
    int selected = 0;        // not stored
    int registryExtension = 0;
};

// One known browser type with its installed copies.
struct DetectedBrowser {
    CString listName;
    CString shortName;
    int type = kBrowserUnknown;
    int integrate = 1;
    int found = 0;
    CArray<BrowserInstall, const BrowserInstall&> installs;
};
