// options/CheckUpdate.cpp
#include "options/CheckUpdate.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "options/CConfirm.h"
#include "options/CQuickUpdateDlg.h"
#include "options/CUpdateNoticeDlg.h"
#include "options/ServiceDownload.h"
#include "options/UpdateSettings.h"
#include "platform/OrxMessageBox.h"
#include "platform/mfc/CException.h"
#include <string>

namespace {

const DWORD kPollMs = 200;

// The version file of the update host; false when it did not arrive whole.
bool FetchVersionFile(const UpdateEndpoint& endpoint, int automatic, std::string* text)
{
    ServiceDownload version;
    if (!version.SetAddress(endpoint.server, kVersionFileFolder, kVersionFileName))
        return false;
    version.SetLogin(endpoint.user, endpoint.password);
    version.SetRunMode(automatic ? kRunSilentService : kRunUpdateCheck);
    version.SetByteLimit(kLongestVersionFile);
    version.SetNoQuestions();
    if (!version.Start())
        return false;
    // The exit's stop reaches the download; it ends within a second then.
    while (version.Poll() == ServiceDownload::kRunning)
        Sleep(kPollMs);
    bool read = version.Poll() == ServiceDownload::kComplete && version.ReadFile(kLongestVersionFile, text);
    version.Discard();
    return read;
}

void Confirm(const UpdateEndpoint& endpoint, const std::string& text, const std::string& notes, CDUP* dialUp)
{
    CConfirm confirm(NULL);
    confirm.releaseDate = text.substr(0, 8).c_str();
    confirm.notes = notes;
    confirm.dialUp = dialUp;
    confirm.endpoint = endpoint;
    confirm.DoModal();
}

} // namespace

bool CheckUpdate(int automatic, CDUP* dialUp)
{
    try {
        if (ServiceRunsStopping())
            return false;
        const UpdateEndpoint endpoint = ReadUpdateEndpoint();
        std::string text;
        bool arrived;
        {
            QuickUpdateProgress progress;
            if (!automatic)
                progress.Start();
            arrived = FetchVersionFile(endpoint, automatic, &text);
        }
        if (!arrived) {
            if (automatic && TakeUpdateNoticeDue() && !ServiceRunsStopping())
                ShowUpdateNoticeDialog();
            return true;
        }
        std::string notes;
        switch (JudgeVersionFile(text, kBuildDate, &notes)) {
        case kVersionNewer:
            if (!ServiceRunsStopping())
                Confirm(endpoint, text, notes, automatic ? nullptr : dialUp);
            break;
        case kVersionCurrent:
            if (!automatic)
                OrxMessageBox(NULL, GetFixedText(20151), GetFixedText(20428),
                              MB_OK | MB_ICONINFORMATION | MB_TOPMOST | MB_SETFOREGROUND);
            break;
        case kVersionUnknown:
            GlobalErrorLog().Write("The update host's version file holds no release date\n", 1);
            break;
        }
        return true;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    GlobalErrorLog().Write("Unknown error during CheckUpdate()\n", 1);
    return false;
}

DWORD WINAPI UpdateCheckThreadProc(LPVOID dialUp)
{
    try {
        CheckUpdate(0, static_cast<CDUP*>(dialUp));
    } catch (...) {
        return 0;
    }
    return 1;
}

DWORD WINAPI AutoUpdateCheckThreadProc(LPVOID dialUp)
{
    try {
        CheckUpdate(1, static_cast<CDUP*>(dialUp));
    } catch (...) {
    }
    return 1;
}
