// integration/BrowserAddOnContract.h
#pragma once

// What the browser add-ons that ship beside the program and the program rely on from each other:
// their identities, and the values one side writes for the other to read.  The add-ons hand
// links over only through the link receiver.

// Internet Explorer's helper object and download handler.
#define ORX_IE_HELPER_CLSID "{EDB8C8CE-387D-4935-B6C6-21BE2F03578E}"
#define ORX_IE_DOWNLOAD_HANDLER_CLSID "{DDF5C74D-731C-4BF2-8146-0317A435E9CD}"

// The context-menu pages in the program folder.
extern const char* const kIEContextPages[4];  // "IEExt.htm", "IEGetAll.htm", "IEGetVL.htm", "IEGetVL2.htm"

// The Mozilla-family extension package and the download-panel button library.
extern const char kExtensionPackageFile[];  // "orxmzcc.xpi"
// The extension's identifier, as its package declares it: the value name under the browsers'
// "Extensions" keys.
extern const char kExtensionIdentifier[];   // "orxmzcc@orvex.app"
// The copy of the package unpacked in the per-user data folder, and its four parts.
extern const char kUnpackedExtensionFolder[];  // "orxmzcc3"
extern const char* const kUnpackedExtensionParts[4];
extern const char kButtonLibraryFile[];     // "orxbrbtn.dll"
extern const char kButtonLibraryExport[];   // "CreateOrxButton"
extern const char kButtonLibrarySender[];   // sender name of the button library's links

// DWORDs of the per-user settings key that the Internet Explorer add-on writes (seconds since
// 1970) and the click-monitoring agent reads: its last sign of life, and the second in which it
// last took a click.
extern const char kAddOnAliveValue[];      // "lstbhotime"
extern const char kAddOnLastClickValue[];  // "lstbhotime2"
// The agent leaves Internet Explorer's windows to the add-on while its sign of life is younger.
const unsigned long kAddOnAliveSeconds = 86400;
