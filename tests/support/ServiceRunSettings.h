// tests/support/ServiceRunSettings.h
#pragma once
#include "engine/DownloadUi.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include <string>

namespace orxtest {

// The settings a service run of a test needs: English texts, the settings key opened afresh (in the
// test's scratch registry), the temporary folder, and the engine's boxes going to ui.
inline bool PrepareServiceRun(const std::string& tempFolder, DownloadUi* ui)
{
    ResetFixedTextsToEnglish();
    CloseGlobalOrxRegKeyForTests();
    if (!OpenGlobalOrxRegKey())
        return false;
    WriteSettingString("TempPath", tempFolder.c_str());
    SetDownloadUi(ui);
    return true;
}

} // namespace orxtest
