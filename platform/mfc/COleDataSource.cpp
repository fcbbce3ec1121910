// platform/mfc/COleDataSource.cpp
#include "platform/mfc/COleDataSource.h"
#include <shlobj.h>
#include <cstring>
#include <vector>

struct COleDataSource::Object : public IDataObject, public IDropSource {
    struct Entry {
        FORMATETC format;
        HGLOBAL data;
    };

    Object() : refs(1) {}
    virtual ~Object()
    {
        for (Entry& e : entries)
            GlobalFree(e.data);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_IUnknown || riid == IID_IDataObject)
            *object = static_cast<IDataObject*>(this);
        else if (riid == IID_IDropSource)
            *object = static_cast<IDropSource*>(this);
        else {
            *object = NULL;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        LONG left = InterlockedDecrement(&refs);
        if (!left)
            delete this;
        return static_cast<ULONG>(left);
    }

    const Entry* Find(const FORMATETC* format) const
    {
        if (!format || !(format->tymed & TYMED_HGLOBAL) || format->dwAspect != DVASPECT_CONTENT)
            return NULL;
        for (const Entry& e : entries)
            if (e.format.cfFormat == format->cfFormat)
                return &e;
        return NULL;
    }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        const Entry* e = Find(format);
        if (!e || !medium)
            return DV_E_FORMATETC;
        SIZE_T size = GlobalSize(e->data);
        HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
        if (!copy)
            return E_OUTOFMEMORY;
        const void* source = GlobalLock(e->data);
        void* target = GlobalLock(copy);
        if (source && target)
            std::memcpy(target, source, size);
        GlobalUnlock(copy);
        GlobalUnlock(e->data);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = copy;
        medium->pUnkForRelease = NULL;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override { return Find(format) ? S_OK : DV_E_FORMATETC; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        if (out)
            out->ptd = NULL;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override
    {
        if (direction != DATADIR_GET)
            return E_NOTIMPL;
        std::vector<FORMATETC> formats;
        for (const Entry& e : entries)
            formats.push_back(e.format);
        return SHCreateStdEnumFmtEtc(static_cast<UINT>(formats.size()), formats.empty() ? NULL : formats.data(), out);
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

    // MSDN: end the drag on Escape, drop when the left button is up.
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keys) override
    {
        if (escapePressed)
            return DRAGDROP_S_CANCEL;
        if (!(keys & MK_LBUTTON))
            return DRAGDROP_S_DROP;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

    LONG refs;
    std::vector<Entry> entries;
};

COleDataSource::COleDataSource() : m_object(new Object) {}

COleDataSource::~COleDataSource()
{
    m_object->Release();
}

void COleDataSource::CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal)
{
    for (Object::Entry& e : m_object->entries) {
        if (e.format.cfFormat == cfFormat) {
            GlobalFree(e.data);
            e.data = hGlobal;
            return;
        }
    }
    Object::Entry entry = {{cfFormat, NULL, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, hGlobal};
    m_object->entries.push_back(entry);
}

IDataObject* COleDataSource::GetDataObject()
{
    return m_object;
}

DROPEFFECT COleDataSource::DoDragDrop(DWORD dwEffects)
{
    DWORD effect = DROPEFFECT_NONE;
    HRESULT hr = ::DoDragDrop(m_object, m_object, dwEffects, &effect);
    return hr == DRAGDROP_S_DROP ? effect : DROPEFFECT_NONE;
}
