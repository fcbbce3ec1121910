// engine/SessionSpeed.cpp
// Speed over a short window (reports every 100 ms) and a long one (40 s), the 2.5 s cycle with its
// volume report and registry counters.  Every duration comes from the monotonic engine clock.
#include "engine/EngineServices.h"
#include "engine/Session.h"
#include "engine/EngineClock.h"
#include "scheduler/SpeedLimiterSettings.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <cstdio>
#include <ctime>

void Session::StampTime()
{
    activityStamp = (int)(GetEngineClock().NowMs() / 1000);
}

void Session::SetSpeedBaseline()
{
    baselineMs = GetEngineClock().NowMs();
    if (baselineBytes == 0 && chunks.resumedBytes != 0)
        baselineBytes = chunks.resumedBytes;
    else
        baselineBytes = downloaded;
}

void Session::WriteCounters()
{
    if (!downloadKey)
        return;
    RegSetValueExA(downloadKey, "Downloaded", 0, REG_NONE, (const BYTE*)&downloaded, sizeof(downloaded));
    if (speed > 100) {
        DWORD v = (DWORD)speed;
        RegSetValueExA(downloadKey, "Speed", 0, REG_DWORD, (const BYTE*)&v, sizeof(v));
    }
    if (url && url->scheme == kUrlSchemeRtmp)
        RegSetValueExA(downloadKey, "dwnlDuration", 0, REG_NONE, (const BYTE*)&downloadedDuration,
                       sizeof(downloadedDuration));
}

void Session::ResetDownlInCycle()
{
    try {
        cycleStart = GetEngineClock().NowMs();
        cycleBytes = 0;
        msSinceBaseline = cycleStart - baselineMs;
        bytesSinceBaseline = downloaded - baselineBytes;
        WriteCounters();
    } catch (...) {
        Log("Unknown error during Session::ResetDownlInCycle()\n");
    }
}

void Session::QuotaExchange(HWND wnd, QuotaReport& report, bool final, bool markFinal)
{
    if (final && markFinal)
        report.reply = -5;
    // The owner writes its answer into the record, so it reaches the record only by its key.
    ScopedRecordKey record(kRecordQuotaReport, &report);
    SendMessageA(wnd, WM_COMMAND, ID_QUOTA_REPORT, record.Key());
    // The owner answers -1 while the volume limit holds the download; a stop ends the wait.
    while (report.reply == -1 && !stop) {
        Sleep(100);
        report.bytes = 0;
        report.reply = 1;
        SendMessageA(wnd, WM_COMMAND, ID_QUOTA_REPORT, record.Key());
    }
}

void Session::CalcSpeed(bool final, bool limiterOn)
{
    try {
        now = GetEngineClock().NowMs();
        __int64 d = now - cycleStart;
        __int64 limit = CurrentSpeedLimiterValues().maxSpeed;
        if (!final) {
            msSinceBaseline = now - baselineMs;
            bytesSinceBaseline = downloaded - baselineBytes;
            if (msSinceBaseline != 0 || prevWindowMs != 0) {
                // The rate as measured: a tenth more made the rate shown too high and the time
                // left too short.
                longSpeed = (int)((double)(bytesSinceBaseline + prevWindowBytes) * 1000.0 /
                                  (double)(msSinceBaseline + prevWindowMs));
                if (limiterOn && (int)(DWORD)limit < longSpeed)
                    longSpeed = (int)(DWORD)limit;
                if (msSinceBaseline > 40000) {
                    prevWindowBytes = bytesSinceBaseline;
                    prevWindowMs = msSinceBaseline;
                    SetSpeedBaseline();
                    if (longSpeed < 512000)
                        chunks.SaveDataFromRAM();
                }
            }
            if (d - lastReportMs > 100) {
                __int64 span = prevCycleMs + d;
                speed = span > 0 ? (int)((double)(prevCycleBytes + cycleBytes) * 1000.0 / (double)span) : 0;
                if (speed > maxSpeed)
                    maxSpeed = speed;
                if (limiterOn && limit < (__int64)speed)
                    speed = (int)limit;
                msSinceBaseline = now - baselineMs;
                bytesSinceBaseline = downloaded - baselineBytes;
                if (HWND wnd = Wnd(progressWnd)) {
                    sessionInfo.fileSize = fileSize;
                    sessionInfo.downloaded = downloaded;
                    sessionInfo.speed = speed;
                    SendRecordCommand(wnd, ID_PRG_SESSION_INFO, kRecordSessionInfo, &sessionInfo);
                }
                if (HWND wnd = Wnd(ownerWnd)) {
                    TransferInfo info = {(INT32)downloadId, downloaded, speed};
                    ScopedRecordKey record(kRecordTransferInfo, &info);
                    SendMessageA(wnd, WM_COMMAND, ID_TRANSFER_INFO, record.Key());
                }
                if (grabberWnd && grabberItem) {
                    TransferInfo info = {(INT32)grabberItemIndex, downloaded, speed};
                    ScopedRecordKey record(kRecordTransferInfo, &info);
                    SendMessageA(grabberWnd, ID_TRANSFER_INFO, 0, record.Key());
                }
                lastReportMs = d;
            }
        }
        if (d > 2500 || final) {
            prevCycleBytes = cycleBytes;
            prevCycleMs = d;
            QuotaReport report = {(int)downloadId, 0, prevCycleBytes, 0};
            ResetDownlInCycle();
            lastReportMs = 0;
            if (prevCycleBytes != 0) {
                if (HWND wnd = Wnd(ownerWnd))
                    QuotaExchange(wnd, report, final, true);
                else if (grabberWnd)
                    QuotaExchange(grabberWnd, report, final, false);
            }
        }
        if (speed != 0) {
            LogFormat(log, "time %ld, speed %ld, downl %I64d Bytes\n", (long)std::time(NULL), (long)speed, downloaded);
        }
    } catch (...) {
        Log("Unknown error during Session::CalcSpeed()\n");
    }
}
