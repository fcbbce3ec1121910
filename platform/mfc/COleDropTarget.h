// platform/mfc/COleDropTarget.h
#pragma once
#include "platform/mfc/COleDataObject.h"
#include "platform/mfc/CWnd.h"

typedef DWORD DROPEFFECT;

// A window's OLE drop target: the system's IDropTarget calls arrive at the virtuals with the
// point in the window's client coordinates.  Register needs OLE initialised on the thread.
class COleDropTarget {
public:
    COleDropTarget();
    virtual ~COleDropTarget();
    COleDropTarget(const COleDropTarget&) = delete;
    COleDropTarget& operator=(const COleDropTarget&) = delete;

    BOOL Register(CWnd* pWnd);
    void Revoke();
    // The system's interface of this target (no reference added), for tests and callers that
    // forward drags.
    IDropTarget* GetInterface();

    virtual DROPEFFECT OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, POINT point);
    virtual DROPEFFECT OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, POINT point);
    virtual void OnDragLeave(CWnd* pWnd);
    // FALSE: nothing was dropped (the source sees no effect).
    virtual BOOL OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropEffect, POINT point);

    HWND m_hWnd;

private:
    struct Sink;
    Sink* m_sink;
};
