// options/OptionsSheet.h
#pragma once
#include <windows.h>

class CDUP;
class DownloadLimitSettings;
class DownloadQuota;
class EventSounds;
class GeneralPageBrowsers;
class HostPatternList;
class SaveToCategories;
class SiteLoginStore;
class SpecialKeysSettings;
class StartImmediatelySwitch;

// Runs the dialog of the address exception list modally (it belongs to the browser integration).
typedef void (*AddressExceptionsEditor)(HWND owner);

// The advanced browser integration's switch: 1 when the change was carried out.  The integration
// stands above this folder, so the shell installs it.
typedef int (*AdvancedIntegrationSwitch)(int on);
// A state of the integration: its advanced flag, or whether its network driver loads.
typedef int (*IntegrationState)();

// What the main window lends the options sheet for one run; a null member leaves its page without
// that object.
struct OptionsSheetContext {
    SaveToCategories* categories;
    EventSounds* sounds;
    DownloadQuota* volumeTracker;  // null while the main window has none
    HostPatternList* exceptionServers;
    StartImmediatelySwitch* startImmediately;
    AddressExceptionsEditor addressExceptions;
    CDUP* dialUp;
    HWND mainWindow;
    DownloadLimitSettings* limits;  // null: the Connection page edits the stored limits
    SiteLoginStore* siteLogins;     // null: the main window's store (SiteLoginsPtr)
    SpecialKeysSettings* specialKeys;  // null: "Keys..." stays disabled
    GeneralPageBrowsers* browsers;     // null: the General page lists no browser
    // Null: the basic General page, and the advanced box is put back as it was.
    AdvancedIntegrationSwitch switchAdvancedIntegration;
    IntegrationState advancedIntegrationOn;
    IntegrationState driverLoads;
};

// Runs the options sheet modally with the context; its result is not used.  The program's sheet
// (RunProgramOptionsSheet) runs until another runner is installed; with none the command opens
// nothing.
typedef void (*OptionsSheetRunner)(const OptionsSheetContext& context);
void SetOptionsSheetRunner(OptionsSheetRunner runner);
void RunOptionsSheet(const OptionsSheetContext& context);

// The sheet with every page, over the context's main window.
void RunProgramOptionsSheet(const OptionsSheetContext& context);
// The sheet with the one page of the number (3 Proxy, 5 Dial Up), nothing lent but the dial-up
// manager; no sheet for another number.
void RunSingleOptionsPage(const char* caption, int pageNumber, HWND parent, CDUP* dialUp = nullptr);
