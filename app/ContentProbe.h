// app/ContentProbe.h
#pragma once
#include <windows.h>
#include "platform/mfc/CString.h"

// What the content-type probe knows once a browser link's first reply has been evaluated.
struct ProbeFacts {
    const char* defaultName;    // the default local name (or path)
    bool replyEvaluated;        // the URL's type-known mark: the reply's headers were read
    bool isWebPage;
    const char* firstUrl;       // Url0, "" when none
    const char* currentUrl;     // the full address now
    const char* serverType;     // content type of the reply
    const char* browserType;    // content type the browser reported
    __int64 size;
    bool repeatedCatch;         // the same link with this size was handed over moments ago
    DWORD flags;                // the link receiver's flags
    bool checkExtension;
};

// The lookups the decisions make: the monitored file types and the content-type tables.
class ProbeLookups {
public:
    virtual ~ProbeLookups() {}
    virtual bool IsMonitored(const char* name) = 0;
    // CDownloaderDlg::GetExtensionOfContentType: same when the type fits the extension, else
    // differs with the type's own extension (no dot) in out.
    virtual void ExtensionOfType(const char* type, const char* extension, CString& out, bool& same,
                                 bool& differs) = 0;
    // ContentTypeTable::GetExtension.
    virtual bool KnownExtension(const char* type, CString& out) = 0;
};

// The program's own lookups: the Extensions setting, the type table and the MIME database.
ProbeLookups& GetProbeLookups();
void SetProbeLookups(ProbeLookups* lookups);

enum ProbeDecision { kProbeTakeOver = 1, kProbeRefuse = 0 };

// Steps 3 and 4 of the probe: whether the reply is a download the user wants taken over.
ProbeDecision DecideProbe(const ProbeFacts& facts, ProbeLookups& lookups);

// The type's extension against the current one (with its dot): the built-in table, then
// "MIME\Database\Content Type\<type>" Extension, then the table's extension for the type.
void GetExtensionOfContentType(const char* type, const char* extension, CString& out, bool& same, bool& differs);
