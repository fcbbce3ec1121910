// app/OptionsBrowsers.cpp
#include "app/OptionsBrowsers.h"
#include "foundation/FixedText.h"
#include "foundation/ShellPathName.h"
#include "integration/BrowserDialogs.h"
#include "integration/CBrowsersIntegrator.h"
#include "platform/OrxMessageBox.h"
#include <string>

namespace {

CBrowsersIntegrator* g_lent = nullptr;

// The key of the type's family in the user's browser list; empty for a type without one.
const char* FamilyKey(int type)
{
    switch (type) {
    case kBrowserFirefox: return "Firefox";
    case kBrowserMozilla: return "Mozilla";
    case kBrowserNetscape6: return "NETSCP";
    case kBrowserFlock: return "Flock";
    case kBrowserFirebird: return "MozillaFirebird";
    case kBrowserNetscape8: return "NETSCAPE";
    case kBrowserNetscape9: return "navigator";
    case kBrowserOrca: return "Orca";
    }
    return "";
}

// The Mozilla-family types listed only while the browser list has found them.
bool ListedOnlyWhenFound(int type)
{
    return type == kBrowserMozilla || type == kBrowserNetscape6 || type == kBrowserFirebird ||
           type == kBrowserNetscape8;
}

// The product name of the program's version resource, empty when it has none.
CString ProductName(const char* path)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0 || size > (1u << 20))
        return CString();
    std::string data(size, '\0');
    if (!GetFileVersionInfoA(path, 0, size, &data[0]))
        return CString();
    const WORD* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(&data[0], "\\VarFileInfo\\Translation", (void**)&translation, &length) || !translation ||
        length < 2 * sizeof(WORD))
        return CString();
    char query[64];
    wsprintfA(query, "\\StringFileInfo\\%04x%04x\\ProductName", translation[0], translation[1]);
    const char* name = nullptr;
    if (!VerQueryValueA(&data[0], query, (void**)&name, &length) || !name || length == 0)
        return CString();
    return CString(std::string(name, strnlen(name, length)).c_str());
}

// The file name of the path without its folder and extension.
CString BaseName(const CString& path)
{
    std::string text = static_cast<const char*>(path);
    size_t slash = text.find_last_of("\\/");
    std::string file = slash == std::string::npos ? text : text.substr(slash + 1);
    size_t dot = file.find_last_of('.');
    return CString((dot == std::string::npos ? file : file.substr(0, dot)).c_str());
}

// The type's record after its extension went in: found and integrated.
void MarkFoundAndIntegrated(CBrowsersIntegrator& integrator, int type)
{
    if (DetectedBrowser* record = integrator.FindRecord(type)) {
        record->found = 1;
        record->integrate = 1;
    }
}

} // namespace

BrowsersForOptions::BrowsersForOptions(CBrowsersIntegrator& integrator) : m_integrator(integrator)
{
    g_lent = &integrator;
}

BrowsersForOptions::~BrowsersForOptions()
{
    if (g_lent == &m_integrator)
        g_lent = nullptr;
}

std::vector<GeneralBrowserRow> BrowsersForOptions::ListedBrowsers()
{
    CBrowsersIntegration& list = m_integrator.BrowserList();
    list.Load();
    std::vector<GeneralBrowserRow> rows;
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        GeneralBrowserRow row;
        row.name = list[i].displayName;
        row.data = static_cast<int>(i);
        row.checked = list[i].integrate != 0;
        rows.push_back(row);
    }
    return rows;
}

void BrowsersForOptions::StoreListedBrowsers(const std::vector<int>& integrate)
{
    CBrowsersIntegration& list = m_integrator.BrowserList();
    for (INT_PTR i = 0; i < list.GetSize() && static_cast<size_t>(i) < integrate.size(); ++i)
        if (integrate[static_cast<size_t>(i)] >= 0)
            list[i].integrate = integrate[static_cast<size_t>(i)] ? 1 : 0;
    list.Save();
    m_integrator.RefreshIntegration();
}

bool BrowsersForOptions::AddListedBrowser(HWND owner, GeneralBrowserRow& added)
{
    BrowserInstall* install = nullptr;
    CString path;
    const int type = m_integrator.AskBrowserExePath(owner, &install, path, kBrowserUnknown, true);
    if (type != kBrowserUnknown && install) {
        if (m_integrator.OfferExtensionInstall(install, type, true, false))
            MarkFoundAndIntegrated(m_integrator, type);
        m_integrator.SaveBIA();
    } else if (path.IsEmpty()) {
        return false;
    }
    // A short 8.3 name stands for the long one.
    if (strchr(static_cast<const char*>(BaseName(path)), '~'))
        path = GetShellPathName(path);
    const CString base = BaseName(path);
    if (base.IsEmpty())
        return false;
    CBrowsersIntegration& list = m_integrator.BrowserList();
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        if (list[i].displayName.CompareNoCase(base) == 0)
            return false;
    CString product = ProductName(path);
    if (product.IsEmpty())
        product = base;
    const INT_PTR before = list.GetSize();
    list.AddBrowser(base, product);
    if (list.GetSize() == before)
        return false;
    added.name = product;
    added.data = static_cast<int>(before);
    return true;
}

