// tests/engine/SessionManagerRunTest.cpp
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "dialogs/MainWndPayloads.h"
#include "engine/CSessionsArray.h"
#include "engine/DownloadMessages.h"
#include "engine/SessionManager.h"
#include "foundation/ElevatedFileOps.h"
#include "foundation/FixedText.h"
#include "foundation/WindowsVersion.h"
#include "foundation/ElevationSeam.h"
#include "foundation/TestHooks.h"
#include "foundation/SettingsKey.h"
#include "platform/MessageBoxSeam.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "urlmodel/UrlScheme.h"

using orxtest::Narrow;

namespace {

class DeletionMark : public ProgressWindow {
public:
    explicit DeletionMark(volatile LONG* deleted) : m_deleted(deleted) {}
    ~DeletionMark() override { InterlockedExchange(m_deleted, 1); }
    HWND GetHwnd() const override { return NULL; }
    bool IsInTray() const override { return false; }
    void HideToTray() override {}
    void RemoveFromTray() override {}
    void TryClose() override {}
    void SetPauseText(const char*) override {}

private:
    volatile LONG* m_deleted;
};

// A thread that starts the download's thread body once the signal is given.
struct Starter {
    SessionManager* d;
    HANDLE go;
    volatile int result;
    static DWORD WINAPI Run(void* p)
    {
        Starter* s = (Starter*)p;
        WaitForSingleObject(s->go, INFINITE);
        s->result = s->d->ThreadProc();
        return 0;
    }
};

class RunTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        ResetFixedTextsToEnglish();
        WriteSettingString("TempPath", m_temp.Path().c_str());
        WriteSettingString("LocalPath", m_target.Path().c_str());
        WriteSettingDword("ComplDlgShowing", 0);
        m_owner.OnMessage = [this](UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
            if (msg == WM_COMMAND && LOWORD(wp) == ID_STATUS_CHANGED)
                statuses.push_back(((StatusChange*)PayloadTable::Peek(kPayloadStatusChange, lp))->status);
            if (msg == WM_COMMAND && LOWORD(wp) == ID_TRANSFER_INFO)
                transfers.push_back(((TransferInfo*)PayloadTable::Peek(kPayloadTransferInfo, lp))->downloaded);
            return 0;
        };
    }
    void TearDown() override
    {
        for (const char* name : {"TempPath", "LocalPath", "ComplDlgShowing", "PrgrDlgVisiblity"})
            RegDeleteValueA(g_orxRegKey, name);
        for (int id = 1; id < 20; ++id)
            RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\OrvexData\\" + std::to_string(id)).c_str());
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\OrvexData\\maxID");
    }
    void Prepare(SessionManager& d, const char* file = "file.bin")
    {
        ASSERT_EQ(0, d.SetURL(kUrlSchemeHttp, "h.example", "/dir/", file, -1));
        d.url.set_localFileNameW(WideString(m_target.File(file).c_str()).GetText());
        d.ownerWnd = m_owner.Handle();
    }
    bool WaitIdle(SessionManager& d)
    {
        return orxtest::PumpUntilDone([&d] { return !d.IsBusy(); }, 20000);
    }
    bool WaitStarted()
    {
        return orxtest::PumpUntilDone([this] { return WaitForSingleObject(m_driver.started, 0) == WAIT_OBJECT_0; }, 20000);
    }
    static std::string Record(long id) { return "Software\\OrvexData\\" + std::to_string(id); }

    orxtest::ScratchFolder m_temp{"tmp"};
    orxtest::ScratchFolder m_target{"dst"};
    orxtest::CommandRecorder m_owner;
    orxtest::ScriptedUi m_ui;
    orxtest::TestDriver m_driver;
    std::vector<int> statuses;
    std::vector<__int64> transfers;
};

