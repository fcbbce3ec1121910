// grabber/engine/GrHelperBridge.cpp
// Window 2's side of the helper channel: helpers started for explored pages (two at most) and for
// the manual login page, their hellos, records and reports, the watchdog and their close.
#include "engine/EngineClock.h"
#include "engine/EngineServices.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "grabber/engine/GrHlpCommandLine.h"
#include "grabber/engine/GrHlpSink.h"
#include "grabber/engine/GrItem.h"
#include "grabber/engine/GrMessages.h"

namespace {

bool FileExistsW(const std::wstring& path)
{
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The process that owns the window, 0 for none.
DWORD ProcessOf(WPARAM window)
{
    DWORD process = 0;
    if (window && IsWindow(reinterpret_cast<HWND>(window)))
        GetWindowThreadProcessId(reinterpret_cast<HWND>(window), &process);
    return process;
}

// A record of a helper: taken only from a window of the process of the request's helper.
LRESULT OnHelperCopyData(Gr& engine, WPARAM wParam, LPARAM lParam)
{
    const COPYDATASTRUCT* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!copy || engine.closing)
        return kGrHlpAnswerLater;
    long id = 0;
    GrHlpFetchRequest request;
    GrHlpFoundLinksRecord links;
    if (copy->dwData == kGrHlpFetchRequest && GrHlpReadFetchRequest(copy->lpData, copy->cbData, request))
        id = request.requestId;
    else if (copy->dwData == kGrHlpFoundLinks && GrHlpReadFoundLinks(copy->lpData, copy->cbData, links))
        id = links.requestId;
    else
        return kGrHlpAnswerLater;
    const DWORD sender = ProcessOf(wParam);
    GrHelperView helper;
    if (!sender || !GrTouchHelper(engine, id, sender, helper))
        return kGrHlpAnswerLater;
    if (copy->dwData == kGrHlpFoundLinks) {
        Gr::HlpSink(engine).FoundFiles(links);
        return kGrHlpAnswerLater;
    }
    return Gr::HlpSink(engine).PPHGetAF(request, helper);
}

LRESULT OnHelperCommand(Gr& engine, WPARAM wParam, LPARAM lParam)
{
    switch (wParam) {
    case ID_GRHLP_PAGE_DONE: {
        if (engine.closing)
            return 0;
        CSingleLock lock(&engine.helperLock, TRUE);
        for (auto& entry : engine.helpers) {
            if (entry.first == static_cast<long>(lParam) && !entry.second->login && !entry.second->reported) {
                entry.second->reported = 1;
                PostMessageA(entry.second->engineWindow, WM_COMMAND, Gr::ID_GR_HELPER_DONE, lParam);
            }
        }
        return 0;
    }
    case ID_GRHLP_LOGIN_RESULT:
        PostMessageA(engine.helperWnd, WM_COMMAND, lParam == kGrHlpLoginOk ? Gr::ID_GR_LOGIN_OK : Gr::ID_GR_LOGIN_CANCEL, 0);
        return 0;
    case Gr::ID_GR_LOGIN_OK:
    case Gr::ID_GR_LOGIN_CANCEL:
        if (engine.wizardWnd)
            PostMessageA(engine.wizardWnd, WM_COMMAND, wParam, 0);
        engine.CloseLoginHelper();
        return 0;
    case Gr::ID_GR_DELAYED_COMMAND:
        engine.ReleaseSP(static_cast<long>(lParam));
        return 0;
    default:
        return 0;
    }
}

} // namespace

LRESULT Gr::OnHelperWindowMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_GRHLP_HELLO) {
        const DWORD sender = ProcessOf(wParam);
        CSingleLock lock(&helperLock, TRUE);
        for (auto& entry : helpers)
            if (entry.first == static_cast<long>(lParam) && sender && entry.second->processId == sender)
                entry.second->helperWindow = reinterpret_cast<HWND>(wParam);
        return 0;
    }
    if (message == WM_COPYDATA)
        return OnHelperCopyData(*this, wParam, lParam);
    if (message == WM_COMMAND)
        return OnHelperCommand(*this, wParam, lParam);
    switch (message) {
    case WM_GR_NEXT_HELPER:
        SP2Html();
        return 0;
    case WM_GR_RESOURCE_DONE:
        OnFCHMCompl(lParam);
        return 0;
    case WM_GR_CLOSE_ALL_HELPERS:
        DelAllPs();
        return 0;
    case WM_GR_START_MANUAL_LOGIN:
        if (closing)
            return 0;
        // A login helper still open from an earlier start is closed first.
        CloseLoginHelper();
        if (!GetLoginPage() || !ShowMLDlg(CrBaseP())) {
            if (wizardWnd)
                PostMessageA(wizardWnd, WM_COMMAND, ID_GR_LOGIN_CANCEL, 0);
        }
        return 0;
    default:
        return DefWindowProcA(helperWnd, message, wParam, lParam);
    }
}

namespace {

// The page file for the item's helper: its temporary file, else a copy of its saved file.
bool PageFileFor(Gr& engine, long index, const GrItem& item, GrHelperRec& record)
{
    if (!item.tempFile.IsEmpty() && GetFileAttributesA(item.tempFile) != INVALID_FILE_ATTRIBUTES) {
        record.pageFile = item.tempFile;
        return true;
    }
    if (item.downloadState != kItemDownloaded || !FileExistsW(item.savePath.GetText()) || engine.tmpFolder.IsEmpty())
        return false;
    CString copy;
    copy.Format("%s%ldp.html", engine.tmpFolder.GetString(), index);
    if (!CopyFileW(item.savePath.GetText(), GrWide(copy).c_str(), FALSE))
        return false;
    record.pageFile = copy;
    record.deleteFile = 1;
    return true;
}

// Started (or, with the program missing, recorded all the same); false: nothing to record.
bool StartHelper(Gr& engine, GrHelperRec& record, const std::wstring& program, const std::wstring& line, bool shown)
{
    if (!FileExistsW(program))
        return true;
    PROCESS_INFORMATION process;
    if (!GrHlpStartProcess(program, line, shown, process))
        return false;
    CloseHandle(process.hThread);
    record.process = process.hProcess;
    record.processId = process.dwProcessId;
    return true;
}

} // namespace

