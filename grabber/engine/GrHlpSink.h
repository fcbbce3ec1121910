// grabber/engine/GrHlpSink.h
#pragma once
#include "grabber/engine/Gr.h"
#include "grabber/engine/GrHlpChannel.h"

// What a handler needs of a helper's record: a copy, since a send of window 2 may let a message in
// that closes the helper meanwhile.
struct GrHelperView {
    long requestId = 0;
    HWND window = NULL;
    bool login = false;
};

// The running helper of the id (from a window of the sender's process, unless sender is 0): its
// last exchange set to now and its view filled; false when there is none.
bool GrTouchHelper(Gr& engine, long requestId, DWORD sender, GrHelperView& view);

// What window 2 does with a helper's records: its resource requests and its found links.  Lives
// for one message; the sender was checked to be the helper of the request's id.
class Gr::HlpSink {
public:
    explicit HlpSink(Gr& engine) : m_gr(engine) {}
    // kGrHlpAnsweredNow when the answer was sent during the call, else kGrHlpAnswerLater.
    LRESULT PPHGetAF(const GrHlpFetchRequest& request, const GrHelperView& helper);
    void FoundFiles(const GrHlpFoundLinksRecord& record);

private:
    LRESULT AnswerNow(const GrHlpFetchRequest& request, const GrHelperView& helper, const char* file, const char* type,
                      bool scan);
    LRESULT AnswerEmpty(const GrHlpFetchRequest& request, const GrHelperView& helper);
    SessionManager* NewDownload(const GrHlpFetchRequest& request, bool login, CString& cookie);
    // The finished synchronous fetch's file in the temporary folder and stored; false: the empty page.
    bool TakeFetched(const GrHlpFetchRequest& request, SessionManager& download, const CString& cookie,
                     CString& file, CString& type);
    Gr& m_gr;
};

// Shared with the completion of asynchronous fetches.
// The fetched file renamed into the project's temporary folder by the request's number, a web page
// with ".html", anything else with its default name's extension; false when it cannot be moved.
bool GrMoveResource(Gr& engine, SessionManager& download, CString& file);
// The file's links, when it is a script, posted to window 1 as the helper's page.
void GrScanScript(Gr& engine, long requestId, const char* file, const char* type);
// The helper program: the seam's, else "OrxGrHlp.exe" beside the running program.
std::wstring GrHelperProgram(const Gr& engine);
// The bridge's clock in ms.
__int64 GrHelperNow(const Gr& engine);
// Unattended, with the proxy, its body whatever its type, no result box.
void GrPrepareHelperFetch(SessionManager& download);
// Waits for a started fetch while its helper waits: until it ends, the engine closes or the bound
// passes (the fetch is stopped then); true when it ended complete.
bool GrWaitForFetch(Gr& engine, SessionManager& download);
// A record sent to a helper's window, bounded.
bool GrSendToHelper(Gr& engine, HWND helperWindow, GrHlpCopyDataKind kind, const void* record, size_t size);