TEST_F(RunTest, ThreadedRunEndsInItsFile)
{
    SessionManager d;
    Prepare(d);
    ASSERT_EQ(0, d.DoDownload(1));
    ASSERT_TRUE(WaitIdle(d));
    EXPECT_EQ(1, m_driver.runs);
    EXPECT_EQ(kStatusComplete, d.status);
    EXPECT_EQ(1, d.url.movedToTarget);
    std::string data;
    ASSERT_TRUE(orxtest::ReadWholeFile(m_target.File("file.bin"), &data));
    EXPECT_EQ("0123456789", data);
    EXPECT_GT(d.id, 0);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(kStatusDownloading, statuses.front());
    EXPECT_EQ(kStatusComplete, statuses.back());
    m_owner.PumpPending();
    std::vector<WPARAM> ids = m_owner.CommandIds();
    EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), (WPARAM)ID_UPDATE_LAST_TRY));
    DWORD type = 0;
    std::string status;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, Record(d.id).c_str(), "Status", &type, &status));
    EXPECT_EQ(3, status[0]);
    // An http download without referer gets the address of its folder.
    EXPECT_STREQ("http://h.example/dir/", d.url.referer);
    EXPECT_EQ(1, d.url.syntheticReferer);
}

TEST_F(RunTest, CompleteDownloadDoesNotStart)
{
    SessionManager d;
    Prepare(d);
    d.status = kStatusComplete;
    EXPECT_EQ(0, d.DoDownload(1));
    EXPECT_FALSE(d.IsBusy());
    EXPECT_EQ(0, m_driver.runs);
}

TEST_F(RunTest, SecondStartWhileRunningChangesNothingAndStopEndsTheRun)
{
    m_driver.holdUntilStopped = true;
    SessionManager d;
    Prepare(d);
    ASSERT_EQ(0, d.DoDownload(1));
    ASSERT_TRUE(WaitStarted());
    EXPECT_EQ(0, d.DoDownload(1));
    EXPECT_EQ(0, d.ThreadProc());
    EXPECT_EQ(1, m_driver.runs);
    d.StopDownload();
    ASSERT_TRUE(WaitIdle(d));
    EXPECT_EQ(1, m_driver.runs);
    EXPECT_EQ(1, m_driver.stops);
    EXPECT_EQ(kStatusStoppedByUser, d.status);
    EXPECT_EQ(30016, d.result);
    EXPECT_STREQ("Download has been canceled by user", d.url.lastResult);
    // Stopped with bytes received: the owner hears of them.
    ASSERT_EQ(1u, transfers.size());
    EXPECT_EQ(10, transfers[0]);
    EXPECT_TRUE(m_ui.asks.empty());
}

TEST_F(RunTest, ManyThreadsStartingAtOnceRunTheDownloadOnce)
{
    m_driver.holdUntilStopped = true;
    SessionManager d;
    Prepare(d);
    HANDLE go = CreateEventA(NULL, TRUE, FALSE, NULL);
    std::vector<Starter> starters(8, Starter{&d, go, -2});
    std::vector<HANDLE> threads;
    for (Starter& s : starters)
        threads.push_back(CreateThread(NULL, 0, &Starter::Run, &s, 0, NULL));
    SetEvent(go);
    ASSERT_TRUE(WaitStarted());
    // All but the one that runs come back at once with 0.
    ASSERT_TRUE(orxtest::PumpUntilDone([&] {
        int back = 0;
        for (const Starter& s : starters)
            back += s.result == 0 ? 1 : 0;
        return back >= 7;
    }, 20000));
    d.StopDownload();
    for (HANDLE t : threads) {
        ASSERT_TRUE(orxtest::PumpUntilDone([t] { return WaitForSingleObject(t, 0) == WAIT_OBJECT_0; }, 20000));
        CloseHandle(t);
    }
    CloseHandle(go);
    EXPECT_EQ(1, m_driver.runs);
    EXPECT_FALSE(d.IsBusy());
}

TEST_F(RunTest, UnthreadedRunGivesItsResult)
{
    m_driver.resultToGive = 30046;
    SessionManager d;
    Prepare(d);
    d.unattended = 1;
    EXPECT_EQ(30046, d.DoDownload(0));
    EXPECT_FALSE(d.IsBusy());
    EXPECT_EQ(kStatusStopped, d.status);
    EXPECT_TRUE(m_ui.asks.empty());
    EXPECT_STREQ("This site is temporarily unavailable!", d.url.lastResult);
}

TEST_F(RunTest, CancelWhileRunningRemovesEverything)
{
    m_driver.holdUntilStopped = true;
    SessionManager d;
    Prepare(d);
    ASSERT_EQ(0, d.DoDownload(1));
    ASSERT_TRUE(WaitStarted());
    long id = d.id;
    ASSERT_TRUE(orxtest::KeyExists(HKEY_CURRENT_USER, Record(id).c_str()));
    EXPECT_EQ(0, d.CancelDownload());
    ASSERT_TRUE(WaitIdle(d));
    EXPECT_EQ(1, m_driver.erased);
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, Record(id).c_str()));
}

