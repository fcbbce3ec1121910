// grabber_helper/GrHlpChannelEnd.h
#pragma once
#include "grabber/engine/GrHlpChannel.h"
#include "grabber_helper/PageLinkExtraction.h"
#include <atomic>
#include <string>
#include <vector>

// The helper's end of the channel to the engine's window 2 (/w): what it sends, and the table of
// the answers that arrive while a request waits.
struct GrHlpChannelGlobals {
    HWND engineWindow = NULL;  // /w
    long requestId = 0;        // /i
    DWORD mainThreadId = 0;
    DWORD engineProcess = 0;   // the process of /w, when it is a window
};
GrHlpChannelGlobals& GrHlpChannel();
// Keeps /w and /i, and this thread as the main thread.
void SetGrHlpChannel(HWND engineWindow, long requestId);

// One (file name, content type) pair per request index.  The main thread reserves the next slot
// before it sends a request; the hidden window's thread fills a slot only while its request is
// being sent, so an answer at any other time, or for another index, is dropped.
class GrHlpAnswerTable {
public:
    long Reserve();
    void BeginWait(long index) { m_awaited.store(index); }
    void EndWait() { m_awaited.store(-1); }
    // From the hidden window's thread; false when index is not the one waited for.
    bool Store(long index, const GrHlpFileRecord& answer);
    GrHlpFileRecord Take(long index);
    long Size() const { return static_cast<long>(m_slots.size()); }
    void Clear() { m_slots.clear(); }

private:
    std::vector<GrHlpFileRecord> m_slots;
    std::atomic<long> m_awaited{-1};
};
GrHlpAnswerTable& GrHlpAnswers();

// The bound of every send to the engine: a hung engine does not hold the helper for ever.
const UINT kGrHlpSendTimeoutMs = 60000;

void SendHello(HWND hiddenWindow);
void SendPageDone();
// result: kGrHlpLoginOk or kGrHlpLoginCancel.  Returns 0.
int SendLoginResult(LPARAM result);
void SendFoundLinks(const std::vector<GrHlpLinkPair>& pairs);

// A fetch request as the protocol object asks it (the index is taken here).  True when the answer
// came during the call, with the slot's file and type in *answer; false when it comes later or
// never (a failed send counts as answered with the empty slot: true, empty answer).
bool SendFetchRequest(GrHlpFetchRequest request, GrHlpFileRecord* answer);

// The helper's hidden window, published by its thread (0 until it exists).
HWND GrHlpHiddenWindow();
void SetGrHlpHiddenWindow(HWND window);
