// app/COleListCtrlDropTarget.h
#pragma once
#include <windows.h>
#include <ole2.h>

class CDownloaderDlg;

// The drop target of the download list (and of the drop-target window's picture): a dragged link
// becomes a new download handed to the main window with ID_ADD_DROPPED_LINK.
class COleListCtrlDropTarget : public IDropTarget {
public:
    explicit COleListCtrlDropTarget(CDownloaderDlg* owner);
    virtual ~COleListCtrlDropTarget();
    COleListCtrlDropTarget(const COleListCtrlDropTarget&) = delete;
    COleListCtrlDropTarget& operator=(const COleListCtrlDropTarget&) = delete;

    // RegisterDragDrop on the window (OLE must be initialised on the thread).
    bool Register(HWND window);
    void Revoke();

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IDropTarget
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;

    int accept;
    CLIPFORMAT hyperlinkFormat;
    CLIPFORMAT urlFormat;
    CDownloaderDlg* owner;

    // The new download's index, or -1 when the drop was refused.
    int OnDrop(IDataObject* data);

private:
    bool OnDragEnter(IDataObject* data);

    LONG m_refs;
    HWND m_window;
};
