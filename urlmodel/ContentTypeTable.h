// urlmodel/ContentTypeTable.h
#pragma once
#include <windows.h>
#include "platform/mfc/CArray.h"
#include "platform/mfc/CCriticalSection.h"
#include "platform/mfc/CString.h"

struct ContentTypeEntry {
    CString contentType;
    CString extension;  // without the dot
    int primary;        // 1: the extension to give a file of this type
};

// Which file extensions fit a MIME content type, from a built-in list and the system's registry.
// Read by the user-interface thread and by download threads; each lookup holds its own lock.
class ContentTypeTable {
public:
    // From HKEY_LOCAL_MACHINE "SOFTWARE\Classes" and HKEY_CLASSES_ROOT "MIME\Database\Content Type".
    ContentTypeTable();
    // From other keys: the extension keys (".ext" with "Content Type") and the content-type keys
    // (with "Extension"); a null root leaves that list empty.
    ContentTypeTable(HKEY classesRoot, const char* classesPath, HKEY mimeRoot, const char* mimePath);
    virtual ~ContentTypeTable();
    ContentTypeTable(const ContentTypeTable&) = delete;
    ContentTypeTable& operator=(const ContentTypeTable&) = delete;

    bool MatchesExtension(const char* contentType, const char* extension);
    bool GetExtension(const char* contentType, CString& extension);

    INT_PTR GetBuiltInCount() const { return m_builtIn.GetSize(); }

private:
    void Build(HKEY classesRoot, const char* classesPath, HKEY mimeRoot, const char* mimePath);
    void AddBuiltInRows();
    void AddRarVolumeRows();
    static bool HasRow(const CArray<ContentTypeEntry>& list, const char* contentType, const char* extension);
    static const ContentTypeEntry* FirstRow(const CArray<ContentTypeEntry>& list, const char* contentType,
                                            bool primaryOnly);

    CArray<ContentTypeEntry> m_builtIn;
    CArray<ContentTypeEntry> m_classes;
    CArray<ContentTypeEntry> m_mimeDatabase;
    CCriticalSection m_matchLock;
    CCriticalSection m_extensionLock;
    BYTE m_rarVolumesAdded;
};

// Prefix of a type decided by the content sniffing: "orxcheckedtype/" followed by an extension.
extern const char kCheckedTypePrefix[];

// The process-wide table, built on first use.
ContentTypeTable& GetContentTypeTable();