TEST_F(RunTest, CancelWithoutRunRemovesTheRecord)
{
    SessionManager d;
    Prepare(d);
    long id = d.CreateNewId(0, 1);
    ASSERT_TRUE(orxtest::KeyExists(HKEY_CURRENT_USER, Record(id).c_str()));
    d.CancelDownload();
    EXPECT_EQ(kStatusCancelled, statuses.back());
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, Record(id).c_str()));
}

TEST_F(RunTest, DeferredDeletionWaitsForTheWorkerThread)
{
    m_driver.holdUntilStopped = true;
    volatile LONG deleted = 0;
    SessionManager* d = new SessionManager;
    Prepare(*d);
    d->progressDlg = new DeletionMark(&deleted);
    ASSERT_EQ(0, d->DoDownload(1));
    ASSERT_TRUE(WaitStarted());
    PendingDeleteList list;
    list.Add(d);
    list.DeleteFinished();
    EXPECT_EQ(1, list.GetCount());
    EXPECT_EQ(0, deleted);
    d->StopDownload();
    ASSERT_TRUE(orxtest::PumpUntilDone([&] {
        list.DeleteFinished();
        return list.GetCount() == 0;
    }, 20000));
    EXPECT_EQ(1, deleted);
}

TEST_F(RunTest, AutoDeleteObjectIsDeletedByItsThread)
{
    m_driver.holdUntilStopped = true;
    volatile LONG deleted = 0;
    SessionManager* d = new SessionManager;
    Prepare(*d);
    d->progressDlg = new DeletionMark(&deleted);
    ASSERT_EQ(0, d->DoDownload(1));
    ASSERT_TRUE(WaitStarted());
    d->autoDelete = 1;
    d->StopDownload();
    EXPECT_TRUE(orxtest::PumpUntilDone([&] { return deleted != 0; }, 20000));
}

TEST_F(RunTest, LocalSourceIsCopiedInPlaceOfTheNetwork)
{
    orxtest::WriteWholeFile(m_temp.File("source.bin"), "local bytes");
    SessionManager d;
    Prepare(d);
    d.localSource = WideString(m_temp.File("source.bin").c_str());
    EXPECT_EQ(0, d.DoDownload(0));
    EXPECT_EQ(0, m_driver.runs);
    EXPECT_EQ(kStatusComplete, d.status);
    EXPECT_EQ(11, d.downloaded);
    std::string data;
    ASSERT_TRUE(orxtest::ReadWholeFile(m_target.File("file.bin"), &data));
    EXPECT_EQ("local bytes", data);
    EXPECT_TRUE(d.localSource.IsEmpty());

    // A source that cannot be opened: the run goes over the network.
    SessionManager other;
    Prepare(other, "other.bin");
    other.localSource = WideString(m_temp.File("missing.bin").c_str());
    EXPECT_EQ(0, other.DoDownload(0));
    EXPECT_EQ(1, m_driver.runs);
}

TEST_F(RunTest, AutomaticRefererTable)
{
    const struct {
        DWORD scheme;
        int port;
        const char* path;
        const char* given;
        const char* expected;
    } cases[] = {
        {kUrlSchemeHttp, 80, "/a/b/", NULL, "http://h.example/a/b/"},
        {kUrlSchemeHttp, 8080, "/a/", NULL, "http://h.example:8080/a/"},
        {kUrlSchemeHttps, 443, "/s/", NULL, "https://h.example/s/"},
        {kUrlSchemeHttps, 80, NULL, NULL, "https://h.example:80/"},
        {kUrlSchemeHttp, 80, "/a/", "http://given.example/", "http://given.example/"},
        {kUrlSchemeFtp, 21, "/a/", NULL, NULL},
        {kUrlSchemeHttp, 80, "/pub/mirror/", NULL, NULL},  // an archive's mirror
    };
    WriteSettingString("ArchiveMirrorFolder", "/pub/mirror/");
    WriteSettingString("ArchiveDomain", "archive.example");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected ? c.expected : "none");
        SessionManager d;
        d.SetURL(c.scheme, "h.example", c.path, "f.bin", c.port);
        if (c.given)
            d.set_Referer(c.given);
        d.unattended = 1;
        d.DoDownload(0);
        if (c.expected)
            EXPECT_STREQ(c.expected, d.url.referer);
        else
            EXPECT_EQ(nullptr, d.url.referer);
    }
    RegDeleteValueA(g_orxRegKey, "ArchiveMirrorFolder");
    RegDeleteValueA(g_orxRegKey, "ArchiveDomain");
}

