// grabber/ui/GrSMDlgThumbs.cpp
// Thumbnails View's pictures, made on worker threads.  The map of pictures, the thumbnail image
// list and the database reads are shared with the user-interface thread under one lock; a worker
// never sends to the window (closing waits for the workers), it posts the row to repaint.
#include "grabber/ui/GrSMDlg.h"
#include "dialogs/FileThumbnailMaker.h"
#include "foundation/ElevatedFileOps.h"
#include "grabber/engine/Gr.h"
#include "grabber/engine/GrItem.h"
#include <objbase.h>
#include <memory>

namespace {

struct ThumbnailJob {
    GrSMDlg* window;
    std::vector<long> items;
};

const DWORD kWorkerEndBoundMs = 10000;

} // namespace

int GrSMDlg::ThumbnailOf(long index)
{
    CSingleLock lock(&m_thumbLock, TRUE);
    std::map<long, int>::const_iterator found = m_thumbnails.find(index);
    return found == m_thumbnails.end() ? 0 : found->second;
}

void GrSMDlg::StartThumbnailsForAll()
{
    StartThumbnailWorker(m_visible);
}

void GrSMDlg::StartThumbnailFor(long index, int)
{
    StartThumbnailWorker(std::vector<long>(1, index));
}

void GrSMDlg::StartThumbnailWorker(const std::vector<long>& items)
{
    std::unique_ptr<ThumbnailJob> job(new ThumbnailJob{this, items});
    InterlockedIncrement(&m_thumbWorkers);
    HANDLE thread = CreateThread(NULL, 0, &GrSMDlg::ThumbnailsProc, job.get(), 0, NULL);
    if (!thread) {
        InterlockedDecrement(&m_thumbWorkers);
        return;
    }
    job.release();
    CloseHandle(thread);
}

DWORD WINAPI GrSMDlg::ThumbnailsProc(void* parameter)
{
    std::unique_ptr<ThumbnailJob> job(static_cast<ThumbnailJob*>(parameter));
    GrSMDlg* self = job->window;
    try {
        const HRESULT com = CoInitialize(NULL);
        for (long index : job->items) {
            if (self->m_closing)
                break;
            self->MakeThumbnail(index, -1);
        }
        if (SUCCEEDED(com))
            CoUninitialize();
    } catch (...) {
    }
    InterlockedDecrement(&self->m_thumbWorkers);
    return 0;
}

void GrSMDlg::MakeThumbnail(long index, int)
{
    GrItem item;
    {
        CSingleLock lock(&m_thumbLock, TRUE);
        if (!m_engine || index < 0 || index >= m_engine->itemStore.GetItemCount() || m_thumbnails.count(index))
            return;
        if (!m_engine->itemStore.ReadItem(index, item, true))
            return;
    }
    if (!OwnDownloadedFile(item) || !FileExistsElevated(item.savePath.GetText(), 0))
        return;
    FileThumbnailMaker maker;
    const SIZE size = {kThumbSize, kThumbSize};
    HBITMAP picture = maker.GetFileBitmap(m_hWnd, item.savePath.GetText(), size, m_thumbDepth);
    if (!picture)
        return;
    {
        CSingleLock lock(&m_thumbLock, TRUE);
        const int image = m_thumbImages ? ImageList_AddMasked(m_thumbImages, picture, 0) : -1;
        if (image >= 0)
            m_thumbnails[index] = image;
    }
    DeleteObject(picture);
    ::PostMessageA(m_hWnd, WM_GR_THUMBNAIL_READY, 0, index);
}

void GrSMDlg::WaitForThumbnailWorkers()
{
    InterlockedExchange(&m_closing, 1);
    const DWORD start = GetTickCount();
    while (m_thumbWorkers > 0 && GetTickCount() - start < kWorkerEndBoundMs)
        Sleep(10);
}
