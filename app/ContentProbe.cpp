// app/ContentProbe.cpp
#include "app/ContentProbe.h"
#include "urlmodel/ContentTypeTable.h"
#include "urlmodel/UH.h"
#include <cstring>

namespace {

class SystemLookups : public ProbeLookups {
public:
    bool IsMonitored(const char* name) override { return UH::HasRegistryExtension(name); }
    void ExtensionOfType(const char* type, const char* extension, CString& out, bool& same, bool& differs) override
    {
        GetExtensionOfContentType(type, extension, out, same, differs);
    }
    bool KnownExtension(const char* type, CString& out) override
    {
        return GetContentTypeTable().GetExtension(type, out);
    }
};

SystemLookups g_systemLookups;
ProbeLookups* g_lookups = &g_systemLookups;

bool HasText(const char* s)
{
    return s && *s;
}

CString ExtensionOf(const char* name)
{
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    const char* slash = name ? std::strrchr(name, '\\') : nullptr;
    if (!dot || (slash && dot < slash))
        return CString();
    return CString(dot);
}

CString FileNameOf(const char* path)
{
    const char* slash = path ? std::strrchr(path, '\\') : nullptr;
    return CString(slash ? slash + 1 : (path ? path : ""));
}

bool MonitoredAs(ProbeLookups& lookups, const char* format, const char* extension)
{
    CString name;
    name.Format(format, extension);
    return lookups.IsMonitored(name);
}

enum Step { kUndecided = -1 };

// Step 3: kProbeTakeOver, kProbeRefuse or kUndecided.
int DecideFromReply(const ProbeFacts& f, const CString& ext, ProbeLookups& lookups)
{
    if (f.isWebPage)
        return kProbeRefuse;
    if (HasText(f.firstUrl) && std::strcmp(f.firstUrl, f.currentUrl ? f.currentUrl : "") != 0) {
        if (ext.IsEmpty())
            return kProbeRefuse;
        if (!lookups.IsMonitored(ext) && !lookups.IsMonitored(FileNameOf(f.defaultName)))
            return kProbeRefuse;
    }
    bool checkBrowserType = true;
    if (HasText(f.serverType) && !ext.IsEmpty() && _stricmp(f.serverType, "application/octet-stream") != 0 &&
        _stricmp(f.serverType, "text/plain") != 0) {
        CString other;
        bool same = false, differs = false;
        lookups.ExtensionOfType(f.serverType, ext, other, same, differs);
        if (!same && differs)
            return MonitoredAs(lookups, "tmp1.%s", other) ? kProbeTakeOver : kProbeRefuse;
    }
    if (checkBrowserType && HasText(f.browserType)) {
        CString other;
        bool same = false, differs = false;
        lookups.ExtensionOfType(f.browserType, ext, other, same, differs);
        if (!same && differs && !MonitoredAs(lookups, "tmp1.%s", other))
            return kProbeRefuse;
        if (same && (f.flags & 0x20) && !MonitoredAs(lookups, "tmp1%s", ext))
            return kProbeRefuse;
    }
    if (f.size > 0) {
        if (f.repeatedCatch)
            return kProbeRefuse;
        if ((_stricmp(ext, ".gz") == 0 || _stricmp(ext, ".gzip") == 0) && f.size < 102400) {
            CString name = f.defaultName ? f.defaultName : "";
            CString rest = name.Left(name.GetLength() - ext.GetLength());
            CString inner = ExtensionOf(rest);
            if (_stricmp(inner, ".js") == 0 || _stricmp(inner, ".css") == 0 || _stricmp(inner, ".ico") == 0)
                return kProbeRefuse;
        }
    }
    return kUndecided;
}

} // namespace

ProbeLookups& GetProbeLookups()
{
    return *g_lookups;
}

void SetProbeLookups(ProbeLookups* lookups)
{
    g_lookups = lookups ? lookups : &g_systemLookups;
}

ProbeDecision DecideProbe(const ProbeFacts& f, ProbeLookups& lookups)
{
    CString ext = ExtensionOf(f.defaultName);
    int decision = f.replyEvaluated ? DecideFromReply(f, ext, lookups) : kUndecided;
    if (decision != kUndecided)
        return (ProbeDecision)decision;
    if (!f.checkExtension)
        return kProbeTakeOver;
    CString browserExtension;
    if (HasText(f.browserType) && lookups.KnownExtension(f.browserType, browserExtension) &&
        !browserExtension.IsEmpty() && MonitoredAs(lookups, "a.%s", browserExtension))
        return kProbeTakeOver;
    return !ext.IsEmpty() && lookups.IsMonitored(ext) ? kProbeTakeOver : kProbeRefuse;
}

void GetExtensionOfContentType(const char* type, const char* extension, CString& out, bool& same, bool& differs)
{
    same = differs = false;
    if (!HasText(type))
        return;
    const char* bare = extension && *extension == '.' ? extension + 1 : (extension ? extension : "");
    if (GetContentTypeTable().MatchesExtension(type, bare)) {
        same = true;
        return;
    }
    CString keyPath;
    keyPath.Format("MIME\\Database\\Content Type\\%s", type);
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyPath, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        char value[261] = "";
        DWORD size = 260, valueType = 0;
        LONG rc = RegQueryValueExA(key, "Extension", NULL, &valueType, (BYTE*)value, &size);
        RegCloseKey(key);
        if (rc == ERROR_SUCCESS && valueType == REG_SZ && value[0]) {
            value[260] = 0;
            if (_stricmp(value, extension ? extension : "") != 0) {
                out = value[0] == '.' ? value + 1 : value;
                differs = true;
            } else {
                same = true;
            }
            return;
        }
    }
    CString tableExtension;
    if (GetContentTypeTable().GetExtension(type, tableExtension) && !tableExtension.IsEmpty()) {
        out = tableExtension;
        differs = true;
    }
}