TEST_F(RunTest, DataFolderThatCannotBeMadeEndsTheRun)
{
    SessionManager d;
    Prepare(d);
    d.itemDownload = 1;
    d.dataDirReady = 1;
    d.url.set_localPath("Q:\\no such drive\\data\\");
    EXPECT_EQ(30022, d.DoDownload(0));
    EXPECT_EQ(0, m_driver.runs);
    EXPECT_EQ(kStatusStopped, d.status);
    ASSERT_EQ(1u, m_ui.asks.size());
    EXPECT_EQ(0u, m_ui.asks[0].text.rfind("Cannot create the folder!\r\n", 0));
    EXPECT_EQ("Q:\\no such drive\\data\\", m_ui.asks[0].caption);
}

// A temporary root that cannot be made is told through the download's questions: once to a user
// who is there, never in an unattended run (which must not wait on a box), and never as a box of
// its own.
TEST_F(RunTest, ATemporaryRootThatCannotBeMadeIsToldOnlyWhenSomeoneIsThere)
{
    int systemBoxes = 0;
    ScopedMessageBoxHandler boxes([&](HWND, const char*, const char*, UINT) { return ++systemBoxes, IDOK; });
    // A file where the root's DwnlData folder should be: no folder can be made under it.
    orxtest::WriteWholeFile(m_temp.File("DwnlData"), "x");
    for (int unattended = 0; unattended <= 1; ++unattended) {
        SCOPED_TRACE(unattended ? "unattended" : "interactive");
        m_ui.asks.clear();
        SessionManager d;
        Prepare(d);
        d.id = 7 + unattended;
        d.unattended = unattended;
        d.DoDownload(0);
        ASSERT_TRUE(WaitIdle(d));
        size_t told = 0;
        for (const auto& ask : m_ui.asks)
            if (ask.text.rfind("Cannot create folder ", 0) == 0)
                ++told;
        EXPECT_EQ(unattended ? 0u : 1u, told) << (m_ui.asks.empty() ? "" : m_ui.asks[0].text);
    }
    EXPECT_EQ(0, systemBoxes);
}

TEST_F(RunTest, GrabberItemNamesGoToItsKey)
{
    SessionManager d;
    Prepare(d);
    d.itemDownload = 1;
    d.grabberProject = 6;
    d.grabberItemId = 2;
    d.unattended = 1;
    d.DoDownload(0);
    const char* item = "Software\\OrvexData\\GrabberSts\\Projects\\6\\2\\";
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, item, "LocalFileName", &type, &data));
    EXPECT_STREQ(d.url.localFileName, data.c_str());
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, item, "LocalPath", &type, &data));
    EXPECT_STREQ(d.url.localPath, data.c_str());
    EXPECT_EQ(0, d.id);  // a grabber item has no record of its own
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\OrvexData\\GrabberSts");
}

