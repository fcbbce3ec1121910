// grabber/engine/DelayedCommandList.h
#pragma once
#include <windows.h>
#include <vector>

// Commands posted to a window once their delay has passed (the engine closes a page helper a moment
// after its page is done).  User-interface thread only.
class DelayedCommandList {
public:
    enum { ID_GR_DELAYED_COMMAND = 5147 };

    DelayedCommandList();
    virtual ~DelayedCommandList();

    void Add(long lParam, long delaySeconds);
    // Posts WM_COMMAND ID_GR_DELAYED_COMMAND with each due entry's lParam to the target window and
    // removes it, in the order the entries were added.  Nothing is posted while there is no window.
    void PostDue();
    void Clear();
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    int GetCapacity() const { return static_cast<int>(m_entries.capacity()); }

    HWND targetWindow;

private:
    struct Entry {
        long lParam;
        __int64 due;  // seconds of the engine clock
    };
    std::vector<Entry> m_entries;
};
