// tests/app/CDownloaderDlgAddressWaitTest.cpp
// The wait for a new address of an expired download over a real main window: the page the user is
// sent to (web pages only), the texts of the wait after a failed run and at the user's request,
// one wait at a time, and what the awaited address does: merged into a download that has bytes
// or whose wait the user asked for, else the new download replacing the old one.
#include "app/CDownloaderDlg.h"
#include "app/AppPointers.h"
#include "foundation/TestHooks.h"
#include "integration/COrxLinkTransmitter.h"
#include "integration/LinkReceiverHost.h"
#include "platform/MessageBoxSeam.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/QueueCollection.h"
#include "tests/support/BrowserRecorder.h"
#include "tests/support/MainWindowFixture.h"
#include <string>
#include <vector>

namespace {

class WaitDialogs : public orxtest::LinksDialogs {
public:
    HWND ShowStopWaiting(HWND notified, const wchar_t* text) override
    {
        stopWaitingShown.push_back(orxtest::Narrow(text));
        (void)notified;
        return NULL;
    }
    std::vector<std::string> stopWaitingShown;
};

struct Box {
    std::string text, caption;
    UINT flags;
    HWND owner;
};

class AddressWaitTest : public orxtest::MainWindowFixture {
protected:
    void SetUp() override
    {
        orxtest::MainWindowFixture::SetUp();
        SetIntakeDialogs(&waitDialogs);
    }
    // A download of the list with its record.
    SessionManager* Added(const char* address)
    {
        int index = array.AddUrl(address, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL);
        EXPECT_GE(index, 0);
        SessionManager* d = array.GetDownload(index);
        d->CreateNewId(0, 1);
        d->url.SaveToReg(d->id, 0);
        dlg.list.AddItem(d, FALSE, FALSE);
        return d;
    }
    // Runs the command, answering every box with the answer; the boxes shown.
    std::vector<Box> Run(WPARAM id, LPARAM lParam, int answer)
    {
        std::vector<Box> boxes;
        ScopedMessageBoxHandler handler([&](HWND owner, const char* t, const char* c, UINT f) {
            boxes.push_back({t, c, f, owner});
            return answer;
        });
        Command(id, lParam);
        return boxes;
    }
    // The command the window posted itself, taken from its queue; 0 when none.
    WPARAM TakePosted(LPARAM* lParam)
    {
        MSG msg;
        if (!PeekMessageA(&msg, dlg.m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE))
            return 0;
        *lParam = msg.lParam;
        return msg.wParam;
    }
    bool Listed(SessionManager* d) { return dlg.FindDownloadIndex(d->id) >= 0; }

