// app/ServiceSetup.cpp
#include "app/ServiceSetup.h"
#include "app/LanguageOffer.h"
#include "integration/CReportForDevelopersDlg.h"
#include "options/CDownloadComponents.h"
#include "options/CUpdateNoticeDlg.h"
#include "options/UpdaterLaunch.h"

namespace {

// Language files come from the server their index came from; the user was asked already.
bool DownloadLanguageComponent(const char* serverFolder, const char* fileName, const wchar_t* target)
{
    return DownloadComponent(NULL, nullptr, LanguageServerAddress(), serverFolder, fileName, target);
}

} // namespace

DownloadUi* InstallServiceDownloads(DownloadUi& programUi, void (*releaseInstance)())
{
    static UpdateNoticeUi ui(programUi);
    InstallHelpFileDownloads();
    InstallVendorReports();
    SetComponentDownloader(&DownloadLanguageComponent);
    SetInstanceReleaser(releaseInstance);
    return &ui;
}
