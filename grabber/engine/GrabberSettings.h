// grabber/engine/GrabberSettings.h
#pragma once
#include "foundation/MaskList.h"
#include "foundation/WideString.h"
#include "platform/mfc/CString.h"
#include <windows.h>
#include <vector>

// One file-type filter: a ','-separated list of file masks ("<start page>" stands for the start page).
struct GrFilter {
    CString mask;
    CString description;
    long id;
    bool stored;  // only stored filters are written back to the registry
};

// The first entries of the two filter lists, which are never stored.
enum { kAllFilesFilterId = 1, kNoExcludeFilterId = 10, kFirstUserFilterId = 100 };

extern const char kGrabberStsKey[];  // "Software\\OrvexData\\GrabberSts"
extern const char kStartPageMask[];  // "<start page>"

// A project's crawl, filter and save rules: the settings block of project and template files.
class GrabberSettings {
public:
    GrabberSettings();
    virtual ~GrabberSettings();
    GrabberSettings(const GrabberSettings&) = delete;
    GrabberSettings& operator=(const GrabberSettings&) = delete;

    // The defaults of the table, without the registry's.
    void SetDefaults();
    void ReadFromRegistry();
    // include: the include list, else the exclude list.  True when the registry held one.
    bool ReadFilters(bool include);
    void SaveFilters(bool include);

    // Takes the filter of that id from its list; false when the list has none.
    bool TakeIncludeFilter(long id);
    bool TakeExcludeFilter(long id);
    // The include filter is in force when its mask is neither "*.*" nor "*".
    void UpdateIncludeInForce();
    // The exclude filter is in force only without an include filter in force and with a real mask.
    void UpdateExcludeInForce();
    // minSize and maxSize from the amounts and units (an unknown unit counts bytes).
    void UpdateSizeLimits();

    long nEATSTF;
    long nDATSTF;
    BYTE wholeSite;
    long nLevel;
    long nLevelOS;
    BYTE allSOMD;
    BYTE igPp;
    BYTE dwnlAO;
    BYTE dntAddMrrs;
    BYTE dnp;
    BYTE prJava;
    BYTE goTSF;
    long includeFilter;
    long excludeFilter;
    BYTE autoAdd;
    BYTE useDescr;
    BYTE useIEC;
    long saveMode;
    long category;
    WideString wsaveto;
    BYTE usesubf;
    BYTE replHtmlLnk;
    BYTE overwrEx;
    BYTE useMinSz;
    long minSzA;
    long minSzU;
    BYTE useMaxSz;
    long maxSzA;
    long maxSzU;
    BYTE useIncSP;
    MaskList incSP;
    BYTE useExcSP;
    MaskList excSP;
    BYTE useIncFP;
    MaskList incFP;
    BYTE useExcFP;
    MaskList excFP;

    CString includeMask;
    CString includeDescription;
    CString excludeMask;
    CString excludeDescription;
    bool includeInForce;
    bool excludeInForce;
    WideString categoryFolder;
    __int64 minSize;
    __int64 maxSize;
    bool dontAskName;  // bDontShowCnfNameDlg
    std::vector<GrFilter> includeFilters;
    std::vector<GrFilter> excludeFilters;

private:
    void BuildFilterLists();
    void TakeRegistryFilter(HKEY key, const char* value, bool include);
};

// One DWORD under GrabberSts, the key created when missing; nothing on failure.
void WriteGrabberStsDword(const char* name, DWORD value);
