// dialogs/StartImmediatelySetting.cpp
#include "dialogs/StartImmediatelySetting.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "platform/OrxMessageBox.h"

StartImmediatelySetting g_startImmediatelySetting;

namespace {

bool SettingExists(const char* name)
{
    return g_orxRegKey && RegQueryValueExA(g_orxRegKey, name, NULL, NULL, NULL, NULL) == ERROR_SUCCESS;
}

} // namespace

void StartImmediatelySetting::Load()
{
    startImmediately = ReadSettingDword("startImmediately", startImmediately) != 0 ? 1 : 0;
    if (SettingExists("StImmMsg"))
        noticeShown = 1;
}

void StartImmediatelySetting::set_startImmediately(BYTE flag)
{
    startImmediately = flag ? 1 : 0;
    WriteSettingDword("startImmediately", startImmediately);
}

bool StartImmediatelySetting::ShowDownloadLaterNotice()
{
    if (noticeShown || !startImmediately)
        return false;
    noticeShown = 1;
    WriteSettingDword("StImmMsg", 1);
    OrxMessageBox(NULL, GetFixedText(20700), GetFixedText(20701), MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
    noticeShownInSession = 1;
    return true;
}

namespace {

class SettingSource : public StartImmediatelySource {
public:
    bool StartImmediately() override { return g_startImmediatelySetting.startImmediately != 0; }
};

} // namespace

StartImmediatelySource* StartImmediatelySettingSource()
{
    static SettingSource source;
    return &source;
}
