// platform/mfc/COleDataObject.h
#pragma once
#include <windows.h>
#include <ole2.h>

// The data of a drag in progress, as a drop target sees it.  It never owns more than one
// reference of the IDataObject it is attached to.
class COleDataObject {
public:
    COleDataObject() : m_lpDataObject(NULL) {}
    ~COleDataObject() { Release(); }
    COleDataObject(const COleDataObject&) = delete;
    COleDataObject& operator=(const COleDataObject&) = delete;

    void Attach(LPDATAOBJECT lpDataObject, BOOL bAutoRelease = TRUE)
    {
        Release();
        m_lpDataObject = lpDataObject;
        if (m_lpDataObject && !bAutoRelease)
            m_lpDataObject->AddRef();
    }
    void Release()
    {
        if (m_lpDataObject)
            m_lpDataObject->Release();
        m_lpDataObject = NULL;
    }
    BOOL IsDataAvailable(CLIPFORMAT cfFormat) const
    {
        if (!m_lpDataObject)
            return FALSE;
        FORMATETC format = {cfFormat, NULL, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        return m_lpDataObject->QueryGetData(&format) == S_OK;
    }
    // A copy the caller frees with GlobalFree, or null.
    HGLOBAL GetGlobalData(CLIPFORMAT cfFormat) const;

    LPDATAOBJECT m_lpDataObject;
};
