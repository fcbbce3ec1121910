// tests/app/CDownloaderDlgRowUpdatesTest.cpp
// The download rows following the engine's reports: its keyed records, rates, limits, streams,
// the shown view, the volume lists, categories and names, in a real main window.
#include "app/AppPointers.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "scheduler/DownloadQuota.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/MessageRecorder.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class RowUpdatesTest : public orxtest::MainWindowFixture {};
using orxtest::IdleSession;
using orxtest::Narrow;

// The engine's own send site: its record reaches the window only through the table.
TEST_F(RowUpdatesTest, EngineStatusReportsTravelAsKeys)
{
    int before = PayloadTable::GetCount();
    d->set_ownerWnd(dlg.m_hWnd);
    d->SetStatus(kStatusComplete);
    EXPECT_EQ("Complete", Cell(4));
    EXPECT_EQ(before, PayloadTable::GetCount());

    dlg.list.SetItemText(dlg.FindRow(77), 4, "kept");
    StatusChange raw = {77, kStatusAssembling};
    Command(ID_STATUS_CHANGED, (LPARAM)&raw);
    FileSizeInfo size = {77, 4096};
    Command(ID_ASSEMBLE_PROGRESS, (LPARAM)&size);
    TransferInfo info = {77, 1, 100};
    Command(ID_TRANSFER_INFO, (LPARAM)&info);
    EXPECT_EQ("kept", Cell(4));
    EXPECT_EQ(0, d->fileSize);
    EXPECT_EQ("", Cell(6));
}

