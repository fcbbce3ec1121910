// app/CDownloaderDlgLinks.cpp
// The links list through which downloads that arrive in groups join the list, the batch download
// that fills it, and the file properties of a listed download.
#include "app/CDownloaderDlg.h"
#include "app/AppPointers.h"
#include "dialogs/BatchSeries.h"
#include "dialogs/CBatchDownloadDlg.h"
#include "dialogs/CPropDlg.h"
#include "engine/CSessionsArray.h"
#include "engine/LocalFileName.h"
#include "engine/SessionManager.h"
#include "platform/mfc/CException.h"
#include "scheduler/QueueCollection.h"
#include "urlmodel/SiteLoginStore.h"
#include "urlmodel/UH.h"
#include <memory>

namespace {

// Stands for the '*' while the pattern's default local name is derived: the name rules would
// take the '*' for a reserved character.
const char kStarToken[] = "OrxBatchStar0x2A";

// A link that does not join the list: deleted, or handed to the deferred deletion while a thread
// still uses it.
void DropLink(SessionManager* download)
{
    if (!download)
        return;
    if (download->IsBusy())
        GetPendingDeleteList().Add(download);
    else
        delete download;
}

std::wstring WideOf(const char* text)
{
    WideString wide;
    wide.AssignMultiByte(text ? text : "", CP_ACP);
    return wide.GetText();
}

// The series' local name of one value: its folder stays, its file name passes the sanitiser.
std::wstring SeriesName(const std::wstring& templatePath, const std::wstring& value)
{
    size_t slash = templatePath.rfind(L'\\');
    std::wstring folder = slash == std::wstring::npos ? std::wstring() : templatePath.substr(0, slash + 1);
    std::wstring file = slash == std::wstring::npos ? templatePath : templatePath.substr(slash + 1);
    WideString name(ReplaceAsterisks(file, value).c_str());
    SanitizeLocalFileName(name);
    return name.IsEmpty() ? std::wstring() : folder + name.GetText();
}

} // namespace

