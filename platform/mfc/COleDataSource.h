// platform/mfc/COleDataSource.h
#pragma once
#include <windows.h>
#include <ole2.h>

typedef DWORD DROPEFFECT;

// Data offered to a drop: global memory blocks by clipboard format, and the drag that offers
// them (IDataObject and IDropSource of the system's drag loop).
class COleDataSource {
public:
    COleDataSource();
    virtual ~COleDataSource();
    COleDataSource(const COleDataSource&) = delete;
    COleDataSource& operator=(const COleDataSource&) = delete;

    // The source owns the block from here on.
    void CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal);
    // Runs the system's drag loop; the effect the target chose, DROPEFFECT_NONE when cancelled.
    DROPEFFECT DoDragDrop(DWORD dwEffects);
    // The data object (no reference added).
    IDataObject* GetDataObject();

private:
    struct Object;
    Object* m_object;
};
