// app/CDownloaderDlgRemove.cpp
// Removing downloads from the list: the selected ones (with the recycle bin for finished files)
// and every completed one.  Both take one path, which never deletes an object whose thread runs.
#include "app/CDownloaderDlg.h"
#include "app/AppPointers.h"
#include "app/CConfirmDeleteDlg.h"
#include "app/CConfirmDeleteIncompleteDlg.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/WindowsVersion.h"
#include "platform/OrxMessageBox.h"
#include "platform/mfc/CException.h"
#include "scheduler/QueueCollection.h"
#include <shellapi.h>
#include <vector>

namespace {

// The shell's delete to the recycle bin, silent and without a question.  The path is given whole
// (two terminating zeros), however long: a cut one could name a folder.
void DeleteToRecycleBin(const wchar_t* path)
{
    if (g_isNtFamily) {
        std::vector<wchar_t> from(path, path + wcslen(path));
        from.push_back(L'\0');
        from.push_back(L'\0');
        SHFILEOPSTRUCTW operation = {};
        operation.wFunc = FO_DELETE;
        operation.pFrom = from.data();
        operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
        SHFileOperationW(&operation);
        return;
    }
    int size = WideCharToMultiByte(CP_ACP, 0, path, -1, NULL, 0, NULL, NULL);
    if (size <= 0)
        return;
    std::vector<char> from(static_cast<size_t>(size) + 1, '\0');
    WideCharToMultiByte(CP_ACP, 0, path, -1, from.data(), size, NULL, NULL);
    SHFILEOPSTRUCTA operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.data();
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    SHFileOperationA(&operation);
}

} // namespace

void CDownloaderDlg::RemoveListedDownload(int index)
{
    SessionManager* d = downloads->GetDownload(index);
    int row = FindRow(d->id);
    if (row >= 0)
        SendMessageA(list.GetSafeHwnd(), LVM_DELETEITEM, row, 0);
    if (QueueCollectionPtr)
        QueueCollectionPtr->RemoveDownloadFromQueues(d->id, 1);
    d->CancelDownload();
    // The Download File Info dialog finishes the removal itself when it closes.
    if (d->infoWnd && IsWindow(d->infoWnd)) {
        PostMessageA(d->infoWnd, WM_CLOSE, 0, 0);
        return;
    }
    // The cancel may have changed the array: the entry is found again.
    for (int i = 0; i < downloads->GetSize(); ++i)
        if (downloads->GetDownload(i) == d) {
            downloads->RemoveAt(i);
            break;
        }
    if (d->IsBusy())
        GetPendingDeleteList().Add(d);
    else
        delete d;
}

void CDownloaderDlg::OnDel()
{
    try {
        std::vector<long> complete, incomplete;
        for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = list.GetNextItem(row, LVNI_SELECTED)) {
            long id = (long)list.GetItemData(row);
            int index = FindDownloadIndex(id);
            if (index < 0)
                continue;
            int status = downloads->GetDownload(index)->status;
            // A running or assembling download is never removed.
            if (status == kStatusDownloading || status == kStatusAssembling)
                continue;
            (status == kStatusComplete ? complete : incomplete).push_back(id);
        }
        if (complete.empty() && incomplete.empty())
            return;
        bool deleteFiles = false;
        if (!complete.empty() && ReadSettingDword("bNShConfDelFrLstDlg", 0) != 1) {
            CConfirmDeleteDlg question(this);
            if (question.DoModal() != IDOK)
                return;
            deleteFiles = question.deleteFiles;
        }
        bool incompleteMayGo = true;
        if (!incomplete.empty() && ReadSettingDword("bNShConfDelUncDlg", 0) != 1) {
            LangTextId text = !complete.empty() ? 20835 : incomplete.size() == 1 ? 20834 : 20833;
            CConfirmDeleteIncompleteDlg question(GetFixedText(text), false, this);
            if (question.DoModal() != IDOK) {
                if (complete.empty())
                    return;
                incompleteMayGo = false;
            }
        }
        std::vector<long> going = complete;
        if (incompleteMayGo)
            going.insert(going.end(), incomplete.begin(), incomplete.end());
        for (long id : going) {
            int index = FindDownloadIndex(id);
            if (index < 0)
                continue;
            SessionManager* d = downloads->GetDownload(index);
            // The questions let messages through: a download may have started meanwhile.
            if (d->status == kStatusDownloading || d->status == kStatusAssembling)
                continue;
            const wchar_t* file = d->url.localFileNameW.GetText();
            if (d->status == kStatusComplete && deleteFiles && file && *file &&
                GetFileAttributesW(file) != INVALID_FILE_ATTRIBUTES)
                DeleteToRecycleBin(file);
            RemoveListedDownload(index);
        }
        if (SendMessageA(list.GetSafeHwnd(), LVM_GETSELECTEDCOUNT, 0, 0) == 0)
            EnableDownloadCommands(FALSE, FALSE, FALSE);
    } catch (CException* e) {
        e->Delete();
        errorLog.Write("Unkerr in CDwnlDlg:OnDel\n", 1);
    } catch (...) {
        errorLog.Write("Unkerr in CDwnlDlg:OnDel\n", 1);
    }
}

// The files of the completed downloads stay on the disk.
void CDownloaderDlg::OnDlAC()
{
    try {
        if (OrxMessageBox(m_hWnd, GetFixedText(20836), GetFixedText(20837), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        std::vector<long> complete;
        for (int i = 0; downloads && i < downloads->GetSize(); ++i)
            if (downloads->GetDownload(i)->status == kStatusComplete)
                complete.push_back(downloads->GetDownload(i)->id);
        for (long id : complete) {
            int index = FindDownloadIndex(id);
            if (index >= 0 && downloads->GetDownload(index)->status == kStatusComplete)
                RemoveListedDownload(index);
        }
        if (SendMessageA(list.GetSafeHwnd(), LVM_GETSELECTEDCOUNT, 0, 0) == 0)
            EnableDownloadCommands(FALSE, FALSE, FALSE);
    } catch (CException* e) {
        e->Delete();
        errorLog.Write("uein CDwnlDlg::OnDlAC\n", 1);
    } catch (...) {
        errorLog.Write("uein CDwnlDlg::OnDlAC\n", 1);
    }
}