void CDownloaderDlg::SGALFIED(CSessionsArray* links, int mode, const std::wstring* batchPattern,
                              const CMap<long, long, CString, const CString&>* names)
{
    if (!links)
        return;
    try {
        LinksListRequest request;
        request.owner = m_hWnd;
        request.links = links;
        request.mode = mode;
        request.batchPattern = batchPattern;
        request.names = names;
        request.categories = &categories;
        request.list = &list;
        request.tree = &tree;
        request.downloads = downloads;
        LinksListAnswer answer;
        if (!GetIntakeDialogs().ShowLinksList(request, answer)) {
            for (int i = 0; i < links->GetSize(); ++i)
                DropLink(links->GetDownload(i));
            delete links;
            return;
        }
        SetForegroundWindow(m_hWnd);
        int lastRow = -1;
        for (int i = 0; i < links->GetSize(); ++i) {
            SessionManager* d = links->GetDownload(i);
            if (i >= (int)answer.skip.size() || answer.skip[i]) {
                DropLink(d);
                continue;
            }
            if (mode != 1) {
                WideString name = d->url.localFileNameW;
                if (downloads->CheckLocalFileName(d, name, 1) == kLocalNameCancel) {
                    DropLink(d);
                    continue;
                }
            }
            if (downloads->Add(d) < 0) {
                DropLink(d);
                continue;
            }
            if (SiteLoginsPtr)
                SiteLoginsPtr->ApplyLogin(*d);
            d->CreateNewId(1, d->downloaded <= 0 ? 1 : 0);
            d->url.set_GIComplFlags(d->id, d->url.bGICompl, d->url.bRetAfFR);
            d->set_ownerWnd(m_hWnd);
            if (answer.queueId > 0 && QueueCollectionPtr)
                QueueCollectionPtr->AddDownloadToQueue(answer.queueId, d->id);
            // Each row's file-type icon comes from the list's icon thread.
            int row = list.AddItem(d, TRUE, TRUE);
            if (row > 0)
                SendMessageA(list.GetSafeHwnd(), LVM_ENSUREVISIBLE, row, FALSE);
            if (row >= 0)
                lastRow = row;
        }
        if (sortOrder)
            SortUrlList(sortOrder);
        if (answer.startQueue && answer.queueId > 0 && lastRow >= 0)
            StartQueue(answer.queueId);
        if (lastRow >= 0) {
            int count = (int)SendMessageA(list.GetSafeHwnd(), LVM_GETITEMCOUNT, 0, 0);
            if (lastRow < count)
                SendMessageA(list.GetSafeHwnd(), LVM_ENSUREVISIBLE, lastRow, FALSE);
        }
        delete links;
        return;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    errorLog.Write("Unk err in CDwnlDlg::SGALFIED()\r\n", 1);
}

void CDownloaderDlg::OnBatchDownload()
{
    CSessionsArray* links = nullptr;
    try {
        CBatchDownloadDlg dialog(this);
        dialog.siteLogins = SiteLoginsPtr;
        if (dialog.DoModal() != IDOK)
            return;
        std::unique_ptr<BatchJob> job(new BatchJob);
        links = new CSessionsArray;
        std::wstring templatePath, fileTemplate;
        {
            CString pattern = dialog.address;
            pattern.Replace("*", kStarToken);
            UH parsed;
            SessionManager scratch;
            WideString path;
            if (parsed.Parse(pattern, CP_ACP) && parsed.SetSmUrl(&scratch, TRUE) == 0 &&
                scratch.GetDefaultlocalName(&categories, path, 0) == 0) {
                WideString withStar = path;
                withStar.ReplaceAll(WideOf(kStarToken).c_str(), L"*");
                BatchNameTemplate(withStar.GetText(), templatePath, fileTemplate);
            }
        }
        job->fileNameTemplate = fileTemplate;
        const std::vector<std::string> values =
            dialog.numberMode ? BatchNumberSeries(dialog.from, dialog.to, dialog.wildcardSize)
                              : BatchLetterSeries((unsigned char)dialog.firstLetter, (unsigned char)dialog.lastLetter);
        for (const std::string& value : values) {
            std::string address = ReplaceAsterisks(std::string(dialog.address), value);
            int index = links->AddUrl(address.c_str(), NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL);
            if (index < 0)
                continue;
            SessionManager* d = links->GetDownload(index);
            if (!templatePath.empty()) {
                std::wstring name = SeriesName(templatePath, WideOf(value.c_str()));
                if (!name.empty())
                    d->SetLocalName(name.c_str());
            }
            job->nameMap.SetAt(index, CString(value.c_str()));
        }
        if (dialog.useLogin)
            for (int i = 0; i < links->GetSize(); ++i)
                links->GetDownload(i)->SetLogin(dialog.login, dialog.password);
        if (links->GetSize() == 0) {
            delete links;
            return;
        }
        job->mainWindow = m_hWnd;
        job->links = links;
        CSessionsArray* handed = links;
        links = nullptr;
        // The links list reads and changes the downloads array: it runs here, on its thread.
        SGALFIED(handed, 1, &job->fileNameTemplate, &job->nameMap);
        return;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    if (links) {
        for (int i = 0; i < links->GetSize(); ++i)
            delete links->GetDownload(i);
        delete links;
    }
}

bool CDownloaderDlg::ShowProperties(long downloadId)
{
    try {
        int index = FindDownloadIndex(downloadId);
        if (index < 0)
            return false;
        CPropDlg dialog(downloads->GetDownload(index), 0, 0, this);
        dialog.ownerWindow = m_hWnd;
        dialog.helpWindow = m_hWnd;
        return dialog.DoModal() == IDC_FP_OK;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    errorLog.Write("Unknown error during CDownloaderDlg::OnProperties()\n", 1);
    return false;
}
