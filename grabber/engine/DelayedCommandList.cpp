// grabber/engine/DelayedCommandList.cpp
#include "grabber/engine/DelayedCommandList.h"
#include "engine/EngineClock.h"

namespace {

const size_t kBlock = 10;

__int64 NowSeconds()
{
    return GetEngineClock().NowMs() / 1000;
}

} // namespace

DelayedCommandList::DelayedCommandList() : targetWindow(NULL) {}

DelayedCommandList::~DelayedCommandList() {}

void DelayedCommandList::Add(long lParam, long delaySeconds)
{
    if (m_entries.size() == m_entries.capacity())
        m_entries.reserve(m_entries.capacity() + kBlock);
    m_entries.push_back({lParam, NowSeconds() + (delaySeconds > 0 ? delaySeconds : 0)});
}

void DelayedCommandList::PostDue()
{
    if (!targetWindow || !IsWindow(targetWindow))
        return;
    const __int64 now = NowSeconds();
    std::vector<Entry> waiting;
    for (const Entry& e : m_entries) {
        if (e.due <= now)
            PostMessage(targetWindow, WM_COMMAND, ID_GR_DELAYED_COMMAND, static_cast<LPARAM>(e.lParam));
        else
            waiting.push_back(e);
    }
    if (waiting.size() == m_entries.size())
        return;
    if (waiting.empty())
        Clear();
    else
        m_entries.assign(waiting.begin(), waiting.end());
}

void DelayedCommandList::Clear()
{
    std::vector<Entry>().swap(m_entries);
}
