// grabber/engine/GrHlpSink.cpp
// A helper's resource requests, answered from the link table or by a download at once or later,
// and the links it reports.
#include "grabber/engine/GrHlpSink.h"
#include "engine/EngineClock.h"
#include "engine/EngineServices.h"
#include "engine/SessionManager.h"
#include "engine/SetQvProxy.h"
#include "foundation/AppGlobals.h"
#include "foundation/GlobalErrorLog.h"
#include "grabber/engine/GrMessages.h"
#include "grabber/links/JsLinkExtractor.h"
#include "urlmodel/SiteLoginStore.h"
#include "urlmodel/UH.h"
#include <wininet.h>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const char kEmptyPage[] = "<HTML><BODY> </BODY></HTML>";
const char kHtmlType[] = "text/html";

// The browser's cookies for the address, at most 4 KB.
CString BrowserCookies(const char* address)
{
    char cookie[4096];
    DWORD size = sizeof(cookie);
    if (!InternetGetCookieA(address, NULL, cookie, &size))
        return CString();
    return CString(cookie);
}

// The extension of the download's default local name, when it is a short plain one.
CString DefaultExtension(SessionManager& download)
{
    WideString name;
    download.GetDefaultlocalName(NULL, name, 1);
    const std::wstring text = name.GetText();
    const size_t dot = text.find_last_of(L'.');
    if (dot == std::wstring::npos || text.find_first_of(L"\\/", dot) != std::wstring::npos || text.size() - dot > 8)
        return CString();
    CString extension(".");
    for (size_t i = dot + 1; i < text.size(); ++i) {
        if (!iswalnum(text[i]) || text[i] > 0x7F)
            return CString();
        extension += static_cast<char>(text[i]);
    }
    return extension;
}

// A text of the system code page as UTF-8.
std::string Utf8Of(const char* text)
{
    WideString wide;
    wide.AssignMultiByte(text, CP_ACP);
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.GetText(), -1, NULL, 0, NULL, NULL);
    if (size <= 1)
        return std::string();
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.GetText(), -1, &utf8[0], size, NULL, NULL);
    utf8.resize(static_cast<size_t>(size - 1));
    return utf8;
}

} // namespace

std::wstring GrHelperProgram(const Gr& engine)
{
    if (!engine.helperProgram.empty())
        return engine.helperProgram;
    wchar_t path[MAX_PATH * 4] = L"";
    const DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH * 4 - 1);
    std::wstring program(path, length);
    const size_t slash = program.find_last_of(L'\\');
    program.resize(slash == std::wstring::npos ? 0 : slash + 1);
    return program + GrWide(kGrHlpProgram);
}

bool GrTouchHelper(Gr& engine, long requestId, DWORD sender, GrHelperView& view)
{
    CSingleLock lock(&engine.helperLock, TRUE);
    for (auto& entry : engine.helpers) {
        GrHelperRec& record = *entry.second;
        if (entry.first != requestId || !record.running || (sender && record.processId != sender))
            continue;
        record.startTime = GrHelperNow(engine);
        view.requestId = record.requestId;
        view.window = record.helperWindow;
        view.login = record.login != 0;
        return true;
    }
    return false;
}

__int64 GrHelperNow(const Gr& engine)
{
    return (engine.helperClock ? *engine.helperClock : GetEngineClock()).NowMs();
}

void GrPrepareHelperFetch(SessionManager& download)
{
    SetQvProxy(download);
    download.unattended = 1;
    download.noResultMessage = 1;
    download.itemDownload = 1;
    // The page or resource keeps its real content, whatever its type.
    download.url.bodyWanted = 1;
    download.url.bodyAnyType = 1;
}

bool GrWaitForFetch(Gr& engine, SessionManager& download)
{
    // Busy from DoDownload until the run has left the object: the result is read only after it.
    const DWORD start = GetTickCount();
    while (download.IsBusy()) {
        if (engine.closing || GetTickCount() - start >= engine.resourceWaitBoundMs) {
            download.StopDownload();
            return false;
        }
        Sleep(100);
    }
    return download.result == 0 && download.status == kStatusComplete;
}

bool GrSendToHelper(Gr& engine, HWND helperWindow, GrHlpCopyDataKind kind, const void* record, size_t size)
{
    if (!helperWindow)
        return false;
    COPYDATASTRUCT copy = GrHlpCopyData(kind, record, size);
    DWORD_PTR result = 0;
    // Sent, never posted: the record lives for the call.  SMTO_BLOCK: nothing else reaches window 2
    // while a helper holds it.
    return SendMessageTimeoutA(helperWindow, WM_COPYDATA, reinterpret_cast<WPARAM>(engine.helperWnd),
                               reinterpret_cast<LPARAM>(&copy), SMTO_BLOCK | SMTO_ABORTIFHUNG,
                               engine.helperSendBoundMs, &result) != 0;
}

