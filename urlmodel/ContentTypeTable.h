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
    virtual ~ContentTypeTable();
    ContentTypeTable(const ContentTypeTable&) = delete;
    ContentTypeTable& operator=(const ContentTypeTable&) = delete;

    // Where a content type comes from.  A type sent by a server or a browser is never taken as
    // the pseudo type of the sniffing: with that prefix it counts as no type at all.
    enum TypeOrigin { kFromServer, kFromSniffing };

    bool MatchesExtension(const char* contentType, const char* extension, TypeOrigin origin = kFromServer);
    bool GetExtension(const char* contentType, CString& extension, TypeOrigin origin = kFromServer);

    // True for "orxcheckedtype/" (compared exactly) followed by 1 to 16 ASCII letters and digits,
    // the only form the sniffing writes, with that extension; anything else could name a path.
    static bool SplitCheckedType(const char* contentType, CString& extension);
    // True for a type that begins with the pseudo type's prefix in any letter case.
    static bool HasCheckedTypePrefix(const char* contentType);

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