    WaitDialogs waitDialogs;
    orxtest::BrowserRecorder browser;
    std::vector<std::string>& opened = browser.opened;
};

TEST_F(AddressWaitTest, ThePageOpenedIsAWebPageOfTheHandOver)
{
    const struct {
        const char* name;
        const char* ownerPage;
        const char* referer;
        BYTE pageMarks, originalPage, withheld;
        const char* firstUrl;
        DWORD cFlags;
        const char* page;
    } cases[] = {
        {"owner page first", "http://site.example/page.html", "http://site.example/ref.html", 1, 1, 0,
         "http://site.example/u0", 0, "http://site.example/page.html"},
        {"an owner page that is no web page is skipped", "file:///C:/Windows/notepad.exe", "", 0, 0, 0, "", 0,
         "http://files.example/dl/a.zip"},
        {"referer when the address gave a web page", "", "https://site.example/ref.html", 1, 0, 0, "", 0x40,
         "https://site.example/ref.html"},
        {"first request when it gave a web page", "", "", 0, 1, 0, "http://site.example/u0.html", 0x40,
         "http://site.example/u0.html"},
        {"no page after an address that came from no page", "", "http://site.example/ref.html", 0, 0, 0, "", 0x100,
         ""},
        {"referer", "", "http://site.example/ref.html", 0, 0, 0, "", 0, "http://site.example/ref.html"},
        {"a withheld referer: the address itself", "", "http://site.example/ref.html", 0, 0, 1, "", 0,
         "http://files.example/dl/a.zip"},
        {"a referer that is no web page opens nothing", "", "javascript:run()", 0, 0, 0, "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionManager d;
        d.SetURL(1, "files.example", "/dl/", "a.zip", 80);
        d.url.owWPage = c.ownerPage;
        d.set_Referer(c.referer);
        d.url.pageMark1 = d.url.pageMark2 = c.pageMarks;
        d.url.originalPage = c.originalPage;
        d.url.suppressReferer1 = d.url.suppressReferer2 = c.withheld;
        d.url.Url0 = c.firstUrl;
        d.url.cFlags = c.cFlags;
        EXPECT_STREQ(c.page, CDownloaderDlg::WaitPageOf(d.url));
    }
}

TEST_F(AddressWaitTest, AFailedRunOffersToWaitAndOpensThePage)
{
    SessionManager* plain = Added("http://files.example/dl/a.zip");
    SessionManager* caught = Added("http://files.example/dl/b.zip");
    caught->url.owWPage = "http://site.example/page.html";
    const std::string start = "Cannot resume downloading the file:\r\n";
    const std::string middle = "\r\nIt's possible that the address of the file is not valid anymore or your session "
                               "has expired.\r\n\r\n";

    // Cancel: nothing waits.
    std::vector<Box> boxes = Run(5219, plain->id, IDCANCEL);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(start + "a.zip" + middle +
                  "Please start the download of the same file from your browser manually, and Orx will try to "
                  "capture a new address or new session data to resume this download",
              boxes[0].text);
    EXPECT_EQ("a.zip", boxes[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_OKCANCEL), boxes[0].flags & MB_TYPEMASK);
    EXPECT_EQ(NULL, boxes[0].owner);
    EXPECT_EQ(0, dlg.waitingDownloadId);
    EXPECT_TRUE(opened.empty());

    // OK with an owner page: the page opens and the stop-waiting window shows.
    boxes = Run(5219, caught->id, IDOK);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(start + "b.zip" + middle +
                  "Orx will open a web page in your browser where it captured this download. Please start the "
                  "download of the same file from your browser again, and Orx will try to capture a new address or "
                  "new session data to resume this download",
              boxes[0].text);
    EXPECT_EQ(caught->id, dlg.waitingDownloadId);
    EXPECT_EQ((std::vector<std::string>{"\"http://site.example/page.html\""}), opened);
    EXPECT_EQ((std::vector<std::string>{"b.zip"}), waitDialogs.stopWaitingShown);
    // The page comes back from the browser as a link to be probed first: the link receiver hands
    // it back, so the browser shows it.
    {
        COrxLinkTransmitter* receiver = new COrxLinkTransmitter(nullptr);
        receiver->AddRef();
        BSTR page = SysAllocString(L"http://SITE.example/page.html");
        EXPECT_EQ(E_NOTIMPL, receiver->SendLinkToOrx(page, NULL, NULL, NULL, NULL, NULL, NULL, NULL, kLinkProbeFirst));
        SysFreeString(page);
        receiver->Release();
    }

    // One wait at a time: a second failure is only told with its result text, the user's request
    // with the one-at-a-time text.
    plain->url.lastResult = _strdup("Server said no");
    boxes = Run(5219, plain->id, IDOK);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Server said no", boxes[0].text);
    EXPECT_EQ("a.zip", boxes[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_TOPMOST), boxes[0].flags & MB_TOPMOST);
    boxes = Run(5225, plain->id, IDOK);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Orx is waiting for a new address for another expired download. Only one expired download should use "
              "this feature at the same time.",
              boxes[0].text);
    EXPECT_EQ("Refresh download address", boxes[0].caption);
    EXPECT_EQ(caught->id, dlg.waitingDownloadId);
    EXPECT_EQ(1u, opened.size());

    // Stop waiting.
    Command(5220);
    EXPECT_EQ(0, dlg.waitingDownloadId);
    ASSERT_NE(nullptr, GetLinkReceiverHost());
    EXPECT_FALSE(GetLinkReceiverHost()->IsAwaitedRefreshPage("http://site.example/page.html"));
}

TEST_F(AddressWaitTest, TheUsersRequestReadsTheRecordAndTellsOnlyThePlan)
{
    SessionManager* d = Added("http://files.example/dl/c.zip");
    d->url.cFlags = 0x40;  // the address came from no page
    // The hand-over values in the record, not yet in memory.
    d->url.owWPage = "https://site.example/from-record.html";
    d->url.SaveExtraValuesToReg(d->id);
    d->url.owWPage.Empty();
    std::vector<Box> boxes = Run(5225, d->id, IDOK);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Orx will open a web page in your browser where it captured this download. Please start the download "
              "of the same file from your browser again, and Orx will try to capture a new address or new session "
              "data to resume this download",
              boxes[0].text);
    EXPECT_EQ(d->id, dlg.waitingDownloadId);
    EXPECT_EQ(1, dlg.refreshRequested);
    EXPECT_EQ((std::vector<std::string>{"\"https://site.example/from-record.html\""}), opened);

