// integration/BrowserAddOnContract.cpp
#include "integration/BrowserAddOnContract.h"

const char* const kIEContextPages[4] = {"IEExt.htm", "IEGetAll.htm", "IEGetVL.htm", "IEGetVL2.htm"};
const char kExtensionPackageFile[] = "orxmzcc.xpi";
const char kExtensionIdentifier[] = "orxmzcc@orvex.app";
const char kUnpackedExtensionFolder[] = "orxmzcc3";
const char* const kUnpackedExtensionParts[4] = {"components\\orxmzcc.dll", "components\\iOrxMzCC.xpt",
                                               "chrome\\orxmzcc.jar", "chrome.manifest"};
const char kButtonLibraryFile[] = "orxbrbtn.dll";
const char kButtonLibraryExport[] = "CreateOrxButton";
const char kButtonLibrarySender[] = "orxbrbtn.dll";
const char kAddOnAliveValue[] = "lstbhotime";
const char kAddOnLastClickValue[] = "lstbhotime2";
