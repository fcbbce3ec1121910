// app/OleMessageFilter.h
#pragma once
#include <windows.h>
#include <objidl.h>

// The user-interface thread's OLE message filter: incoming calls are always taken, and no busy or
// not-responding dialog is ever shown.  A call that the other side rejects as busy is tried again
// every 100 ms until the message-pending delay has passed, then given up.
class OleMessageFilter : public IMessageFilter {
public:
    OleMessageFilter() = default;
    OleMessageFilter(const OleMessageFilter&) = delete;
    OleMessageFilter& operator=(const OleMessageFilter&) = delete;

    // Registers the filter on the calling thread (COM initialised there); false when refused.
    bool Register();
    void Revoke();
    void SetMessagePendingDelay(DWORD milliseconds) { m_pendingDelay = milliseconds; }
    DWORD GetMessagePendingDelay() const { return m_pendingDelay; }

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP_(DWORD) HandleInComingCall(DWORD callType, HTASK caller, DWORD tickCount,
                                            LPINTERFACEINFO info) override;
    STDMETHODIMP_(DWORD) RetryRejectedCall(HTASK callee, DWORD tickCount, DWORD rejectType) override;
    STDMETHODIMP_(DWORD) MessagePending(HTASK callee, DWORD tickCount, DWORD pendingType) override;

private:
    DWORD m_pendingDelay = 5000;
    bool m_registered = false;
    IMessageFilter* m_previous = nullptr;
};
