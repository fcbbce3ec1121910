// platform/mfc/CWnd.cpp
#include "platform/mfc/CWnd.h"
#include "platform/mfc/CCriticalSection.h"
#include <map>

namespace {

// Wrappers attached to their windows, shared by all threads.  Built on first use and never
// destroyed, so wrappers of static objects may detach during exit.
struct AttachedMap {
    CCriticalSection lock;
    std::map<HWND, CWnd*> wrappers;
};

AttachedMap& Attached()
{
    static AttachedMap* attached = new AttachedMap;
    return *attached;
}

struct TempMap {
    std::map<HWND, CWnd*> wrappers;
    ~TempMap() { Clear(); }
    void Clear()
    {
        for (std::map<HWND, CWnd*>::iterator it = wrappers.begin(); it != wrappers.end(); ++it) {
            it->second->m_hWnd = NULL;
            delete it->second;
        }
        wrappers.clear();
    }
};

thread_local TempMap t_tempMap;

} // namespace

CWnd::~CWnd()
{
    Detach();
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (!hWnd)
        return NULL;
    {
        CSingleLock lock(&Attached().lock, TRUE);
        std::map<HWND, CWnd*>::iterator it = Attached().wrappers.find(hWnd);
        if (it != Attached().wrappers.end())
            return it->second;
    }
    CWnd*& temp = t_tempMap.wrappers[hWnd];
    if (!temp)
        temp = new CWnd;
    temp->m_hWnd = hWnd;
    return temp;
}

void CWnd::DeleteTempMap()
{
    t_tempMap.Clear();
}

BOOL CWnd::Attach(HWND hWnd)
{
    if (!hWnd || m_hWnd)
        return FALSE;
    CSingleLock lock(&Attached().lock, TRUE);
    if (!Attached().wrappers.insert(std::make_pair(hWnd, this)).second)
        return FALSE;
    m_hWnd = hWnd;
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND hWnd = m_hWnd;
    if (!hWnd)
        return NULL;
    m_hWnd = NULL;
    CSingleLock lock(&Attached().lock, TRUE);
    std::map<HWND, CWnd*>::iterator it = Attached().wrappers.find(hWnd);
    if (it != Attached().wrappers.end() && it->second == this)
        Attached().wrappers.erase(it);
    return hWnd;
}
