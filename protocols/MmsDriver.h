// protocols/MmsDriver.h
#pragma once
#include "engine/SessionManager.h"

// The driver of mms downloads: sixteen MMS connections and one MMS session, run as every protocol
// runs its session.
class MmsDriver : public ProtocolDriver {
public:
    int Run(SessionManager& download) override;
};

MmsDriver& GetMmsDriver();
// Puts the MMS driver in the engine's table (the program does so at start).
void InstallMmsDriver();
