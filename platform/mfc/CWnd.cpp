// platform/mfc/CWnd.cpp
#include "platform/mfc/CWnd.h"
#include "platform/mfc/CCriticalSection.h"
#include "platform/mfc/OwnNotifications.h"
#include "platform/ErrorReport.h"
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

const char kWrapperProperty[] = "OrxCWnd";

} // namespace

CWnd::~CWnd()
{
    if (m_hWnd && m_oldProc && ::IsWindow(m_hWnd)) {
        ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_oldProc));
        ::RemovePropA(m_hWnd, kWrapperProperty);
    }
    Detach();
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    return SubclassWindow(pParent ? ::GetDlgItem(pParent->m_hWnd, nID) : NULL);
}

BOOL CWnd::SubclassWindow(HWND control)
{
    if (!control || !Attach(control))
        return FALSE;
    OwnNotifications::WatchThisThread();
    ::SetPropA(control, kWrapperProperty, this);
    m_oldProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::SubclassProc)));
    return m_oldProc != NULL;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return Default(message, wParam, lParam);
}

LRESULT CWnd::Default(UINT message, WPARAM wParam, LPARAM lParam)
{
    return m_oldProc ? ::CallWindowProcA(m_oldProc, m_hWnd, message, wParam, lParam)
                     : ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CALLBACK CWnd::SubclassProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* self = static_cast<CWnd*>(::GetPropA(hWnd, kWrapperProperty));
    if (!self)
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    WNDPROC old = self->m_oldProc;
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        ::RemovePropA(hWnd, kWrapperProperty);
        self->m_oldProc = NULL;
        self->Detach();
        return ::CallWindowProcA(old, hWnd, message, wParam, lParam);
    }
    // Not even the control's own procedure reads a foreign notification.
    if (OwnNotifications::IsForeign(message, lParam))
        return 0;
    try {
        return self->WindowProc(message, wParam, lParam);
    } catch (...) {
        ReportError("Unknown error during CWnd::WindowProc()\n");
    }
    return 0;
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
