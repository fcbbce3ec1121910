// app/DownloaderCmdLine.cpp
#include "app/DownloaderCmdLine.h"
#include "foundation/GlobalErrorLog.h"
#include "platform/mfc/CException.h"
#include <shellapi.h>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

// rtmp beside the others: every scheme the program downloads can be given to /d (the README's
// main job takes an address of each).
const char* const kAcceptedPrefixes[] = {"https://", "http://", "ftp://", "mms://", "rtmp://"};

const char kNoAddressLine[] =
    "Download failed: the address given with /d does not begin with http://, https://, ftp://, mms:// or rtmp://.\n";
const char kRefusedAddressLine[] =
    "Download failed: the address given with /d was refused (it is too long, or holds control characters or a broken "
    "host, port or path).\n";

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

void DownloaderCmdLine::TakeWideArguments()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return;
    TakeWideArguments(argc, argv);
    LocalFree(argv);
}

// The narrow parse's steps for the two texts that are paths: a switch ends a pending argument,
// /p and /f make the next plain parameter theirs.
void DownloaderCmdLine::TakeWideArguments(int argc, const wchar_t* const* argv)
{
    try {
        int pending = 0;
        for (int i = 1; i < argc; ++i) {
            const wchar_t* param = argv[i];
            if (param[0] == L'-' || param[0] == L'/') {
                const wchar_t* name = param + 1;
                if (pending)
                    pending = 0;
                else if (_wcsicmp(name, L"d") == 0)
                    pending = 1;
                else if (_wcsicmp(name, L"p") == 0)
                    pending = 2;
                else if (_wcsicmp(name, L"f") == 0)
                    pending = 3;
                continue;
            }
            if (pending == 2)
                folderW = param;
            else if (pending == 3)
                localNameW = param;
            pending = 0;
        }
        if (folderW.GetLength() > 1) {
            DWORD size = GetFullPathNameW(folderW.GetText(), 0, NULL, NULL);
            std::vector<wchar_t> full(size + 1, L'\0');
            if (size && GetFullPathNameW(folderW.GetText(), size + 1, full.data(), NULL) < size + 1)
                folderW = full.data();
            else
                folderW.Empty();
        }
    } catch (CException* e) {
        e->Delete();
        LogUnknownError("DownloaderCmdLine::TakeWideArguments()");
    } catch (...) {
        LogUnknownError("DownloaderCmdLine::TakeWideArguments()");
    }
}

void DownloaderCmdLine::TellRefusedAddress() const
{
    const char* line = url.IsEmpty() ? kNoAddressLine : kRefusedAddressLine;
    GlobalErrorLog().Write(line, 1);
    HANDLE out = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (out && out != INVALID_HANDLE_VALUE)
        WriteFile(out, line, (DWORD)std::strlen(line), &written, NULL);
}
