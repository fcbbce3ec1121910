// integration/MenuExtRegistrar.h
#pragma once
#include <windows.h>

// "Software\Microsoft\Internet Explorer\MenuExt\" and the program's "Software\OrvexData\menuExt".
extern const char kIEMenuExtKeyPath[];
extern const char kOrxMenuExtKeyPath[];

// Registers Internet Explorer's context-menu entries of the program under the current language's
// texts; entries registered under an earlier text are renamed.  Made on the stack for one run.
class MenuExtRegistrar {
public:
    MenuExtRegistrar() = default;
    virtual ~MenuExtRegistrar() = default;

    void Register();
    // menuExtSettings may be null (the texts are then not recorded).
    void WriteMenuExtKey(HKEY menuExt, HKEY menuExtSettings, const char* oldName, const char* newName,
                         const char* textValueName, const char* page, bool visible);

    BYTE visible[4] = {1, 1, 1, 0};
};