void Gr::SP2Html()
{
    try {
        if (closing || !exploreQueueActive || helpersStarted - sp > 1)
            return;
        const long index = PopHelperPage();
        if (index < 0)
            return;
        GrItem item;
        {
            CSingleLock store(&storeLock, TRUE);
            if (!itemStore.ReadItem(index, item, false))
                return;
        }
        std::unique_ptr<GrHelperRec> record(new GrHelperRec);
        record->requestId = index;
        record->engineWindow = asyncWnd;
        record->pageAddress = item.finalUrl.GetLength() > 5 ? item.finalUrl : item.url;
        if (!PageFileFor(*this, index, item, *record)) {
            GlobalErrorLog().Write("Error 839417", 1);
            return;
        }
        if (emptyPage.IsEmpty())
            CreateEHTML();
        parseSlotFree = 0;
        const std::wstring program = GrHelperProgram(*this);
        const long switches = (settings.igPp ? kGrHlpIgnorePopups : 0) | (settings.prJava ? kGrHlpRunScripts : 0);
        std::wstring line;
        if (!GrHlpPageCommandLine(program, helperWnd, switches, index, record->pageFile, item.contentType,
                                  record->pageAddress, line) ||
            !StartHelper(*this, *record, program, line, false)) {
            if (record->deleteFile)
                DeleteFileA(record->pageFile);
            return;
        }
        CSingleLock lock(&helperLock, TRUE);
        record->startTime = GrHelperNow(*this);
        record->running = 1;
        helpers.push_back(std::make_pair(index, std::move(record)));
        ++helpersStarted;
    } catch (...) {
        GrLogUnk("SP2Html");
    }
}

namespace {

// Quit sent to the helper (bounded); one that cannot take it is ended, then its page file goes.
void CloseHelper(const Gr& engine, std::unique_ptr<GrHelperRec> record)
{
    DWORD_PTR result = 0;
    const bool told = record->helperWindow &&
                      SendMessageTimeoutA(record->helperWindow, WM_COMMAND, ID_GRHLP_QUIT, 0,
                                          SMTO_BLOCK | SMTO_ABORTIFHUNG, engine.helperSendBoundMs, &result);
    if (!told && record->process && WaitForSingleObject(record->process, 0) == WAIT_TIMEOUT)
        TerminateProcess(record->process, 1);
    if (record->deleteFile && !record->pageFile.IsEmpty())
        DeleteFileA(record->pageFile);
}

} // namespace

void Gr::ReleaseSP(long requestId)
{
    try {
        if (requestId < 0 || requestId >= itemStore.GetItemCount())
            return;
        std::unique_ptr<GrHelperRec> record;
        {
            CSingleLock lock(&helperLock, TRUE);
            for (size_t i = 0; i < helpers.size(); ++i) {
                if (helpers[i].first == requestId && !helpers[i].second->login) {
                    record = std::move(helpers[i].second);
                    helpers.erase(helpers.begin() + i);
                    break;
                }
            }
        }
        if (record)
            CloseHelper(*this, std::move(record));
    } catch (...) {
        GrLogUnk("ReleaseSP");
    }
}

void Gr::DelAllPs()
{
    try {
        std::vector<std::unique_ptr<GrHelperRec>> pages;
        {
            CSingleLock lock(&helperLock, TRUE);
            for (size_t i = 0; i < helpers.size();) {
                if (helpers[i].second->login) {
                    ++i;
                    continue;
                }
                pages.push_back(std::move(helpers[i].second));
                helpers.erase(helpers.begin() + i);
            }
        }
        for (std::unique_ptr<GrHelperRec>& record : pages)
            CloseHelper(*this, std::move(record));
        CloseLoginHelper();
    } catch (...) {
        GrLogUnk("DelAllPs");
    }
}

void Gr::CheckHelpers()
{
    {
        CSingleLock lock(&helperLock, TRUE);
        const __int64 now = GrHelperNow(*this);
        if (helpersChecked && now - lastHelperCheck < kHelperCheckMs)
            return;
        helpersChecked = true;
        lastHelperCheck = now;
        // The login helper waits for the user, who may take longer.
        for (auto& entry : helpers) {
            GrHelperRec& record = *entry.second;
            if (record.running && !record.reported && !record.login && now - record.startTime > kHelperSilenceMs) {
                record.reported = 1;
                PostMessageA(record.engineWindow, WM_COMMAND, ID_GR_HELPER_DONE, record.requestId);
            }
        }
    }
    PostMessageA(helperWnd, WM_GR_NEXT_HELPER, 0, 0);
}

void Gr::CloseLoginHelper()
{
    try {
        std::unique_ptr<GrHelperRec> record;
        {
            CSingleLock lock(&helperLock, TRUE);
            for (size_t i = 0; i < helpers.size(); ++i) {
                if (helpers[i].second->login) {
                    record = std::move(helpers[i].second);
                    helpers.erase(helpers.begin() + i);
                    break;
                }
            }
            loginHelper = NULL;
        }
        if (record)
            CloseHelper(*this, std::move(record));
    } catch (...) {
        GrLogUnk("CloseLoginHelper");
    }
}
