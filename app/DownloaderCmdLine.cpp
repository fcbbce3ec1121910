// app/DownloaderCmdLine.cpp
#include "app/DownloaderCmdLine.h"
#include "foundation/GlobalErrorLog.h"
#include "platform/mfc/CException.h"
#include <cstring>

namespace {

// rtmp beside the others: every scheme the program downloads can be given to /d (the README's
// main job takes an address of each).
const char* const kAcceptedPrefixes[] = {"https://", "http://", "ftp://", "mms://", "rtmp://"};

bool HasAcceptedPrefix(const char* text)
{
    for (const char* prefix : kAcceptedPrefixes) {
        if (_strnicmp(text, prefix, std::strlen(prefix)) == 0)
            return true;
    }
    return false;
}

} // namespace

void DownloaderCmdLine::ParseParam(const char* lpszParam, BOOL bFlag, BOOL bLast)
{
    try {
        if (!lpszParam)
            return;
        if (pendingArgument == 0) {
            if (bFlag)
                ParseSwitch(lpszParam);
            else
                CCommandLineInfo::ParseParam(lpszParam, bFlag, bLast);
            return;
        }
        if (bFlag) {
            pendingArgument = 0;
            return;
        }
        TakeArgument(lpszParam);
    } catch (CException* e) {
        e->Delete();
        LogUnknownError("DownloaderCmdLine::ParseParam(LPCTSTR lpszParam, BOOL bFlag, BOOL bLast)");
    } catch (...) {
        LogUnknownError("DownloaderCmdLine::ParseParam(LPCTSTR lpszParam, BOOL bFlag, BOOL bLast)");
    }
}

void DownloaderCmdLine::ParseSwitch(const char* name)
{
    const struct {
        const char* name;
        BYTE DownloaderCmdLine::*flag;
        INT32 pending;
    } switches[] = {
        {"download", &DownloaderCmdLine::download, 0},
        {"onboot", &DownloaderCmdLine::onBoot, 0},
        {"rtr", &DownloaderCmdLine::installerRun, 0},
        {"forcerbt", &DownloaderCmdLine::forceReboot, 0},
        {"rbmsg", &DownloaderCmdLine::rebootPrompt, 0},
        {"isupdt", &DownloaderCmdLine::installedIsUpdate, 0},
        {"Embedding", &DownloaderCmdLine::embedding, 0},
        {"d", &DownloaderCmdLine::urlGiven, 1},
        {"p", nullptr, 2},
        {"f", nullptr, 3},
        {"s", &DownloaderCmdLine::startQueue, 0},
        {"q", &DownloaderCmdLine::exitWhenDone, 0},
        {"n", &DownloaderCmdLine::quiet, 0},
        {"h", &DownloaderCmdLine::hangUpWhenDone, 0},
        {"a", &DownloaderCmdLine::addOnly, 0},
    };
    for (const auto& s : switches) {
        if (_stricmp(name, s.name) != 0)
            continue;
        if (s.flag)
            this->*(s.flag) = 1;
        pendingArgument = s.pending;
        return;
    }
    CCommandLineInfo::ParseParam(name, TRUE, FALSE);
}

void DownloaderCmdLine::TakeArgument(const char* text)
{
    switch (pendingArgument) {
    case 1:
        if (HasAcceptedPrefix(text))
            url = text;
        break;
    case 2:
        folder = text;
        break;
    case 3:
        localName = text;
        break;
    }
    pendingArgument = 0;
}