    // Without any page (cFlags 0x40, nothing in the record) the stop-waiting window still shows.
    Command(5220);
    SessionManager* bare = Added("http://files.example/dl/d.zip");
    bare->url.cFlags = 0x40;
    opened.clear();
    waitDialogs.stopWaitingShown.clear();
    Run(5225, bare->id, IDOK);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ((std::vector<std::string>{"d.zip"}), waitDialogs.stopWaitingShown);

    // The list menu's "Refresh download address" asks for the selected row's download; with no
    // row selected it does nothing.
    Command(5220);
    EXPECT_EQ(0u, Run(11072, 0, IDOK).size());
    LVITEMA select = {};
    select.stateMask = select.state = LVIS_SELECTED;
    SendMessageA(listWnd, LVM_SETITEMSTATE, dlg.FindRow(bare->id), (LPARAM)&select);
    EXPECT_EQ(1u, Run(11072, 0, IDCANCEL).size());
    EXPECT_EQ(0, dlg.waitingDownloadId) << "cancelled";
    EXPECT_EQ(1, dlg.refreshRequested);

    // 5224: the success message for a known download.
    boxes = Run(5224, bare->id, IDOK);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("New link address for this file was received successfully.", boxes[0].text);
    EXPECT_EQ("d.zip", boxes[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_TOPMOST | MB_SETFOREGROUND), boxes[0].flags & (MB_TOPMOST | MB_SETFOREGROUND));
    EXPECT_EQ(0u, Run(5224, 999999, IDOK).size());
}