// A worker that waits for the user-interface thread to create the elevated agent stops waiting
// when its download is stopped.
TEST_F(RunTest, StopWakesAWorkerWaitingForTheElevatedAgent)
{
    ASSERT_TRUE(SUCCEEDED(CoInitialize(NULL)));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_StdGlobalInterfaceTable, NULL, CLSCTX_INPROC_SERVER,
                                     IID_IGlobalInterfaceTable, (void**)&g_globalInterfaceTable));
    ApplyWindowsVersion(VER_PLATFORM_WIN32_NT, 6, 1);
    orxtest::CommandRecorder host;  // never answers the request
    g_uiThreadId = GetCurrentThreadId();
    g_elevationHostWindow = host.Handle();
    std::wstring programFiles = WideString((m_temp.Path() + "Program Files").c_str()).GetText();
    ElevationSystem system;
    system.processElevated = [] { return false; };
    system.protectedFolders = [&programFiles](WideString& pf, WideString& win) {
        pf.Assign(programFiles.c_str());
        win.Assign(L"");
    };
    ScopedElevationSystem scoped(system);
    ResetElevationFacts();
    volatile LONG wrapperResult = -1;
    m_driver.duringRun = [&](SessionManager&) {
        std::wstring folder = programFiles + L"\\Orvex";
        InterlockedExchange(&wrapperResult, CreateDirectoryElevated(folder.c_str(), 1));
    };
    SessionManager d;
    Prepare(d);
    d.unattended = 1;
    ASSERT_EQ(0, d.DoDownload(1));
    ASSERT_TRUE(orxtest::PumpUntilDone([&host] { return !host.CommandIds().empty(); }, 20000));
    EXPECT_EQ((WPARAM)ID_CREATE_ELEVATED_AGENT, host.CommandIds()[0]);
    EXPECT_TRUE(d.IsBusy());
    d.StopDownload();
    EXPECT_TRUE(WaitIdle(d));
    EXPECT_EQ(0, wrapperResult);
    ReleaseElevatedAgent();
    ResetElevationFacts();
    g_uiThreadId = 0;
    g_elevationHostWindow = NULL;
    CoUninitialize();
}

TEST_F(RunTest, SetUrlDefaultPorts)
{
    const struct {
        DWORD scheme;
        DWORD port;
    } cases[] = {{kUrlSchemeFtp, 21}, {kUrlSchemeHttp, 80}, {kUrlSchemeHttps, 443}, {kUrlSchemeMms, 1755},
                 {kUrlSchemeRtmp, 1935}};
    for (const auto& c : cases) {
        SessionManager d;
        EXPECT_EQ(0, d.SetURL(c.scheme, "h", "", NULL, -1));
        EXPECT_EQ(c.port, d.url.port);
        EXPECT_EQ(nullptr, d.url.serverPath);
        EXPECT_STREQ("", d.url.fileName);
    }
}

TEST_F(RunTest, ProgressWindowShowStates)
{
    m_ui.makeProgressWindows = true;
    const struct {
        DWORD setting;
        int unattended;
        bool created;
        bool createdHidden;
        bool inTray;
    } cases[] = {
        {0, 0, true, false, false},
        {1, 0, true, true, false},   // minimised
        {1, 1, true, true, true},    // an unattended download stays hidden
        {3, 0, true, true, true},
        {2, 0, false, false, false}, // no window at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting * 10 + c.unattended);
        WriteSettingDword("PrgrDlgVisiblity", c.setting);
        m_ui.lastProgress = nullptr;
        SessionManager d;
        Prepare(d);
        d.unattended = c.unattended;
        d.ShowProgressDlg();
        ASSERT_EQ(c.created, m_ui.lastProgress != nullptr);
        if (!c.created)
            continue;
        EXPECT_EQ(m_ui.lastProgress, d.progressDlg);
        EXPECT_EQ(c.createdHidden, d.progressDlg->createdHidden != 0);
        EXPECT_EQ(c.inTray, d.progressDlg->IsInTray());
        // Shown again: the same window, its pause button reset.
        d.ShowProgressDlg();
        EXPECT_EQ(m_ui.lastProgress, d.progressDlg);
        EXPECT_EQ("Pause", m_ui.lastProgress->pauseText);
        EXPECT_EQ(1, m_ui.lastProgress->visible);
    }
}

TEST_F(RunTest, ProgressWindowOfAFinishedDownloadClosesAtOnce)
{
    m_ui.makeProgressWindows = true;
    SessionManager d;
    Prepare(d);
    d.result = 30046;
    d.unattended = 1;
    d.ShowProgressDlg();  // a failed download tells its result instead
    EXPECT_EQ(nullptr, m_ui.lastProgress);
    EXPECT_EQ(kStatusStopped, d.status);
    d.StopAndCloseProgress();
    EXPECT_EQ(nullptr, d.progressDlg);
}

TEST_F(RunTest, ProgressWindowVisibilitySetting)
{
    SessionManager d;
    Prepare(d);
    WriteSettingDword("PrgrDlgVisiblity", 2);
    d.ShowProgressDlg();
    EXPECT_EQ(0, m_ui.progressWindowsCreated);
    WriteSettingDword("PrgrDlgVisiblity", 0);
    d.ShowProgressDlg();
    EXPECT_EQ(1, m_ui.progressWindowsCreated);
}

} // namespace
