// app/COleListCtrlDropTarget.cpp
#include "app/COleListCtrlDropTarget.h"
#include "app/CDownloaderDlg.h"
#include "app/MainWndCommands.h"
#include "dialogs/MainWndPayloads.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/GlobalErrorLog.h"
#include "urlmodel/SiteLoginStore.h"
#include <cstring>
#include <string>

namespace {

bool Offers(IDataObject* data, CLIPFORMAT format)
{
    FORMATETC f = {format, NULL, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return format && data && data->QueryGetData(&f) == S_OK;
}

// The whole global block of the format as text, cut at its first zero; false when not rendered.
bool ReadText(IDataObject* data, CLIPFORMAT format, std::string& out)
{
    FORMATETC f = {format, NULL, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    if (!format || data->GetData(&f, &medium) != S_OK)
        return false;
    bool ok = false;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        SIZE_T size = GlobalSize(medium.hGlobal);
        if (const char* p = (const char*)GlobalLock(medium.hGlobal)) {
            out.assign(p, size);
            size_t zero = out.find('\0');
            if (zero != std::string::npos)
                out.resize(zero);
            GlobalUnlock(medium.hGlobal);
            ok = true;
        }
    }
    ReleaseStgMedium(&medium);
    return ok;
}

bool StartsWithOne(const std::string& text, std::initializer_list<const char*> prefixes)
{
    for (const char* p : prefixes)
        if (text.compare(0, std::strlen(p), p) == 0)
            return true;
    return false;
}

} // namespace

COleListCtrlDropTarget::COleListCtrlDropTarget(CDownloaderDlg* owner_)
    : accept(0), hyperlinkFormat((CLIPFORMAT)RegisterClipboardFormatA("Hyperlink")),
      urlFormat((CLIPFORMAT)RegisterClipboardFormatA("UniformResourceLocator")), owner(owner_), m_refs(1),
      m_window(NULL)
{
}

COleListCtrlDropTarget::~COleListCtrlDropTarget()
{
    Revoke();
}

bool COleListCtrlDropTarget::Register(HWND window)
{
    if (RegisterDragDrop(window, this) != S_OK)
        return false;
    m_window = window;
    return true;
}

void COleListCtrlDropTarget::Revoke()
{
    if (m_window)
        RevokeDragDrop(m_window);
    m_window = NULL;
}

HRESULT COleListCtrlDropTarget::QueryInterface(REFIID riid, void** object)
{
    if (riid == IID_IUnknown || riid == IID_IDropTarget) {
        *object = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *object = NULL;
    return E_NOINTERFACE;
}

// The object belongs to its window's owner; counting only keeps OLE's calls balanced.
ULONG COleListCtrlDropTarget::AddRef()
{
    return (ULONG)InterlockedIncrement(&m_refs);
}

ULONG COleListCtrlDropTarget::Release()
{
    return (ULONG)InterlockedDecrement(&m_refs);
}

bool COleListCtrlDropTarget::OnDragEnter(IDataObject* data)
{
    if (Offers(data, hyperlinkFormat) || Offers(data, urlFormat))
        return true;
    std::string text;
    return Offers(data, CF_TEXT) && ReadText(data, CF_TEXT, text) &&
           StartsWithOne(text, {"http://", "ftp://", "mms://", "https://"});
}

HRESULT COleListCtrlDropTarget::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect)
{
    try {
        accept = OnDragEnter(data) ? 1 : 0;
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during COleListCtrlDropTarget::OnDragEnter()\n", 1);
        accept = 0;
    }
    *effect = accept ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
}

HRESULT COleListCtrlDropTarget::DragOver(DWORD, POINTL, DWORD* effect)
{
    *effect = accept ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
}

HRESULT COleListCtrlDropTarget::DragLeave()
{
    accept = 0;
    return S_OK;
}

int COleListCtrlDropTarget::OnDrop(IDataObject* data)
{
    if (!owner || !owner->downloads)
        return -1;
    if (!Offers(data, hyperlinkFormat) && !Offers(data, urlFormat) && !Offers(data, CF_TEXT))
        return -1;
    std::string text;
    if (!ReadText(data, CF_TEXT, text) && !ReadText(data, urlFormat, text) && !ReadText(data, hyperlinkFormat, text))
        return -1;
    if (!StartsWithOne(text, {"http://", "rtmp://", "ftp://", "mms://", "https://"}))
        return -1;
    // No foreground browser window is read for the referrer: a drop carries none.
    CSessionsArray& downloads = *owner->downloads;
    WideString replaceable;
    int duplicate = downloads.GetIndexIfUrlInArray(text.c_str(), NULL, 0);
    if (duplicate >= 0) {
        int choice = owner->AskDuplicateAction(text.c_str());
        if (choice == kDuplicateSkip)
            return -1;
        if (choice == kDuplicateResume) {
            owner->ResumeExisting(duplicate);
            return -1;
        }
        if (choice == kDuplicateReplace)
            replaceable = downloads.GetDownload(duplicate)->url.localFileNameW;
    }
    int index = downloads.AddUrl(text.c_str(), NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL);
    if (index < 0)
        return -1;
    SessionManager* download = downloads.GetDownload(index);
    if (!replaceable.IsEmpty())
        download->requestedName = replaceable;
    if (SiteLoginsPtr)
        SiteLoginsPtr->ApplyLogin(*download);
    DroppedLinkRecord record = {download, index, text.c_str()};
    ScopedPayload key(kPayloadDroppedLink, &record);
    SendMessageA(owner->m_hWnd, WM_COMMAND, ID_ADD_DROPPED_LINK, key.Key());
    return index;
}

HRESULT COleListCtrlDropTarget::Drop(IDataObject* data, DWORD, POINTL, DWORD* effect)
{
    int index = -1;
    try {
        index = OnDrop(data);
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during COleListCtrlDropTarget::OnDrop()\n", 1);
    }
    accept = 0;
    *effect = index >= 0 ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
}
