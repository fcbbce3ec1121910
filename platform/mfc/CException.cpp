// platform/mfc/CException.cpp
#include "platform/mfc/CException.h"
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// The block that CException::operator new handed out last on this thread; the constructor that
// runs in it next marks its object as heap-allocated.
thread_local void* t_lastHeapBlock = NULL;

BOOL CopyMessage(const char* text, LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext)
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    if (!lpszError || nMaxError == 0)
        return FALSE;
    size_t n = std::strlen(text);
    if (n > nMaxError - 1)
        n = nMaxError - 1;
    std::memcpy(lpszError, text, n);
    lpszError[n] = 0;
    return TRUE;
}
} // namespace

CException::CException(BOOL bAutoDelete) : m_bAutoDelete(bAutoDelete), m_bReadyForDelete(FALSE)
{
    if (t_lastHeapBlock == this) {
        m_bReadyForDelete = TRUE;
        t_lastHeapBlock = NULL;
    }
}

CException::~CException() {}

void CException::Delete()
{
    if (m_bAutoDelete && m_bReadyForDelete)
        delete this;
}

BOOL CException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const
{
    CopyMessage("", lpszError, nMaxError, pnHelpContext);
    return FALSE;
}

void* CException::operator new(size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    t_lastHeapBlock = p;
    return p;
}

void CException::operator delete(void* p)
{
    std::free(p);
}

BOOL CMemoryException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const
{
    return CopyMessage("Out of memory.", lpszError, nMaxError, pnHelpContext);
}

void AFXAPI AfxThrowMemoryException()
{
    // With the heap exhausted there may be no room for a new exception object, so that case
    // throws a static one, which Delete() leaves alone.
    static CMemoryException s_spare(FALSE);
    CMemoryException* e;
    try {
        e = new CMemoryException;
    } catch (const std::bad_alloc&) {
        e = &s_spare;
    }
    throw e;
}
