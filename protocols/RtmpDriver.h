// protocols/RtmpDriver.h
#pragma once
#include "engine/SessionManager.h"

// The driver of rtmp downloads: sixteen RTMP connections and one RTMP session.
class RtmpDriver : public ProtocolDriver {
public:
    int Run(SessionManager& download) override;
};

RtmpDriver& GetRtmpDriver();
// Puts the RTMP driver in the engine's table (the program does so at start).
void InstallRtmpDriver();
