// integration/CBrowsersIntegratorOffer.cpp
#include "integration/CBrowsersIntegrator.h"
#include "integration/CSelectBrowsersDlg.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/SettingsKey.h"
#include "integration/BrowserRegistryText.h"
#include "platform/OrxMessageBox.h"
#include <cstdio>
#include <vector>

namespace {

const int kExtensionVersion = 727;

#ifdef ORX_TEST_SEAMS
std::function<INT_PTR(CBrowsersIntegrator&, int&, int&)> g_selection;
#endif

struct Candidate {
    DetectedBrowser* record;
    INT_PTR copy;
    BrowserInstall& Install() const { return record->installs[copy]; }
};

int Ask(LangTextId format, const char* name, const char* version, UINT flags)
{
    char text[1024];
    std::snprintf(text, sizeof(text), GetFixedText(format), name, version);
    return OrxMessageBox(NULL, text, GetFixedText(20713), flags);
}

INT_PTR RunSelection(CBrowsersIntegrator& integrator, int& supported, int& unsupported)
{
#ifdef ORX_TEST_SEAMS
    if (g_selection)
        return g_selection(integrator, supported, unsupported);
#endif
    CSelectBrowsersDlg dialog(&integrator);
    INT_PTR result = dialog.DoModal();
    supported = dialog.selectedSupported;
    unsupported = dialog.selectedUnsupported;
    return result;
}

// The entry of the record of the type whose program is the path, marked default; null when none.
BrowserInstall* MarkDefault(CBrowsersIntegrator& integrator, int type, const CString& path)
{
    DetectedBrowser* record = integrator.FindRecord(type);
    for (INT_PTR i = 0; record && i < record->installs.GetSize(); ++i)
        if (lstrcmpiA(record->installs[i].exePath, path) == 0) {
            record->installs[i].defaultBrowser = 1;
            return &record->installs[i];
        }
    return nullptr;
}

CString NameOr(CBrowsersIntegrator& integrator, int type, const char* fallback)
{
    CString name;
    return integrator.GetBrowserName(type, name) ? name : CString(fallback);
}

} // namespace

#ifdef ORX_TEST_SEAMS
void SetBrowserSelectionForTests(std::function<INT_PTR(CBrowsersIntegrator&, int&, int&)> select)
{
    g_selection = select;
}
#endif

void CBrowsersIntegrator::InstallExtensionsInBrowsers(int)
{
    try {
        extensionsOffered = 1;
        SaveIntToReg("mzcc_ext_vers", kExtensionVersion);
        SaveIntToReg("intAOFRWE", 1);
        DetectBrowsers();
        registryExtensionInstalled = 0;
        CString path;
        int type = kBrowserUnknown;
        if (GetDefaultBrowser(path, type)) {
            BrowserInstall* entry = MarkDefault(*this, type, path);
            if (type > kBrowserIE && entry && OfferExtensionInstall(entry, type, true, true))
                FindRecord(type)->found = 1;
            if (type == kBrowserIE)
                OrxMessageBox(NULL, GetFixedText(20726), GetFixedText(20713), MB_OK | MB_ICONINFORMATION);
        }
        if (firefox15Detected && !registryExtensionInstalled && InstallMozillaComponent(false))
            OrxMessageBox(NULL, GetFixedText(20721), GetFixedText(20713), MB_OK | MB_ICONINFORMATION);
        std::vector<Candidate> candidates;
        for (INT_PTR i = 0; i < detectedBrowsers.GetSize(); ++i) {
            DetectedBrowser* record = detectedBrowsers[i];
            for (INT_PTR j = 0; record->type > kBrowserIE && j < record->installs.GetSize(); ++j) {
                const BrowserInstall& install = record->installs[j];
                if (!install.defaultBrowser && (!install.registryExtension || install.extensionInstalled))
                    candidates.push_back({record, j});
            }
        }
        if (candidates.size() == 1) {
            const Candidate& only = candidates[0];
            if (Ask(20727, NameOr(*this, only.record->type, "???"), only.Install().version,
                    MB_YESNO | MB_ICONQUESTION) == IDYES) {
                OfferExtensionInstall(&only.Install(), only.record->type, true, false);
                only.record->found = 1;
            }
        } else if (candidates.size() > 1) {
            int supported = 0, unsupported = 0;
            if (RunSelection(*this, supported, unsupported) == IDOK) {
                if (supported > 0)
                    OrxMessageBox(NULL, GetFixedText(20728), GetFixedText(20713), MB_OK | MB_ICONINFORMATION);
                for (const Candidate& c : candidates)
                    if (c.Install().selected) {
                        OfferExtensionInstall(&c.Install(), c.record->type, false, false);
                        c.record->found = 1;
                    }
            }
        }
        SaveBIA();
    } catch (...) {
        GlobalErrorLog().Write("Unkerrin CBrIntr:InstallExtensionsInBrowsers\n", 1);
    }
}

int CBrowsersIntegrator::CheckExtensionVersion()
{
    try {
        if (g_orxRegKey && ReadRegDword(g_orxRegKey, "mzcc_ext_vers", 0) >= static_cast<DWORD>(kExtensionVersion))
            return 0;
        if (!SaveIntToReg("mzcc_ext_vers", kExtensionVersion) || extensionsOffered)
            return 0;
        DetectBrowsers();
        CString path;
        int type = kBrowserUnknown;
        if (GetDefaultBrowser(path, type)) {
            BrowserInstall* entry = MarkDefault(*this, type, path);
            if (type >= kBrowserFirefox && entry && entry->extensionSupported && entry->extensionInstalled &&
                Ask(20784, NameOr(*this, type, "your"), entry->version, MB_YESNO | MB_ICONQUESTION) == IDYES)
                ReinstallExtension(entry, type, true);
        }
        std::vector<Candidate> others;
        for (INT_PTR i = 0; i < detectedBrowsers.GetSize(); ++i) {
            DetectedBrowser* record = detectedBrowsers[i];
            for (INT_PTR j = 0; record->type > kBrowserIE && j < record->installs.GetSize(); ++j) {
                const BrowserInstall& install = record->installs[j];
                if (!install.defaultBrowser && install.extensionSupported && install.extensionInstalled)
                    others.push_back({record, j});
            }
        }
        if (others.size() == 1) {
            const Candidate& only = others[0];
            if (Ask(20784, NameOr(*this, only.record->type, "your"), only.Install().version,
                    MB_YESNO | MB_ICONQUESTION) == IDYES)
                ReinstallExtension(&only.Install(), only.record->type, true);
        } else if (others.size() > 1 &&
                   OrxMessageBox(NULL, GetFixedText(20785), GetFixedText(20713), MB_YESNO | MB_ICONQUESTION) == IDYES) {
            OrxMessageBox(NULL, GetFixedText(20728), GetFixedText(20713), MB_OK | MB_ICONINFORMATION);
            for (const Candidate& c : others)
                ReinstallExtension(&c.Install(), c.record->type, false);
        }
        SaveBIA();
    } catch (...) {
        GlobalErrorLog().Write("Unkerrin CBrIntr:CheckExtensionVersion\n", 1);
    }
    return 0;
}