std::vector<GeneralBrowserRow> BrowsersForOptions::DetectedBrowsers()
{
    std::vector<GeneralBrowserRow> rows;
    const CArray<DetectedBrowser*, DetectedBrowser*>& records = m_integrator.DetectedBrowsers();
    for (INT_PTR i = 0; i < records.GetSize(); ++i) {
        const DetectedBrowser* record = records[i];
        if (!record)
            continue;
        if (ListedOnlyWhenFound(record->type) && !m_integrator.BrowserList().IsBrowserFound(FamilyKey(record->type)))
            continue;
        GeneralBrowserRow row;
        row.name = record->listName;
        row.data = record->type;
        row.checked = record->integrate && record->found;
        rows.push_back(row);
    }
    return rows;
}

bool BrowsersForOptions::SwitchBrowser(HWND owner, int type, bool on)
{
    if (type == kBrowserIE) {
        m_integrator.SetIEIntegration(on ? 1 : 0, 1);
        if (DetectedBrowser* record = m_integrator.FindRecord(kBrowserIE))
            record->integrate = on ? 1 : 0;
        m_integrator.SaveBIA();
        return on;
    }
    if (type == kBrowserOpera || type == kBrowserChrome || type == kBrowserSafari) {
        if (on)
            OrxMessageBox(owner, GetFixedText(20864), GetFixedText(20713), MB_OK);
        return false;
    }
    return SwitchFamilyBrowser(owner, type, on);
}

bool BrowsersForOptions::SwitchFamilyBrowser(HWND owner, int type, bool on)
{
    if (m_integrator.BrowserList().IsBrowserFound(FamilyKey(type))) {
        if (DetectedBrowser* record = m_integrator.FindRecord(type))
            record->integrate = on ? 1 : 0;
        m_integrator.SaveBIA();
        return on;
    }
    if (!on)
        return false;
    m_integrator.DetectBrowsers();
    DetectedBrowser* record = m_integrator.FindRecord(type);
    BrowserInstall* install = record && record->installs.GetSize() > 0 ? &record->installs[0] : nullptr;
    if (!install) {
        CString name;
        if (!m_integrator.GetBrowserName(type, name) || name.IsEmpty())
            name = "this";
        // The text may come from a language file: its "%s" is replaced, never used as a format.
        std::string text = GetFixedText(20712);
        const size_t at = text.find("%s");
        if (at != std::string::npos)
            text.replace(at, 2, static_cast<const char*>(name));
        OrxMessageBox(owner, text.c_str(), GetFixedText(20713), MB_OK);
        CString path;
        if (m_integrator.AskBrowserExePath(owner, &install, path, type, false) == kBrowserUnknown || !install)
            return false;
    }
    if (!m_integrator.OfferExtensionInstall(install, type, true, false))
        return false;
    MarkFoundAndIntegrated(m_integrator, type);
    m_integrator.SaveBIA();
    return true;
}

bool BrowsersForOptions::ShowDetails(HWND owner, int type)
{
    return ShowBrowserDetails(owner, type);
}

int BrowsersForOptions::AddDetectedBrowser(HWND owner)
{
    BrowserInstall* install = nullptr;
    CString path;
    const int type = m_integrator.AskBrowserExePath(owner, &install, path, kBrowserUnknown, false);
    if (type == kBrowserUnknown)
        return 0;
    if (!install) {
        OrxMessageBox(owner, GetFixedText(20864), GetFixedText(20713), MB_OK | MB_ICONWARNING);
        m_integrator.SaveBIA();
        return 0;
    }
    if (m_integrator.OfferExtensionInstall(install, type, true, false))
        MarkFoundAndIntegrated(m_integrator, type);
    m_integrator.SaveBIA();
    return type;
}

void BrowsersForOptions::ReintegrateAll()
{
    m_integrator.InstallExtensionsInBrowsers(1);
}

void BrowsersForOptions::RunClickAgent(bool on)
{
    if (on)
        m_integrator.StartClickAgent();
    else
        m_integrator.StopClickAgent();
}

int SwitchLentAdvancedIntegration(int on)
{
    return g_lent ? g_lent->SetAdvancedIntegration(on) : 0;
}

int LentAdvancedIntegrationOn()
{
    return g_lent ? g_lent->IsAdvancedIntegration() : 0;
}

int LentDriverLoads()
{
    int flag = 0;
    return g_lent ? g_lent->CheckDriver(&flag) : 0;
}
