// platform/mfc/CEvent.h
#pragma once
#include "platform/mfc/AfxCore.h"

// A Win32 event, closed with the object.
class CEvent {
public:
    explicit CEvent(BOOL bInitiallyOwn = FALSE, BOOL bManualReset = FALSE, LPCSTR lpszName = NULL,
                    LPSECURITY_ATTRIBUTES lpsaAttribute = NULL)
        : m_hObject(::CreateEventA(lpsaAttribute, bManualReset, bInitiallyOwn, lpszName)) {}
    ~CEvent() { if (m_hObject) ::CloseHandle(m_hObject); }
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    BOOL SetEvent() { return ::SetEvent(m_hObject); }
    BOOL ResetEvent() { return ::ResetEvent(m_hObject); }
    BOOL Lock(DWORD dwTimeout = INFINITE) { return ::WaitForSingleObject(m_hObject, dwTimeout) == WAIT_OBJECT_0; }
    operator HANDLE() const { return m_hObject; }

    HANDLE m_hObject;
};
