// platform/mfc/CException.h
#pragma once
#include "platform/mfc/AfxCore.h"
#include <cstddef>

// Base of the class library's exceptions, thrown by pointer: `throw new CMemoryException;`,
// caught as `catch (CException* e) { ...; e->Delete(); }`.  Delete() frees only objects that
// were created with new, so an exception object on the stack or in static storage survives it.
class CException {
public:
    explicit CException(BOOL bAutoDelete = TRUE);
    virtual ~CException();
    CException(const CException&) = delete;
    CException& operator=(const CException&) = delete;

    void Delete();

    // Writes the text, cut to nMaxError bytes with its null, and sets *pnHelpContext to 0.
    // The base class has no text: it writes an empty string and returns FALSE.
    virtual BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext = NULL) const;

    static void* operator new(size_t size);
    static void operator delete(void* p);

protected:
    BOOL m_bAutoDelete;

private:
    BOOL m_bReadyForDelete;
};

class CMemoryException : public CException {
public:
    explicit CMemoryException(BOOL bAutoDelete = TRUE) : CException(bAutoDelete) {}
    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext = NULL) const override;
};