bool GrMoveResource(Gr& engine, SessionManager& download, CString& file)
{
    const char* source = download.url.localFileName;
    if (!source || !*source || engine.tmpFolder.IsEmpty())
        return false;
    const char* type = download.url.contentType;
    // Named by the engine: nothing of the server's names reaches the temporary folder.
    CString target;
    target.Format("%shlp%ld", engine.tmpFolder.GetString(), ++engine.resourceCounter);
    if (type && std::strstr(type, kHtmlType))
        target += ".html";
    else
        target += DefaultExtension(download);
    if (!MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
        return false;
    file = target;
    return true;
}

void GrScanScript(Gr& engine, long requestId, const char* file, const char* type)
{
    const char* name = file ? std::strrchr(file, '\\') : NULL;
    const char* dot = name ? std::strchr(name, '.') : NULL;
    const bool script = (dot && lstrcmpiA(dot, ".js") == 0) || (type && std::strstr(type, "java"));
    if (!script)
        return;
    JsLinkExtractor extractor;
    if (!extractor.ScanFile(file) || extractor.links.GetCount() == 0)
        return;
    std::unique_ptr<GrLinkBatch> batch(new GrLinkBatch);
    batch->page = requestId;
    for (int i = 0; i < extractor.links.GetCount(); ++i) {
        GrFoundLink link;
        link.address = extractor.links.GetAt(i);
        batch->links.push_back(link);
    }
    KeyedRecords* records = GetKeyedRecords();
    GrLinkBatch* raw = batch.release();
    const LPARAM key = records ? records->Put(kRecordGrLinkBatch, raw) : 0;
    if (!key || !PostMessageA(engine.asyncWnd, WM_COMMAND, Gr::PAGE_COMPLETE, key))
        delete static_cast<GrLinkBatch*>(key ? records->Take(kRecordGrLinkBatch, key) : raw);
}

void Gr::CreateEHTML()
{
    try {
        const CString folder = g_userDataFolder.IsEmpty() ? tmpFolder : g_userDataFolder;
        emptyPage = folder + "empty.html";
        if (GetFileAttributesA(emptyPage) != INVALID_FILE_ATTRIBUTES)
            return;
        FILE* file = std::fopen(emptyPage, "wb");
        if (!file) {
            char line[96];
            std::snprintf(line, sizeof(line), "Gr CreateEHTML:fopen failed, errno=%ld\n", static_cast<long>(errno));
            GlobalErrorLog().Write(line, 1);
            return;
        }
        std::fwrite(kEmptyPage, 1, sizeof(kEmptyPage) - 1, file);
        std::fclose(file);
    } catch (...) {
        GrLogUnk("CrEHF");
    }
}

LRESULT Gr::HlpSink::PPHGetAF(const GrHlpFetchRequest& request, const GrHelperView& helper)
{
    try {
        if (m_gr.closing)
            return kGrHlpAnswerLater;
        if (!helper.login) {
            std::vector<char> address(request.url.begin(), request.url.end());
            address.push_back(0);
            ScopedRecordKey key(kRecordGrAddress, address.data());
            if (key.Key() && SendMessageA(m_gr.asyncWnd, WM_GR_IS_LOGOUT_URL, key.Key(), 0))
                return AnswerEmpty(request, helper);
        }
        CString cookie;
        SessionManager* download = NewDownload(request, helper.login != 0, cookie);
        if (!download)
            return AnswerEmpty(request, helper);
        CString file, type;
        if (!helper.login && request.postData.empty() &&
            m_gr.linkTable.Lookup(request.url.c_str(), cookie, file, type, false)) {
            delete download;
            return AnswerNow(request, helper, file, type, true);
        }
        if (request.async) {
            m_gr.linkTable.AddPending(request.requestId, request.url.c_str(), cookie, download, request.protocolHandle,
                                      request.sinkHandle);
            download->notifyWnd = m_gr.asyncWnd;
            download->notifyItem = -5;
            if (download->DoDownload(1) != 0 && m_gr.linkTable.RemovePending(download)) {
                delete download;
                return AnswerEmpty(request, helper);
            }
            return kGrHlpAnswerLater;
        }
        const bool fetched = download->DoDownload(1) == 0 && TakeFetched(request, *download, cookie, file, type);
        m_gr.DisposeDownload(download, false);
        if (!fetched) {
            m_gr.linkTable.Store(request.url.c_str(), cookie, m_gr.emptyPage, kHtmlType, 1);
            return AnswerEmpty(request, helper);
        }
        return AnswerNow(request, helper, file, type, true);
    } catch (...) {
        GrLogUnk("HlpSink:PPHGetAF");
        return kGrHlpAnswerLater;
    }
}

SessionManager* Gr::HlpSink::NewDownload(const GrHlpFetchRequest& request, bool login, CString& cookie)
{
    UH parsed;
    if (!parsed.Parse(request.url.c_str(), CP_ACP))
        return NULL;
    const int scheme = parsed.components.nScheme;
    // FTP and the streaming schemes are never fetched for a page.
    if (scheme != INTERNET_SCHEME_HTTP && scheme != INTERNET_SCHEME_HTTPS)
        return NULL;
    std::unique_ptr<SessionManager> download(new SessionManager);
    if (parsed.SetSmUrl(download.get(), FALSE) != 0)
        return NULL;
    cookie = BrowserCookies(request.url.c_str());
    if (!cookie.IsEmpty())
        download->set_Cookie(cookie);
    if (!*parsed.user) {
        if (m_gr.useAuthorization && !login && !m_gr.IsOtherHost(parsed.host))
            download->SetLogin(m_gr.login, m_gr.password);
        else if (SiteLoginsPtr)
            SiteLoginsPtr->ApplyLogin(*download);
    }
    GrPrepareHelperFetch(*download);
    if (!request.postData.empty()) {
        download->url.SetPostData(request.postData.data(), static_cast<DWORD>(request.postData.size()));
        download->url.postDataType = request.contentType.c_str();
    }
    return download.release();
}

bool Gr::HlpSink::TakeFetched(const GrHlpFetchRequest& request, SessionManager& download, const CString& cookie,
                              CString& file, CString& type)
{
    if (!GrWaitForFetch(m_gr, download) || !GrMoveResource(m_gr, download, file))
        return false;
    type = download.url.contentType ? download.url.contentType : "";
    m_gr.linkTable.Store(request.url.c_str(), cookie, file, type, 0);
    return true;
}

LRESULT Gr::HlpSink::AnswerNow(const GrHlpFetchRequest& request, const GrHelperView& helper, const char* file,
                               const char* type, bool scan)
{
    GrHlpFetchAnswer answer;
    if (!GrHlpBuildFetchAnswer(request.requestIndex, file, type ? type : "", answer)) {
        if (!scan)
            return kGrHlpAnswerLater;
        return AnswerEmpty(request, helper);
    }
    GrSendToHelper(m_gr, helper.window, kGrHlpFetchAnswer, &answer, sizeof answer);
    GrHelperView now;
    GrTouchHelper(m_gr, helper.requestId, 0, now);
    if (scan)
        GrScanScript(m_gr, helper.requestId, file, type);
    return kGrHlpAnsweredNow;
}

LRESULT Gr::HlpSink::AnswerEmpty(const GrHlpFetchRequest& request, const GrHelperView& helper)
{
    return AnswerNow(request, helper, m_gr.emptyPage, kHtmlType, false);
}

void Gr::HlpSink::FoundFiles(const GrHlpFoundLinksRecord& record)
{
    try {
        std::unique_ptr<GrLinkBatch> batch(new GrLinkBatch);
        batch->page = record.requestId;
        for (const GrHlpFoundLink& found : record.links) {
            GrFoundLink link;
            link.address = found.url;
            link.text = Utf8Of(found.text.c_str());
            batch->links.push_back(link);
        }
        KeyedRecords* records = GetKeyedRecords();
        GrLinkBatch* raw = batch.release();
        const LPARAM key = records ? records->Put(kRecordGrLinkBatch, raw) : 0;
        if (!key || !PostMessageA(m_gr.asyncWnd, WM_COMMAND, PAGE_COMPLETE, key))
            delete static_cast<GrLinkBatch*>(key ? records->Take(kRecordGrLinkBatch, key) : raw);
    } catch (...) {
        GrLogUnk("HlpSink:FoundFiles");
    }
}

void Gr::OnFCHMCompl(LPARAM key)
{
    KeyedRecords* records = GetKeyedRecords();
    SessionManager* download = records ? static_cast<SessionManager*>(records->Take(kRecordGrabberFetch, key)) : NULL;
    if (!download)
        return;
    try {
        GrabberLinkTable::PendingFetch pending;
        if (closing || !linkTable.TakePending(download, pending)) {
            DisposeDownload(download, false);
            return;
        }
        CString file, type;
        bool placeholder = true;
        if (download->result == 0 && download->status == kStatusComplete && GrMoveResource(*this, *download, file)) {
            type = download->url.contentType ? download->url.contentType : "";
            placeholder = false;
        } else {
            file = emptyPage;
            type = kHtmlType;
        }
        linkTable.Store(pending.address.c_str(), pending.cookie.c_str(), file, type, placeholder ? 1 : 0);
        GrHelperView helper;
        const HWND window = GrTouchHelper(*this, pending.requestId, 0, helper) ? helper.window : NULL;
        GrHlpFileReady ready;
        if (window && GrHlpBuildFileReady(pending.protocolHandle, pending.sinkHandle, file.GetString(),
                                          type.GetString(), ready)) {
            GrSendToHelper(*this, window, kGrHlpFileReady, &ready, sizeof ready);
            if (!placeholder)
                GrScanScript(*this, pending.requestId, file, type);
        }
        DisposeDownload(download, false);
    } catch (...) {
        GrLogUnk("OnFCHMCompl");
    }
}
