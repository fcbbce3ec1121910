// platform/mfc/COleDropTarget.cpp
#include "platform/mfc/COleDropTarget.h"
#include "platform/ErrorReport.h"
#include <cstring>

HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT cfFormat) const
{
    if (!m_lpDataObject)
        return NULL;
    FORMATETC format = {cfFormat, NULL, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    if (m_lpDataObject->GetData(&format, &medium) != S_OK)
        return NULL;
    HGLOBAL copy = NULL;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        SIZE_T size = GlobalSize(medium.hGlobal);
        const void* source = GlobalLock(medium.hGlobal);
        copy = source ? GlobalAlloc(GMEM_MOVEABLE, size ? size : 1) : NULL;
        if (copy) {
            void* target = GlobalLock(copy);
            std::memcpy(target, source, size);
            GlobalUnlock(copy);
        }
        if (source)
            GlobalUnlock(medium.hGlobal);
    }
    ReleaseStgMedium(&medium);
    return copy;
}

// The system's view of a COleDropTarget; it outlives its owner while the system holds it.
struct COleDropTarget::Sink : public IDropTarget {
    explicit Sink(COleDropTarget* target) : owner(target), refs(1) {}
    virtual ~Sink() {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_IUnknown || riid == IID_IDropTarget) {
            *object = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *object = NULL;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        LONG left = InterlockedDecrement(&refs);
        if (!left)
            delete this;
        return static_cast<ULONG>(left);
    }
    POINT ClientPoint(POINTL pt) const
    {
        POINT p = {pt.x, pt.y};
        if (owner && owner->m_hWnd)
            ScreenToClient(owner->m_hWnd, &p);
        return p;
    }
    CWnd* Window() const { return owner ? CWnd::FromHandle(owner->m_hWnd) : NULL; }

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override
    {
        *effect = DROPEFFECT_NONE;
        current.Attach(data, FALSE);
        try {
            if (owner)
                *effect = owner->OnDragEnter(Window(), &current, keys, ClientPoint(pt));
        } catch (...) {
            ReportError("Unknown error during COleDropTarget::DragEnter()\n");
            *effect = DROPEFFECT_NONE;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL pt, DWORD* effect) override
    {
        *effect = DROPEFFECT_NONE;
        try {
            if (owner)
                *effect = owner->OnDragOver(Window(), &current, keys, ClientPoint(pt));
        } catch (...) {
            ReportError("Unknown error during COleDropTarget::DragOver()\n");
            *effect = DROPEFFECT_NONE;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override
    {
        try {
            if (owner)
                owner->OnDragLeave(Window());
        } catch (...) {
            ReportError("Unknown error during COleDropTarget::DragLeave()\n");
        }
        current.Release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override
    {
        if (!current.m_lpDataObject)
            current.Attach(data, FALSE);
        DWORD chosen = DROPEFFECT_NONE;
        try {
            if (owner) {
                POINT p = ClientPoint(pt);
                chosen = owner->OnDragOver(Window(), &current, keys, p);
                if (!owner->OnDrop(Window(), &current, chosen, p))
                    chosen = DROPEFFECT_NONE;
            }
        } catch (...) {
            ReportError("Unknown error during COleDropTarget::Drop()\n");
            chosen = DROPEFFECT_NONE;
        }
        *effect = chosen;
        current.Release();
        return S_OK;
    }

    COleDropTarget* owner;
    LONG refs;
    COleDataObject current;
};

COleDropTarget::COleDropTarget() : m_hWnd(NULL), m_sink(new Sink(this)) {}

COleDropTarget::~COleDropTarget()
{
    Revoke();
    m_sink->owner = NULL;
    m_sink->Release();
}

IDropTarget* COleDropTarget::GetInterface()
{
    return m_sink;
}

BOOL COleDropTarget::Register(CWnd* pWnd)
{
    if (!pWnd || !pWnd->m_hWnd || m_hWnd)
        return FALSE;
    if (FAILED(RegisterDragDrop(pWnd->m_hWnd, m_sink)))
        return FALSE;
    m_hWnd = pWnd->m_hWnd;
    return TRUE;
}

void COleDropTarget::Revoke()
{
    if (!m_hWnd)
        return;
    RevokeDragDrop(m_hWnd);
    m_hWnd = NULL;
}

DROPEFFECT COleDropTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, POINT)
{
    return DROPEFFECT_NONE;
}

DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, POINT)
{
    return DROPEFFECT_NONE;
}

void COleDropTarget::OnDragLeave(CWnd*) {}

BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, POINT)
{
    return FALSE;
}
