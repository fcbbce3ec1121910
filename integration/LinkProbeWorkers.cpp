// integration/LinkProbeWorkers.cpp
#include "integration/LinkProbeWorkers.h"
#include "engine/DownloadResult.h"
#include "engine/SessionManager.h"
#include "engine/TemporaryDownload.h"
#include "foundation/GlobalErrorLog.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"

namespace {

const int kWorkers = 8;
const DWORD kHostingPause = 1000;

class BoardLock {
public:
    explicit BoardLock(CRITICAL_SECTION& lock) : m_lock(lock) { EnterCriticalSection(&m_lock); }
    ~BoardLock() { LeaveCriticalSection(&m_lock); }
    BoardLock(const BoardLock&) = delete;
    BoardLock& operator=(const BoardLock&) = delete;

private:
    CRITICAL_SECTION& m_lock;
};

// The facts of a finished probe, copied out of the worker's own download.
LinkProbeResult FactsOf(SessionManager& d, int code)
{
    LinkProbeResult r;
    const URL& url = d.url;
    r.code = code;
    r.contentType = url.contentType ? url.contentType : "";
    r.size = d.fileSize;
    r.dispositionName = url.dispositionName;
    r.dispositionNameUtf8 = url.dispositionNameUtf8;
    r.host = url.serverName ? url.serverName : "";
    r.path = url.serverPath ? url.serverPath : "";
    r.fileName = url.fileName ? url.fileName : "";
    r.port = url.port;
    r.scheme = url.scheme;
    r.referer = url.referer ? url.referer : "";
    r.cookie = url.cookie ? url.cookie : "";
    return r;
}

// One probe: a download of the worker's own, without record or window, run on this thread and
// gone without a trace.  The result code as the dialog counts it.
int Probe(LinkProbeBoard& board, const LinkProbeItem& item, LinkProbeResult& facts)
{
    URL like;
    like.codePage = item.codePage;
    if (!item.userAgent.IsEmpty())
        like.userAgent = item.userAgent;
    TemporaryDownload probe(like, board.context);
    if (!probe.SetAddress(item.address))
        return -2;
    SessionManager& d = probe.Download();
    // The link's own login (a batch's, a "user:password@" link's) goes to the link's own host;
    // the run decides it again wherever a redirect leads.
    if (!item.user.IsEmpty() && d.SetLogin(item.user, item.password) != 0)
        return -2;
    if (!item.referer.IsEmpty())
        d.set_Referer(item.referer);
    if (!item.cookie.IsEmpty())
        d.set_Cookie(item.cookie);
    // The browser's cache holds web addresses: a copy it has answers once the server calls it current.
    d.useBrowserCache = d.url.scheme == kUrlSchemeHttp || d.url.scheme == kUrlSchemeHttps;
    if (!board.Enter(&d))
        return kResultDeletedByThread;
    int code = probe.Run();
    board.Leave(&d);
    if (code == 30067)
        code = 0;
    facts = FactsOf(d, code);
    return code;
}

DWORD WINAPI LinkProbeWorker(void* parameter)
{
    std::shared_ptr<LinkProbeBoard>* held = static_cast<std::shared_ptr<LinkProbeBoard>*>(parameter);
    std::shared_ptr<LinkProbeBoard> board = *held;
    delete held;
    try {
        for (;;) {
            HWND dialog = board->Dialog();
            if (!dialog || !IsWindow(dialog))
                break;
            int index = board->TakeNext();
            if (index < 0)
                break;
            LinkProbeItem item = board->Item(index);
            if (item.notProbed) {
                board->PutResult(index, LinkProbeResult());
                PostMessageA(dialog, WM_COMMAND, ID_LINK_PROBE_DONE, index);
                continue;
            }
            LinkProbeResult facts;
            int code = Probe(*board, item, facts);
            if (code == kResultDeletedByThread)
                break;
            dialog = board->Dialog();
            if (!dialog || !IsWindow(dialog))
                break;
            facts.code = code;
            board->PutResult(index, facts);
            // A first failure is marked for its second try here, before the workers look for
            // more: marked by the dialog, the try could be lost when the last worker ends first.
            const bool failed = code != 0 && code != 30051 && code != 30058 && code != 10038;
            if (failed)
                board->SetState(index, board->State(index) == kProbeRunning ? kProbeFailedOnce : kProbeFailed);
            if (code == 0 || code == 30051 || code == 30058)
                PostMessageA(dialog, WM_COMMAND, ID_LINK_PROBE_DONE, index);
            else if (code != 10038)
                PostMessageA(dialog, WM_COMMAND, ID_LINK_PROBE_FAILED, index);
            if (board->oneAtATime)
                Sleep(kHostingPause);
        }
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during LinkProbeWorker()\n", 1);
    }
    return 0;
}

} // namespace