TEST_F(RowUpdatesTest, TransferRowTexts)
{
    IdleSession run;
    CString rate;
    FormatSizeText(1000, rate);
    CString left;
    const struct {
        const char* why;
        DWORD scheme;
        int limiter;           // session's limiter mode; -1 no running session
        __int64 duration;      // the download's media duration
        double position;       // the session's media position
        __int64 bytes;
        std::string status, timeLeft, rateText;
    } cases[] = {
        {"no session", kUrlSchemeHttp, -1, 0, 0, 500, "", "", std::string(rate) + "/sec"},
        {"limited", kUrlSchemeHttp, kLimiterOn, 0, 0, 500, "", "", std::string("(Limited) ") + (const char*)rate + "/sec"},
        {"stream with duration", kUrlSchemeRtmp, kLimiterOff, 200, 50, 1000, Percent("25", "00"), "3 sec",
         std::string(rate) + "/sec"},
        {"stream without duration", kUrlSchemeRtmp, kLimiterOff, 0, 75, 1000, "position", "",
         std::string(rate) + "/sec"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        dlg.list.SetItemText(dlg.FindRow(77), 4, "");
        dlg.list.SetItemText(dlg.FindRow(77), 5, "");
        d->url.scheme = c.scheme;
        d->mediaDuration = c.duration;
        run.speed = 1000;
        run.speedLimiterMode = c.limiter < 0 ? kLimiterOff : c.limiter;
        run.downloadedDuration = c.position;
        d->session = c.limiter < 0 ? nullptr : &run;
        Transfer(c.bytes, 1000);
        d->session = nullptr;
        CString position;
        FormatTimeLeftText(75, position);
        EXPECT_EQ(c.status == "position" ? std::string(position) : c.status, Cell(4));
        EXPECT_EQ(c.rateText, Cell(6));
        if (c.timeLeft.empty()) {
            EXPECT_EQ("", Cell(5));
        } else {
            FormatTimeLeftText(3, left);
            EXPECT_EQ(std::string(left), Cell(5));
        }
    }
}

// A download that no longer transfers shows no rate and no time left, whichever way it stopped.
TEST_F(RowUpdatesTest, StoppedDownloadsKeepNoRateOrTimeLeft)
{
    d->fileSize = 100000;
    FileSizeInfo size = {77, 100000};
    ScopedPayload record(kPayloadFileSize, &size);
    Command(ID_ASSEMBLE_PROGRESS, record.Key());
    for (int status : {kStatusStopped, kStatusStoppedByUser, kStatusComplete, kStatusAssembling}) {
        SCOPED_TRACE(status);
        Transfer(20000, 1000);
        ASSERT_NE("", Cell(5));
        ASSERT_NE("", Cell(6));
        Status(status);
        EXPECT_EQ("", Cell(5));
        EXPECT_EQ("", Cell(6));
    }
    // Listed again (a view refilled, the next start): a stored speed makes no time left either.
    d->status = kStatusStopped;
    d->downloaded = 20000;
    d->speed = 1000;
    SendMessageA(listWnd, LVM_DELETEALLITEMS, 0, 0);
    ASSERT_GE(dlg.list.AddItem(d, FALSE, FALSE), 0);
    EXPECT_EQ("", Cell(5));
    EXPECT_EQ(Percent("20", "00"), Cell(4));
}

// A row whose sorted value changes takes its place again; the new-download command re-sorts too.
TEST_F(RowUpdatesTest, TheListKeepsItsSortOrderWhenARowChanges)
{
    SessionManager* big = new SessionManager;
    big->id = 78;
    big->fileSize = 50LL << 20;
    array.Add(big);
    ASSERT_GE(dlg.list.AddItem(big, FALSE, FALSE), 0);
    d->fileSize = 0;
    dlg.SortUrlList(4);  // by size, the largest first
    auto FirstId = [&] { return (long)dlg.list.GetItemData(0); };
    ASSERT_EQ(78, FirstId());
    FileSizeInfo size = {77, 200LL << 20};
    ScopedPayload record(kPayloadFileSize, &size);
    Command(ID_ASSEMBLE_PROGRESS, record.Key());
    EXPECT_EQ(77, FirstId()) << "a size learned later";

    dlg.SortUrlList(0);  // by addition
    dlg.sortOrder = 1;   // by addition, the newest first, not applied yet
    ASSERT_EQ(77, FirstId());
    Command(ID_SELECT_NEW_DOWNLOAD, 78);
    EXPECT_EQ(78, FirstId()) << "the new-download command";
}

TEST_F(RowUpdatesTest, CompletionFollowsTheShownView)
{
    ASSERT_TRUE(dlg.tree.finishedNode && dlg.tree.unfinishedNode);
    d->status = kStatusComplete;
    dlg.tree.SelectItem(dlg.tree.finishedNode);
    SendMessageA(listWnd, LVM_DELETEALLITEMS, 0, 0);
    Status(kStatusComplete);
    EXPECT_GE(dlg.FindRow(77), 0) << "joins the Finished view";
    dlg.tree.SelectItem(dlg.tree.unfinishedNode);
    if (dlg.FindRow(77) < 0)
        dlg.list.AddItem(d, FALSE, FALSE);
    ASSERT_GE(dlg.FindRow(77), 0);
    Status(kStatusComplete);
    EXPECT_LT(dlg.FindRow(77), 0) << "leaves the Unfinished view";
}

TEST_F(RowUpdatesTest, StatusLeavesTheVolumeLists)
{
    DownloadQuota quota(3);
    dlg.volumeTracker = &quota;
    const struct {
        int status;
        bool leavesStopped, leavesExempt;
    } cases[] = {
        {kStatusDownloading, true, false},
        {kStatusStopped, false, true},
        {kStatusComplete, true, true},
        {kStatusAssembling, false, false},
    };
    auto contains = [](const CArray<long>& list, long id) {
        for (INT_PTR i = 0; i < list.GetSize(); ++i)
            if (list[i] == id)
                return true;
        return false;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        quota.stoppedByLimitList.RemoveAll();
        quota.exemptDownloads.RemoveAll();
        quota.stoppedByLimitList.Add(77);
        quota.exemptDownloads.Add(77);
        d->status = c.status;
        Status(c.status);
        EXPECT_EQ(!c.leavesStopped, contains(quota.stoppedByLimitList, 77));
        EXPECT_EQ(!c.leavesExempt, contains(quota.exemptDownloads, 77));
    }
    d->status = kStatusStopped;
    dlg.volumeTracker = nullptr;
}

// 5065: a category the user did not fix follows the extension, and the file goes to its folder.
TEST_F(RowUpdatesTest, CategoryFollowsTheExtension)
{
    WideString zipFolder;
    int zipCategory = 0;
    ASSERT_TRUE(dlg.categories.FindByExtension("zip", zipFolder, zipCategory));
    ASSERT_NE(0, zipCategory);
    std::string zips = Narrow(zipFolder.GetText());
    if (zips.empty() || zips.back() != '\\')
        zips += '\\';
    CreateDirectoryA(zips.c_str(), NULL);
    ASSERT_TRUE(orxtest::WriteWholeFile(zips + "a.zip", "someone else's"));

    const struct {
        const char* why;
        BYTE userCategory, userFolder;
        bool moves, recategorised;
    } cases[] = {
        {"follows", 0, 0, true, true},
        {"folder chosen", 0, 1, false, true},
        {"category chosen", 1, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::string start = folder.File("a.zip");
        d->url.localFileNameW = WideString(std::wstring(start.begin(), start.end()).c_str());
        d->url.categoryID = 0;
        d->url.CISBU = c.userCategory;
        d->url.bPHSBU = c.userFolder;
        Command(ID_DOWNLOAD_CHANGED, 77);
        std::string now = Narrow(d->url.localFileNameW.GetText());
        if (c.moves) {
            EXPECT_EQ(0u, now.find(zips));
            EXPECT_NE(zips + "a.zip", now) << "the file already there is never taken";
        } else {
            EXPECT_EQ(start, now);
        }
        EXPECT_EQ(c.recategorised ? (DWORD)zipCategory : 0u, d->url.categoryID);
    }
    std::string data;
    ASSERT_TRUE(orxtest::ReadWholeFile(zips + "a.zip", &data));
    EXPECT_EQ("someone else's", data);
}

TEST_F(RowUpdatesTest, StoppedStreamShowsItsShareOfTheDuration)
{
    IdleSession run;
    d->url.scheme = kUrlSchemeRtmp;
    d->mediaDuration = 200;
    d->downloaded = 10;
    d->fileSize = 0;
    const struct {
        double position;
        std::string status;
    } cases[] = {{50, Percent("25", "00")}, {0, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        dlg.list.SetItemText(dlg.FindRow(77), 4, "before");
        run.downloadedDuration = c.position;
        d->session = &run;
        Status(kStatusStopped);
        d->session = nullptr;
        EXPECT_EQ(c.status, Cell(4));
    }
}

TEST_F(RowUpdatesTest, SaveToShowsTheDocumentsFolderByItsName)
{
    std::string documents = folder.Path();
    if (!documents.empty() && documents.back() == '\\')
        documents.pop_back();
    WideString previousFolder = g_documentsFolder, previousName = g_documentsFolderName;
    int previousKnown = DocumentsFolderKnown;
    g_documentsFolder = WideString(std::wstring(documents.begin(), documents.end()).c_str());
    g_documentsFolderName = L"My Documents";
    DocumentsFolderKnown = 1;
    d->url.CISBU = 1;
    std::string file = documents + "\\report.pdf";
    d->url.localFileNameW = WideString(std::wstring(file.begin(), file.end()).c_str());
    Command(ID_DOWNLOAD_CHANGED, 77);
    EXPECT_EQ("My Documents\\report.pdf", Cell(9));
    g_documentsFolder = previousFolder;
    g_documentsFolderName = previousName;
    DocumentsFolderKnown = previousKnown;
}

TEST_F(RowUpdatesTest, LocalNameDerivedAgainFromTheAddress)
{
    std::string kept = folder.File("kept");
    const struct {
        const char* why;
        const char* address;
        std::string current;
        const char* extension;  // of the name afterwards
    } cases[] = {
        {"the address brings an extension", "http://127.0.0.1:1/files/report.pdf", kept, ".pdf"},
        {"the same extension", "http://127.0.0.1:1/files/report.pdf", folder.File("mine.PDF"), ".PDF"},
        {"none in the address", "http://127.0.0.1:1/files/noext", kept, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        int index = array.AddUrl(c.address, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL);
        ASSERT_GE(index, 0);
        SessionManager* r = array.GetDownload(index);
        r->CreateNewId(0, 1);
        r->url.CISBU = 1;
        r->url.localFileNameW = WideString(std::wstring(c.current.begin(), c.current.end()).c_str());
        dlg.list.AddItem(r, FALSE, FALSE);
        Command(ID_RECHECK_LOCAL_NAME, r->id);
        std::string now = Narrow(r->url.localFileNameW.GetText());
        size_t dot = now.rfind('.');
        size_t slash = now.rfind('\\');
        std::string extension = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? now.substr(dot) : "";
        EXPECT_EQ(c.extension, extension) << now;
        if (!*c.extension) {
            EXPECT_EQ(kept, now);
        }
    }
}

TEST_F(RowUpdatesTest, SchedulerHearsOfChangedAddresses)
{
    orxtest::MessageRecorder scheduler;
    HWND previous = SchedulerWindowHandle;
    SchedulerWindowHandle = scheduler.Handle();
    d->url.CISBU = 1;
    for (WPARAM id : {ID_ADDRESS_CHANGED, ID_DOWNLOAD_CHANGED})
        Command(id, 77);
    Command(ID_DOWNLOAD_CHANGED, 999);  // no such download: nothing
    scheduler.PumpPending();
    SchedulerWindowHandle = previous;
    ASSERT_EQ(2u, scheduler.Messages().size());
    for (const auto& m : scheduler.Messages()) {
        EXPECT_EQ((UINT)WM_COMMAND, m.message);
        EXPECT_EQ((WPARAM)ID_ADDRESS_CHANGED, m.wParam);
        EXPECT_EQ(77, m.lParam);
    }
}

} // namespace
