// grabber/engine/GrHelperLogin.cpp
// The manual login before a crawl: the login page fetched, then shown by a helper until the user
// presses OK or Cancel.
#include "engine/EngineClock.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "grabber/engine/GrHlpCommandLine.h"
#include "grabber/engine/GrHlpSink.h"
#include "grabber/engine/GrMessages.h"
#include "platform/OrxMessageBox.h"
#include "urlmodel/SiteLoginStore.h"
#include "urlmodel/UH.h"
#include <memory>

namespace {

const int kLoginWaitKind = 7;


} // namespace

bool Gr::GetLoginPage()
{
    UH parsed;
    std::unique_ptr<SessionManager> download(new SessionManager);
    if (!parsed.Parse(manualLoginUrl, CP_ACP) || parsed.SetSmUrl(download.get(), FALSE) != 0) {
        OrxMessageBox(NULL, GetFixedText(20663), GetFixedText(20592), MB_OK | MB_ICONWARNING);
        return false;
    }
    if (SiteLoginsPtr)
        SiteLoginsPtr->ApplyLogin(*download);
    GrPrepareHelperFetch(*download);
    download->runMode = kRunGrabberLoginPage;
    if (mainWnd)
        SendMessageA(mainWnd, WM_COMMAND, GRM_WAIT_OPEN, kLoginWaitKind);
    const bool fetched = download->DoDownload(1) == 0 && GrWaitForFetch(*this, *download);
    if (mainWnd)
        SendMessageA(mainWnd, WM_COMMAND, GRM_WAIT_CLOSE, 0);
    bool kept = false;
    if (fetched && download->url.localFileName && !tmpFolder.IsEmpty()) {
        loginPageFile.Format("%smanuallogin.html", tmpFolder.GetString());
        kept = MoveFileExA(download->url.localFileName, loginPageFile, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != 0;
    }
    if (!kept) {
        if (!closing && download->result != 0)
            download->OnDownloadResult(1, 0, GetFixedText(20662));
        if (download->url.localFileName)
            DeleteFileA(download->url.localFileName);
        DisposeDownload(download.release(), false);
        return false;
    }
    loginPageType = download->url.contentType ? download->url.contentType : "";
    download->url.ToString(loginFinalUrl, FALSE);
    if (loginFinalUrl.IsEmpty())
        loginFinalUrl = manualLoginUrl;
    DisposeDownload(download.release(), false);
    return true;
}

std::unique_ptr<GrHelperRec> Gr::CrBaseP()
{
    try {
        std::unique_ptr<GrHelperRec> record(new GrHelperRec);
        record->requestId = GRHLP_LOGIN_ID;
        record->engineWindow = asyncWnd;
        record->login = 1;
        record->pageAddress = loginFinalUrl;
        record->pageFile = loginPageFile;
        record->deleteFile = 1;
        return record;
    } catch (...) {
        GrLogUnk("CrBaseP");
        return std::unique_ptr<GrHelperRec>();
    }
}

bool Gr::ShowMLDlg(std::unique_ptr<GrHelperRec> record)
{
    try {
        if (!record)
            return false;
        if (emptyPage.IsEmpty())
            CreateEHTML();
        const std::wstring program = GrHelperProgram(*this);
        GrHlpLoginTexts texts;
        const bool language = g_languageManager.languageFileInUse != FALSE;
        if (language)
            texts = {GetFixedText(20636), GetFixedText(20637), GetFixedText(20638), GetFixedText(20639)};
        std::wstring line;
        if (GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES ||
            !GrHlpLoginCommandLine(program, helperWnd, loginPageFile, loginPageType, loginFinalUrl,
                                   language ? &texts : NULL, line))
            return false;
        PROCESS_INFORMATION process;
        if (!GrHlpStartProcess(program, line, true, process))
            return false;
        CloseHandle(process.hThread);
        record->process = process.hProcess;
        record->processId = process.dwProcessId;
        CSingleLock lock(&helperLock, TRUE);
        record->startTime = GrHelperNow(*this);
        record->running = 1;
        loginHelper = record.get();
        helpers.push_back(std::make_pair(static_cast<long>(GRHLP_LOGIN_ID), std::move(record)));
        return true;
    } catch (...) {
        GrLogUnk("ShowMLDlg");
        return false;
    }
}
