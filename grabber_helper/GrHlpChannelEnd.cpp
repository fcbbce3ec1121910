// grabber_helper/GrHlpChannelEnd.cpp
#include "grabber_helper/GrHlpChannelEnd.h"

namespace {

GrHlpChannelGlobals g_channel;
GrHlpAnswerTable g_answers;
std::atomic<HWND> g_hiddenWindow{NULL};

// SendMessage with the channel's bound; false when the message did not get through.
bool SendToEngine(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    DWORD_PTR answer = 0;
    if (!g_channel.engineWindow ||
        !::SendMessageTimeoutA(g_channel.engineWindow, message, wParam, lParam, SMTO_NORMAL, kGrHlpSendTimeoutMs,
                               &answer))
        return false;
    if (result)
        *result = static_cast<LRESULT>(answer);
    return true;
}

bool SendRecord(GrHlpCopyDataKind kind, HWND from, const std::vector<BYTE>& record, LRESULT* result)
{
    COPYDATASTRUCT copy = GrHlpCopyData(kind, record.data(), record.size());
    return SendToEngine(WM_COPYDATA, reinterpret_cast<WPARAM>(from), reinterpret_cast<LPARAM>(&copy), result);
}

} // namespace

GrHlpChannelGlobals& GrHlpChannel()
{
    return g_channel;
}

void SetGrHlpChannel(HWND engineWindow, long requestId)
{
    g_channel.engineWindow = engineWindow;
    g_channel.requestId = requestId;
    g_channel.mainThreadId = ::GetCurrentThreadId();
    g_channel.engineProcess = 0;
    if (engineWindow && ::IsWindow(engineWindow))
        ::GetWindowThreadProcessId(engineWindow, &g_channel.engineProcess);
}

GrHlpAnswerTable& GrHlpAnswers()
{
    return g_answers;
}

long GrHlpAnswerTable::Reserve()
{
    m_slots.emplace_back();
    return static_cast<long>(m_slots.size() - 1);
}

bool GrHlpAnswerTable::Store(long index, const GrHlpFileRecord& answer)
{
    if (index < 0 || index != m_awaited.load() || index >= static_cast<long>(m_slots.size()))
        return false;
    m_slots[static_cast<size_t>(index)] = answer;
    return true;
}

GrHlpFileRecord GrHlpAnswerTable::Take(long index)
{
    if (index < 0 || index >= static_cast<long>(m_slots.size()))
        return GrHlpFileRecord();
    return m_slots[static_cast<size_t>(index)];
}

void SendHello(HWND hiddenWindow)
{
    SendToEngine(WM_GRHLP_HELLO, reinterpret_cast<WPARAM>(hiddenWindow), g_channel.requestId, NULL);
}

void SendPageDone()
{
    SendToEngine(WM_COMMAND, ID_GRHLP_PAGE_DONE, g_channel.requestId, NULL);
}

int SendLoginResult(LPARAM result)
{
    SendToEngine(WM_COMMAND, ID_GRHLP_LOGIN_RESULT, result, NULL);
    return 0;
}

void SendFoundLinks(const std::vector<GrHlpLinkPair>& pairs)
{
    std::vector<GrHlpFoundLink> links;
    links.reserve(pairs.size());
    for (const GrHlpLinkPair& pair : pairs)
        links.push_back(GrHlpFoundLink{std::string(pair.url), std::string(pair.text)});
    SendRecord(kGrHlpFoundLinks, GrHlpHiddenWindow(), GrHlpBuildFoundLinks(g_channel.requestId, links), NULL);
}

HWND GrHlpHiddenWindow()
{
    return g_hiddenWindow.load();
}

void SetGrHlpHiddenWindow(HWND window)
{
    g_hiddenWindow.store(window);
}

bool SendFetchRequest(GrHlpFetchRequest request, GrHlpFileRecord* answer)
{
    *answer = GrHlpFileRecord();
    request.requestId = g_channel.requestId;
    request.requestIndex = g_answers.Reserve();
    std::vector<BYTE> record;
    // Past the record's 16-bit lengths and offsets nothing can be said: the resource fails here.
    if (!GrHlpBuildFetchRequest(request, record))
        return true;
    LRESULT result = kGrHlpAnswerLater;
    g_answers.BeginWait(request.requestIndex);
    const bool sent = SendRecord(kGrHlpFetchRequest, GrHlpHiddenWindow(), record, &result);
    g_answers.EndWait();
    if (sent && result != kGrHlpAnsweredNow)
        return false;
    *answer = g_answers.Take(request.requestIndex);
    return true;
}
