// integration/CBrowsersIntegration.h
#pragma once
#include <windows.h>
#include "platform/mfc/CArray.h"
#include "platform/mfc/CString.h"

// "Software\OrvexData\OrxBI" below HKEY_CURRENT_USER: one subkey per browser.
extern const char kOrxBIKeyPath[];

struct BrowserListRecord {
    CString displayName;
    CString key;  // subkey of OrxBI; compared without regard to case
    int integrate = 1;
};

// The user's browser list: which browsers the program takes downloads from.
class CBrowsersIntegration : public CArray<BrowserListRecord, const BrowserListRecord&> {
public:
    CBrowsersIntegration();
    ~CBrowsersIntegration() override;

    void Load();
    void Save();
    void AddBrowser(const char* key, const char* displayName);
    int GetIntegrateFlag(const char* key) const;
    int IsBrowserFound(const char* key) const;
    HKEY Key() const { return m_key; }

private:
    void ReadSubkeys();
    HKEY m_key = NULL;
};
