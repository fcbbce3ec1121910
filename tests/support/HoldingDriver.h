// tests/support/HoldingDriver.h
#pragma once
// The protocol driver of every scheme in tests of the main window: a run is held until its
// download is stopped, and then ends as stopped by the user.
#include "engine/SessionManager.h"

namespace orxtest {

class HoldingDriver : public ProtocolDriver {
public:
    HoldingDriver()
    {
        for (DWORD s = kUrlSchemeFtp; s <= kUrlSchemeRtmp; ++s)
            SetProtocolDriver(s, this);
    }
    ~HoldingDriver() override
    {
        for (DWORD s = kUrlSchemeFtp; s <= kUrlSchemeRtmp; ++s)
            SetProtocolDriver(s, NULL);
    }
    int Run(SessionManager& d) override
    {
        InterlockedIncrement(&runs);
        Hold hold;
        d.SetRunningSession(&hold);
        WaitForSingleObject(hold.stopped, 30000);
        d.SetRunningSession(NULL);
        d.result = 30016;
        d.FinishRun();
        return d.result;
    }
    volatile LONG runs = 0;

private:
    struct Hold : SessionControl {
        Hold() : stopped(CreateEventA(NULL, TRUE, FALSE, NULL)) {}
        ~Hold() override { CloseHandle(stopped); }
        void Stop() override { SetEvent(stopped); }
        void SaveSpeedLimiterMode() override {}
        void EraseChunks() override {}
        void FillRunView(RunView& view, int) override { view.running = true; }
        void SetSpeedLimiter(bool) override {}
        HANDLE stopped;
    };
};

} // namespace orxtest
