// app/OleMessageFilter.cpp
#include "app/OleMessageFilter.h"

bool OleMessageFilter::Register()
{
    if (m_registered)
        return true;
    m_previous = nullptr;
    m_registered = SUCCEEDED(CoRegisterMessageFilter(this, &m_previous));
    return m_registered;
}

void OleMessageFilter::Revoke()
{
    if (!m_registered)
        return;
    IMessageFilter* ours = nullptr;
    CoRegisterMessageFilter(m_previous, &ours);
    if (m_previous)
        m_previous->Release();
    m_previous = nullptr;
    m_registered = false;
}

STDMETHODIMP OleMessageFilter::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMessageFilter)) {
        *object = static_cast<IMessageFilter*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(DWORD) OleMessageFilter::HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO)
{
    return SERVERCALL_ISHANDLED;
}

// MSDN: a return value of -1 cancels the call; 0-99 retries at once, 100 and more after that many
// milliseconds.
STDMETHODIMP_(DWORD) OleMessageFilter::RetryRejectedCall(HTASK, DWORD tickCount, DWORD rejectType)
{
    if (rejectType == SERVERCALL_REJECTED || tickCount >= m_pendingDelay)
        return static_cast<DWORD>(-1);
    return 100;
}

// Messages keep being dispatched while a call waits: the window never looks hung, and no dialog
// tells the user to switch to another program.
STDMETHODIMP_(DWORD) OleMessageFilter::MessagePending(HTASK, DWORD, DWORD)
{
    return PENDINGMSG_WAITDEFPROCESS;
}