// 5223: the merge into the old download, or the new download in its place.
TEST_F(AddressWaitTest, TheAwaitedAddressIsMergedOrReplacesTheOldDownload)
{
    CDownloadQueue* third = QueueCollectionPtr->AddQueue(3, "Third");
    ASSERT_NE(nullptr, third);
    const struct {
        const char* name;
        BYTE byUser;
        __int64 downloaded;
        bool merged;
        WPARAM posted;
    } cases[] = {
        {"failed run, bytes on disk: merged and started", 0, 5000, true, 5169},
        {"the user's wait, bytes on disk: merged, the success told", 1, 5000, true, 5224},
        {"the user's wait, nothing downloaded: merged", 1, 0, true, 5224},
        {"failed run, nothing downloaded: replaced", 0, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionManager* old = Added("http://old.example/dl/file.zip");
        old->downloaded = c.downloaded;
        old->SetLocalName(L"C:\\Downloads\\kept name.zip");
        old->SetDescription("kept description");
        old->url.categoryID = 4;
        third->AddDownload(old->id);
        SessionManager* fresh = Added("http://new.example/session/abc/file.zip");
        fresh->set_Cookie("sid=new");
        fresh->SetLogin("user", "pw");
        dlg.waitingDownloadId = old->id;
        dlg.refreshRequested = c.byUser;
        const long oldId = old->id, freshId = fresh->id;
        SetWindowLongPtrA(dlg.m_hWnd, DWLP_MSGRESULT, 77);
        EXPECT_EQ(c.merged ? 1 : 0, Command(5223, freshId));
        EXPECT_EQ(0, dlg.waitingDownloadId);
        LPARAM postedFor = 0;
        EXPECT_EQ(c.posted, TakePosted(&postedFor));
        if (c.merged) {
            // The old download keeps its record, its name and its queue and takes the address.
            ASSERT_TRUE(Listed(old));
            EXPECT_STREQ("new.example", old->url.serverName);
            EXPECT_STREQ("/session/abc/", old->url.serverPath);
            EXPECT_STREQ("sid=new", old->url.cookie);
            EXPECT_STREQ("user", old->url.userName);
            EXPECT_STREQ(L"C:\\Downloads\\kept name.zip", old->url.localFileNameW.GetText());
            EXPECT_TRUE(third->Contains(oldId));
            EXPECT_EQ(oldId, postedFor);
            EXPECT_GE(dlg.FindRow(oldId), 0);
            EXPECT_TRUE(Listed(fresh)) << "the sender discards the new download";
            dlg.RemoveNewDownload(fresh);
            dlg.RemoveNewDownload(old);
        } else {
            // The new download takes the old one's name, description, queue and category; the old
            // one is gone from the list, the array and the queue.
            EXPECT_EQ(-1, dlg.FindDownloadIndex(oldId));
            EXPECT_EQ(-1, dlg.FindRow(oldId));
            EXPECT_FALSE(third->Contains(oldId));
            ASSERT_TRUE(Listed(fresh));
            EXPECT_STREQ(L"C:\\Downloads\\kept name.zip", fresh->url.localFileNameW.GetText());
            EXPECT_STREQ("kept description", fresh->url.description);
            EXPECT_EQ(4u, fresh->url.categoryID);
            EXPECT_EQ(3, fresh->queueId);
            EXPECT_TRUE(third->Contains(freshId));
            EXPECT_GE(dlg.FindRow(freshId), 0);
            EXPECT_EQ(dlg.m_hWnd, fresh->ownerWnd);
            dlg.RemoveNewDownload(fresh);
        }
    }
}

TEST_F(AddressWaitTest, AnAddressThatCannotBeTakenLeavesTheOldDownloadWaiting)
{
    SessionManager* old = Added("http://old.example/dl/file.zip");
    old->downloaded = 100;
    SessionManager* fresh = Added("http://new.example/file.zip");
    // Nothing waits: 1, nothing changes.
    SetWindowLongPtrA(dlg.m_hWnd, DWLP_MSGRESULT, 77);
    EXPECT_EQ(1, Command(5223, fresh->id));
    EXPECT_STREQ("old.example", old->url.serverName);

    dlg.waitingDownloadId = old->id;
    fresh->url.set_serverName("");  // no host: no address to parse
    EXPECT_EQ(1, Command(5223, fresh->id));
    EXPECT_EQ(old->id, dlg.waitingDownloadId) << "still waiting";
    EXPECT_STREQ("old.example", old->url.serverName);
    LPARAM unused = 0;
    EXPECT_EQ(0u, TakePosted(&unused));

    // An unknown new download: 1, still waiting.
    EXPECT_EQ(1, Command(5223, 999999));
    EXPECT_EQ(old->id, dlg.waitingDownloadId);
}

TEST_F(AddressWaitTest, AnRtmpAddressTakesItsParts)
{
    SessionManager* old = new SessionManager;
    old->SetURL(4, "old.example", "/vod/", "stream.flv", 1935);
    old->set_Cookie("app=vod&playpath=stream");
    old->CreateNewId(0, 1);
    array.Add(old);
    old->downloaded = 100;
    SessionManager* fresh = new SessionManager;
    fresh->SetURL(4, "media.example", "/live/", "stream2.flv", 1936);
    fresh->set_Cookie("app=live&playpath=stream2");
    fresh->SetUserAgent("Player/2");
    fresh->set_Referer("http://media.example/watch.html");
    fresh->CreateNewId(0, 1);
    array.Add(fresh);
    dlg.waitingDownloadId = old->id;
    dlg.refreshRequested = 0;
    EXPECT_EQ(1, Command(5223, fresh->id));
    EXPECT_STREQ("media.example", old->url.serverName);
    EXPECT_EQ(1936u, old->url.port);
    EXPECT_STREQ("/live/", old->url.serverPath);
    EXPECT_STREQ("stream2.flv", old->url.fileName);
    EXPECT_STREQ("app=live&playpath=stream2", old->url.cookie);
    EXPECT_STREQ("Player/2", old->url.userAgent);
    EXPECT_STREQ("http://media.example/watch.html", old->url.referer);
    LPARAM postedFor = 0;
    EXPECT_EQ(5169u, TakePosted(&postedFor));
}

} // namespace
