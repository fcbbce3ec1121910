// integration/CBrowsersIntegration.cpp
#include "integration/CBrowsersIntegration.h"
#include "integration/BrowserRegistryText.h"
#include "foundation/GlobalErrorLog.h"

const char kOrxBIKeyPath[] = "Software\\OrvexData\\OrxBI";

namespace {

struct DefaultBrowser {
    const char* key;
    const char* displayName;
    bool restored;  // put back when the user deleted it
};

const DefaultBrowser kDefaultBrowsers[] = {
    {"IEXPLORE", "Internet Explorer", true}, {"Firefox", "Mozilla firefox", true},
    {"OPERA", "Opera", true},               {"chrome", "Google Chrome", true},
    {"Safari", "Apple Safari", true},       {"NETSCP", "Netscape 6 and later", false},
    {"Mozilla", "Mozilla", true},
};

// A display name longer than this is no name the program wrote.
const DWORD kMaxNameBytes = 1024;

} // namespace

CBrowsersIntegration::CBrowsersIntegration()
{
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kOrxBIKeyPath, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &m_key, NULL) !=
        ERROR_SUCCESS) {
        m_key = NULL;
        GlobalErrorLog().Write("Cannot open regkey in CBrInt constr\n", 1);
        return;
    }
    Load();
}

CBrowsersIntegration::~CBrowsersIntegration()
{
    if (m_key)
        RegCloseKey(m_key);
}

void CBrowsersIntegration::Load()
{
    if (!m_key)
        return;
    try {
        RemoveAll();
        DWORD subkeys = 0;
        if (RegQueryInfoKeyA(m_key, NULL, NULL, NULL, &subkeys, NULL, NULL, NULL, NULL, NULL, NULL, NULL) !=
            ERROR_SUCCESS)
            subkeys = 0;
        if (subkeys == 0) {
            for (const DefaultBrowser& d : kDefaultBrowsers) {
                BrowserListRecord record;
                record.displayName = d.displayName;
                record.key = d.key;
                Add(record);
            }
            Save();
            return;
        }
        ReadSubkeys();
        for (const DefaultBrowser& d : kDefaultBrowsers)
            if (d.restored)
                AddBrowser(d.key, d.displayName);
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CBrowsersIntegration constructor.\r\n", 1);
    }
}

void CBrowsersIntegration::ReadSubkeys()
{
    for (DWORD index = 0;; ++index) {
        char name[256] = "";
        DWORD length = sizeof(name);
        if (RegEnumKeyExA(m_key, index, name, &length, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        HKEY sub = NULL;
        if (RegOpenKeyExA(m_key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS)
            continue;
        // A subkey holding only detection values has no "name": not a list entry.
        const char* const kMissing = "\x01";
        CString displayName = ReadBoundedRegText(sub, "name", kMaxNameBytes, kMissing);
        if (displayName != kMissing) {
            BrowserListRecord record;
            record.displayName = displayName;
            record.key = name;
            record.integrate = static_cast<int>(ReadRegDword(sub, "int", 1));
            Add(record);
        }
        RegCloseKey(sub);
    }
}

void CBrowsersIntegration::Save()
{
    if (!m_key)
        return;
    for (INT_PTR i = 0; i < GetSize(); ++i) {
        const BrowserListRecord& record = GetAt(i);
        HKEY sub = NULL;
        if (RegCreateKeyExA(m_key, record.key, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &sub, NULL) != ERROR_SUCCESS) {
            GlobalErrorLog().Write("Cannot open(/create) registry subkey during CBrowsersIntegration::Save().\r\n", 1);
            continue;
        }
        WriteRegText(sub, "name", record.displayName);
        WriteRegDword(sub, "int", static_cast<DWORD>(record.integrate));
        RegCloseKey(sub);
    }
}

void CBrowsersIntegration::AddBrowser(const char* key, const char* displayName)
{
    for (INT_PTR i = 0; i < GetSize(); ++i)
        if (GetAt(i).key.CompareNoCase(key) == 0)
            return;
    BrowserListRecord record;
    record.displayName = displayName;
    record.key = key;
    Add(record);
    Save();
}

int CBrowsersIntegration::GetIntegrateFlag(const char* key) const
{
    for (INT_PTR i = 0; i < GetSize(); ++i)
        if (GetAt(i).key.CompareNoCase(key) == 0)
            return GetAt(i).integrate;
    return 1;
}

int CBrowsersIntegration::IsBrowserFound(const char* key) const
{
    HKEY sub = NULL;
    if (!m_key || RegOpenKeyExA(m_key, key, 0, KEY_READ, &sub) != ERROR_SUCCESS)
        return 0;
    DWORD found = ReadRegDword(sub, "found", 0);
    RegCloseKey(sub);
    return static_cast<int>(found);
}