LinkProbeBoard::LinkProbeBoard() : dialog(NULL), oneAtATime(false), context(NULL), m_closed(false)
{
    InitializeCriticalSection(&m_lock);
}

LinkProbeBoard::~LinkProbeBoard()
{
    DeleteCriticalSection(&m_lock);
}

int LinkProbeBoard::TakeNext()
{
    BoardLock hold(m_lock);
    if (m_closed)
        return -1;
    for (int pass = 0; pass < 2; ++pass) {
        const int from = pass == 0 ? kProbeWaiting : kProbeFailedOnce;
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].unique && items[i].state == from) {
                items[i].state = pass == 0 ? kProbeRunning : kProbeRetrying;
                return (int)i;
            }
        }
    }
    return -1;
}

void LinkProbeBoard::PutResult(int index, const LinkProbeResult& result)
{
    BoardLock hold(m_lock);
    if (index < 0 || index >= (int)items.size())
        return;
    items[index].result = result;
    items[index].hasResult = true;
}

bool LinkProbeBoard::TakeResult(int index, LinkProbeResult& result)
{
    BoardLock hold(m_lock);
    if (index < 0 || index >= (int)items.size() || !items[index].hasResult)
        return false;
    result = items[index].result;
    items[index].hasResult = false;
    return true;
}

LinkProbeItem LinkProbeBoard::Item(int index)
{
    BoardLock hold(m_lock);
    return index >= 0 && index < (int)items.size() ? items[index] : LinkProbeItem();
}

int LinkProbeBoard::State(int index)
{
    BoardLock hold(m_lock);
    return index >= 0 && index < (int)items.size() ? items[index].state : kProbeFailed;
}

void LinkProbeBoard::SetState(int index, int state)
{
    BoardLock hold(m_lock);
    if (index >= 0 && index < (int)items.size())
        items[index].state = state;
}

bool LinkProbeBoard::Unique(int index)
{
    BoardLock hold(m_lock);
    return index >= 0 && index < (int)items.size() && items[index].unique;
}

HWND LinkProbeBoard::Dialog()
{
    BoardLock hold(m_lock);
    return m_closed ? NULL : dialog;
}

bool LinkProbeBoard::Enter(SessionManager* probe)
{
    BoardLock hold(m_lock);
    if (m_closed)
        return false;
    m_running.push_back(probe);
    return true;
}

void LinkProbeBoard::Leave(SessionManager* probe)
{
    BoardLock hold(m_lock);
    for (size_t i = 0; i < m_running.size(); ++i)
        if (m_running[i] == probe) {
            m_running.erase(m_running.begin() + i);
            break;
        }
}

void LinkProbeBoard::Close()
{
    BoardLock hold(m_lock);
    m_closed = true;
    dialog = NULL;
    // StopDownload is made for other threads: it sets the flag and closes the run's sockets.
    for (SessionManager* probe : m_running)
        probe->StopDownload();
}

std::vector<HANDLE> StartLinkProbeWorkers(const std::shared_ptr<LinkProbeBoard>& board)
{
    std::vector<HANDLE> threads;
    const int count = board->oneAtATime ? 1 : kWorkers;
    for (int i = 0; i < count; ++i) {
        std::shared_ptr<LinkProbeBoard>* held = new std::shared_ptr<LinkProbeBoard>(board);
        HANDLE thread = CreateThread(NULL, 0, LinkProbeWorker, held, 0, NULL);
        if (!thread) {
            delete held;
            continue;
        }
        threads.push_back(thread);
    }
    return threads;
}
