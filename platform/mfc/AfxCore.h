// platform/mfc/AfxCore.h
#pragma once
#include <windows.h>

#ifndef AFXAPI
#define AFXAPI __stdcall
#endif

// A collection's place marker; only the collection that handed it out knows what it points at.
struct OrxPositionTag {};
typedef OrxPositionTag* POSITION;
// Handed out by a map's GetStartPosition while the walk has not begun.
#define BEFORE_START_POSITION ((POSITION)-1L)

// Release-build behaviour in every build: checks vanish, VERIFY still evaluates its argument.
#define ASSERT(f) ((void)0)
#define VERIFY(f) ((void)(f))
#define TRACE(...) ((void)0)

// Throws a heap CMemoryException*; the catcher calls Delete() on it.
[[noreturn]] void AFXAPI AfxThrowMemoryException();

// Element equality used by CList::Find and the CMap key lookup; specialise for types without ==.
template<class TYPE, class ARG_TYPE>
inline BOOL AFXAPI CompareElements(const TYPE* pElement1, const ARG_TYPE* pElement2)
{
    return *pElement1 == *pElement2;
}
