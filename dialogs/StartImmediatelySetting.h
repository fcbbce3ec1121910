// dialogs/StartImmediatelySetting.h
#pragma once
#include <windows.h>
#include "engine/EngineServices.h"

// Whether new downloads start while their "Download File Info" dialog is still open, and the
// one-time notice about it shown by "Download Later".
class StartImmediatelySetting {
public:
    void Load();
    void set_startImmediately(BYTE flag);
    // True when the notice was shown now.
    bool ShowDownloadLaterNotice();

    BYTE startImmediately = 1;
    BYTE noticeShown = 0;
    BYTE noticeShownInSession = 0;
};

extern StartImmediatelySetting g_startImmediatelySetting;

// The setting as the engine reads it (engine/EngineServices.h); the program installs it.
StartImmediatelySource* StartImmediatelySettingSource();
