// tests/engine/SessionManagerQuestionsTest.cpp
// Every question of a download's run: an unattended run takes each one's quiet answer and shows
// no box, whoever asks; a question a worker asks is shown by the window thread and the worker
// waits for it only as long as its run goes on; a notice never holds the run.
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "dialogs/MainWndPayloads.h"
#include "engine/DiskSpace.h"
#include "engine/DownloadMessages.h"
#include "engine/DownloadUi.h"
#include "engine/Session.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "platform/OrxMessageBox.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "urlmodel/UrlScheme.h"

using orxtest::Narrow;

namespace {

const char kPlaylist[] = "http://media.example/song.mp3\r\n";

std::string Record(long id)
{
    return "Software\\OrvexData\\" + std::to_string(id);
}

bool StoredDword(long id, const char* name, DWORD* value)
{
    DWORD type = 0;
    std::string data;
    if (!orxtest::RawReadValue(HKEY_CURRENT_USER, Record(id).c_str(), name, &type, &data) || data.size() != 4)
        return false;
    std::memcpy(value, data.data(), 4);
    return true;
}

class QuestionsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        ResetFixedTextsToEnglish();
        WriteSettingString("TempPath", m_temp.Path().c_str());
        WriteSettingString("LocalPath", m_target.Path().c_str());
        WriteSettingDword("ComplDlgShowing", 0);
        m_owner.OnMessage = [this](UINT msg, WPARAM wp, LPARAM) -> LRESULT {
            if (msg == WM_NEW_URL || (msg == WM_COMMAND && LOWORD(wp) == ID_ADD_SAME_FILE_FROM_START))
                ++ownerActions;
            return 0;
        };
    }
    void TearDown() override
    {
        for (const char* name : {"TempPath", "LocalPath", "VScannerProgram", "VScannerParameters", "ComplDlgShowing",
                                 "LastUrl"})
            RegDeleteValueA(g_orxRegKey, name);
        for (int id = 1; id < 40; ++id)
            RegDeleteTreeA(HKEY_CURRENT_USER, Record(id).c_str());
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\OrvexData\\maxID");
        SetDiskFreeHookForTests(nullptr);
        SetQuestionWaitBoundForTests(0);
    }
    // A finished download: its working file in its data folder holds the bytes.
    void Finished(SessionManager& d, const char* target, bool unattended, const std::string& bytes = "finished")
    {
        ASSERT_EQ(0, d.SetURL(kUrlSchemeHttp, "h.example", "/", "file.bin", -1));
        d.CreateNewId(0, 1);
        ASSERT_NE(nullptr, d.url.localFileName);
        ASSERT_TRUE(orxtest::WriteWholeFile(d.url.localFileName, bytes));
        d.url.set_localFileNameW(WideString(m_target.File(target).c_str()).GetText());
        d.downloaded = (__int64)bytes.size();
        d.fileSize = d.downloaded;
        d.ownerWnd = m_owner.Handle();
        d.unattended = unattended ? 1 : 0;
    }
    std::string Read(const std::string& path)
    {
        std::string data;
        return orxtest::ReadWholeFile(path, &data) ? data : "<missing>";
    }

    orxtest::ScratchFolder m_temp{"tmp"};
    orxtest::ScratchFolder m_target{"dst"};
    orxtest::CommandRecorder m_owner;
    orxtest::ScriptedUi m_ui;
    int ownerActions = 0;
};

// Each question of the controller, in an interactive run (asked once, answered Yes or OK) and in
// an unattended one (never asked: its quiet answer).  The failed move is recorded either way, so
// a /q program ends with status 1; the playlist stays a downloaded file.
TEST_F(QuestionsTest, EveryQuestionOfTheControllerHasItsQuietAnswer)
{
    struct Case {
        const char* name;
        std::function<void(SessionManager&, bool unattended)> run;
        std::function<void(SessionManager&, bool unattended)> check;
    };
    HANDLE held = INVALID_HANDLE_VALUE;
    const Case cases[] = {
        {"the move fails",
         [&](SessionManager& d, bool unattended) {
             Finished(d, "moved.bin", unattended);
             held = CreateFileA(d.url.localFileName, GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
             ASSERT_NE(INVALID_HANDLE_VALUE, held);
             d.FinishRun();
             CloseHandle(held);
         },
         [&](SessionManager& d, bool) {
             EXPECT_EQ(kStatusStopped, d.status);
             EXPECT_NE(0, d.result);
             ASSERT_TRUE(d.url.lastResult);
             EXPECT_EQ(0u, std::string(d.url.lastResult).find("Cannot rename downloaded file from temp folder"));
             DWORD stored = 0;
             EXPECT_TRUE(StoredDword(d.id, "dwnlrs", &stored));
             EXPECT_EQ((DWORD)d.result, stored);
         }},
        {"a playlist of one address",
         [&](SessionManager& d, bool unattended) {
             Finished(d, "list.m3u", unattended, kPlaylist);
             d.FinishRun();
         },
         [&](SessionManager& d, bool unattended) {
             EXPECT_EQ(kStatusComplete, d.status);
             EXPECT_EQ(kPlaylist, Read(m_target.File("list.m3u")));
             EXPECT_EQ(unattended ? "" : "http://media.example/song.mp3",
                       std::string(ReadSettingString("LastUrl", "")));
             EXPECT_EQ(unattended ? 0 : 1, ownerActions);
         }},
        {"the virus scanner does not start",
         [&](SessionManager& d, bool unattended) {
             WriteSettingString("VScannerProgram", "C:\\no such folder\\scanner.exe");
             Finished(d, "scanned.bin", unattended);
             d.FinishRun();
             RegDeleteValueA(g_orxRegKey, "VScannerProgram");
         },
         [&](SessionManager& d, bool) { EXPECT_EQ(kStatusComplete, d.status); }},
        {"a finished page is renamed",
         [&](SessionManager& d, bool unattended) {
             Finished(d, "page.bin", unattended, "<html><body>page</body></html>");
             d.FinishRun();
             ASSERT_EQ(kStatusComplete, d.status);
             d.url.set_contentType("text/html");
             d.url.contentClassBinary = 2;
             ASSERT_EQ(0, d.SetLocalName(WideString(m_target.File("page2.bin").c_str()).GetText()));
         },
         [&](SessionManager& d, bool unattended) {
             EXPECT_EQ(unattended ? m_target.File("page2.bin") : m_target.File("page2.html"),
                       Narrow(d.url.localFileNameW.GetText()));
         }},
        {"an FTP server that does not resume",
         [&](SessionManager& d, bool unattended) {
             ASSERT_EQ(0, d.SetURL(kUrlSchemeFtp, "ftp.example", "/", "f.bin", -1));
             d.CreateNewId(0, 0);
             d.ownerWnd = m_owner.Handle();
             d.unattended = unattended ? 1 : 0;
             d.result = kResultFtpNoResume;
             d.OnDownloadResult(1, 1, NULL);
         },
         [&](SessionManager&, bool unattended) { EXPECT_EQ(unattended ? 0 : 1, ownerActions); }},
    };
    for (const Case& c : cases) {
        for (bool unattended : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (unattended ? ", unattended" : ", interactive"));
            RegDeleteValueA(g_orxRegKey, "LastUrl");
            m_ui.asks.clear();
            m_ui.answers = {IDYES};
            ownerActions = 0;
            SessionManager d;
            c.run(d, unattended);
            m_owner.PumpPending();
            EXPECT_EQ(unattended ? 0u : 1u, m_ui.asks.size());
            c.check(d, unattended);
        }
    }
}

// Code that asks without knowing the run (a protocol's own question) asks as the run on its
// thread: unattended, it gets the quiet answer of its box and nothing is shown.
TEST_F(QuestionsTest, AQuestionOfAnyCodeOnAnUnattendedRunIsAnsweredQuietly)
{
    orxtest::TestDriver driver;
    const struct {
        UINT type;
        int quiet;
    } boxes[] = {{MB_OK, IDOK}, {MB_YESNO, IDNO}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNOCANCEL, IDCANCEL},
                 {MB_RETRYCANCEL, IDCANCEL}, {MB_ABORTRETRYIGNORE, IDABORT}};
    for (bool unattended : {false, true}) {
        SCOPED_TRACE(unattended);
        std::vector<int> answers;
        driver.duringRun = [&](SessionManager&) {
            for (const auto& b : boxes)
                answers.push_back(GetDownloadUi().Ask(NULL, L"Go on?", L"f.bin", b.type | MB_ICONQUESTION));
        };
        m_ui.asks.clear();
        m_ui.answers = {IDYES, IDYES, IDYES, IDYES, IDYES, IDYES};
        SessionManager d;
        ASSERT_EQ(0, d.SetURL(kUrlSchemeHttp, "h.example", "/", "any.bin", -1));
        d.url.set_localFileNameW(WideString(m_target.File("any.bin").c_str()).GetText());
        d.unattended = unattended ? 1 : 0;
        EXPECT_EQ(0, d.DoDownload(0));
        ASSERT_EQ(6u, answers.size());
        EXPECT_EQ(unattended ? 0u : 6u, m_ui.asks.size());
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(unattended ? boxes[i].quiet : IDYES, answers[i]) << i;
    }
}

// The program's interface: its answers are windows, shown by the thread that installed it (this
// test's thread, which delivers its messages while it waits).
class WindowUi : public DownloadUi {
public:
    struct Asked {
        std::wstring text;
        UINT type;
        HWND owner;
        DWORD thread;
    };
    WindowUi() { InitializeCriticalSection(&m_lock); }
    ~WindowUi() override { DeleteCriticalSection(&m_lock); }
    // Notices come on threads of their own: what was asked is kept under a lock.
    int Ask(HWND owner, const wchar_t* text, const wchar_t*, UINT type) override
    {
        EnterCriticalSection(&m_lock);
        asked.push_back({text, type, owner, GetCurrentThreadId()});
        LeaveCriticalSection(&m_lock);
        return onAsk ? onAsk(owner, text, type) : IDYES;
    }
    std::vector<Asked> Seen()
    {
        EnterCriticalSection(&m_lock);
        std::vector<Asked> copy = asked;
        LeaveCriticalSection(&m_lock);
        return copy;
    }
    void Clear()
    {
        EnterCriticalSection(&m_lock);
        asked.clear();
        LeaveCriticalSection(&m_lock);
    }
    bool PromptLogin(const char*, const char*, const char*, HWND, CString&, CString&) override { return false; }
    int ShowCompletion(__int64, int, const wchar_t*, const wchar_t*, HWND) override { return kCompletionNone; }
    void ShowUpdateNotice() override {}
    ProgressWindow* CreateProgressWindow(SessionManager&) override { return nullptr; }
    bool Launch(const wchar_t*, const wchar_t*, const wchar_t*) override { return false; }
    bool ShowsWindows() const override { return true; }

    std::function<int(HWND owner, const wchar_t* text, UINT type)> onAsk;

private:
    CRITICAL_SECTION m_lock;
    std::vector<Asked> asked;
};

class WindowQuestionsTest : public QuestionsTest {
protected:
    void SetUp() override
    {
        QuestionsTest::SetUp();
        SetDownloadUi(&m_window);
    }
    void TearDown() override
    {
        SetDownloadUi(nullptr);
        QuestionsTest::TearDown();
    }
    bool WaitIdle(SessionManager& d, DWORD ms = 20000)
    {
        return orxtest::PumpUntilDone([&d] { return !d.IsBusy(); }, ms);
    }
    void Prepare(SessionManager& d, const char* file)
    {
        ASSERT_EQ(0, d.SetURL(kUrlSchemeHttp, "h.example", "/", file, -1));
        d.url.set_localFileNameW(WideString(m_target.File(file).c_str()).GetText());
        d.ownerWnd = m_owner.Handle();
        d.progressWnd = m_progress.Handle();
    }

    // Seen from this thread, which delivers what the run sends: the run has ended (a notice's
    // thread waits on m_runEnded for it).
    bool RunEnded(SessionManager& d)
    {
        if (d.IsBusy())
            return false;
        SetEvent(m_runEnded);
        return true;
    }

    WindowUi m_window;
    orxtest::CommandRecorder m_progress;
    orxtest::TestDriver m_driver;
    HANDLE m_runEnded = CreateEventA(NULL, TRUE, FALSE, NULL);

public:
    ~WindowQuestionsTest() override { CloseHandle(m_runEnded); }
};

// A worker's question is shown on the window thread, owned by the download's window, and its
// answer goes back to the worker; a notice is shown by a thread of its own (neither the worker
// nor the window thread) and never holds the run.
TEST_F(WindowQuestionsTest, AWorkersQuestionIsShownByTheWindowThread)
{
    const DWORD windowThread = GetCurrentThreadId();
    int answer = 0;
    volatile DWORD worker = 0;
    m_driver.duringRun = [&](SessionManager&) {
        worker = GetCurrentThreadId();
        answer = GetDownloadUi().Ask(NULL, L"Go on?", L"f.bin", MB_YESNO);
        GetDownloadUi().Ask(m_owner.Handle(), L"Just so you know.", L"f.bin", MB_OK);
    };
    volatile LONG endedWhileShown = 0;
    SessionManager d;
    Prepare(d, "asked.bin");
    m_window.onAsk = [&](HWND, const wchar_t*, UINT type) {
        if ((type & MB_TYPEMASK) == MB_OK)
            InterlockedExchange(&endedWhileShown, WaitForSingleObject(m_runEnded, 10000) == WAIT_OBJECT_0 ? 1 : 2);
        return IDYES;
    };
    ASSERT_EQ(0, d.DoDownload(1));
    ASSERT_TRUE(orxtest::PumpUntilDone([&] { return RunEnded(d) && endedWhileShown != 0; }, 20000));
    EXPECT_EQ(1, endedWhileShown);
    const std::vector<WindowUi::Asked> asked = m_window.Seen();
    EXPECT_NE(windowThread, worker);
    EXPECT_EQ(IDYES, answer);
    ASSERT_EQ(2u, asked.size());
    EXPECT_EQ(L"Go on?", asked[0].text);
    EXPECT_EQ(windowThread, asked[0].thread);
    EXPECT_EQ(m_progress.Handle(), asked[0].owner);
    EXPECT_EQ(L"Just so you know.", asked[1].text);
    EXPECT_NE(windowThread, asked[1].thread);
    EXPECT_NE(worker, asked[1].thread);
    EXPECT_EQ(m_owner.Handle(), asked[1].owner);
    EXPECT_EQ(kStatusComplete, d.status);
}

// A stop while the playlist question is open ends the run and the box (a real one, closed by the
// program with the quiet answer: the file stays); a question nobody answers ends at the bound.
TEST_F(WindowQuestionsTest, AStopOrTheBoundEndsAnOpenQuestion)
{
    const DWORD windowThread = GetCurrentThreadId();
    for (bool byStop : {true, false}) {
        SCOPED_TRACE(byStop ? "stop" : "bound");
        SetQuestionWaitBoundForTests(byStop ? 0 : 300);
        RegDeleteValueA(g_orxRegKey, "LastUrl");
        m_window.Clear();
        m_driver.content = kPlaylist;
        SessionManager d;
        Prepare(d, byStop ? "stopped.m3u" : "unanswered.m3u");
        int boxAnswer = 0;
        m_window.onAsk = [&](HWND, const wchar_t* text, UINT type) {
            if (GetCurrentThreadId() != windowThread)
                return IDNO;  // a box on the worker would never be closed: the case fails instead
            if (byStop)
                d.StopDownload();
            boxAnswer = OrxMessageBoxW(NULL, text, L"M3U file downloaded.", type);
            return boxAnswer;
        };
        ASSERT_EQ(0, d.DoDownload(1));
        // The worker looks at its stop at least every 250 ms; the bound leaves many times that.
        ASSERT_TRUE(orxtest::PumpUntilDone([&] { return !d.IsBusy(); }, 10000));
        const std::vector<WindowUi::Asked> asked = m_window.Seen();
        ASSERT_EQ(1u, asked.size());
        EXPECT_EQ(windowThread, asked[0].thread);
        EXPECT_EQ(IDNO, boxAnswer);
        EXPECT_EQ(kStatusComplete, d.status);
        EXPECT_EQ(kPlaylist, Read(m_target.File(byStop ? "stopped.m3u" : "unanswered.m3u")));
        EXPECT_EQ("", std::string(ReadSettingString("LastUrl", "")));
    }
}

// A session whose size is more than the drive of its parts holds.
class SizeSession : public Session {
public:
    void SendAllConnInfo() override {}
    void Stop() override { stop = 1; }
    int getFile() override
    {
        set_fileSize(5000000000LL, true);
        return stop ? (int)kResultStopped : 0;
    }
};

class SizeDriver : public ProtocolDriver {
public:
    SizeDriver() { SetProtocolDriver(kUrlSchemeHttp, this); }
    ~SizeDriver() override { SetProtocolDriver(kUrlSchemeHttp, nullptr); }
    int Run(SessionManager& d) override
    {
        SizeSession session;
        session.url = &d.url;
        session.log = &d.log;
        RunDownloadSession(d, session, [](int) {});
        d.FinishRun();
        return d.result;
    }
};

bool TwoGigabytesFree(const char*, __int64* freeBytes)
{
    *freeBytes = 2000000000LL;
    return true;
}

// A size over the free space: an unattended run ends at once with the disk-full result, which the
// record keeps (a /q program ends with status 1), and shows nothing; an interactive run's notice
// is shown by the window thread while the run ends without waiting for it.
TEST_F(WindowQuestionsTest, ASizeOverTheFreeSpaceEndsTheRunWithoutHoldingIt)
{
    SetDiskFreeHookForTests(TwoGigabytesFree);
    SizeDriver driver;
    for (bool unattended : {true, false}) {
        SCOPED_TRACE(unattended);
        m_window.Clear();
        volatile LONG endedWhileShown = 0;
        ResetEvent(m_runEnded);
        SessionManager d;
        Prepare(d, unattended ? "quiet.bin" : "shown.bin");
        d.unattended = unattended ? 1 : 0;
        m_window.onAsk = [&](HWND, const wchar_t*, UINT) {
            InterlockedExchange(&endedWhileShown, WaitForSingleObject(m_runEnded, 10000) == WAIT_OBJECT_0 ? 1 : 2);
            return IDOK;
        };
        ASSERT_EQ(0, d.DoDownload(1));
        ASSERT_TRUE(orxtest::PumpUntilDone([&] { return RunEnded(d) && (unattended || endedWhileShown != 0); },
                                           20000));
        const std::vector<WindowUi::Asked> asked = m_window.Seen();
        if (unattended) {
            EXPECT_TRUE(asked.empty());
            EXPECT_EQ(ERROR_DISK_FULL, d.result);
            EXPECT_EQ(kStatusStopped, d.status);
            DWORD stored = 0;
            EXPECT_TRUE(StoredDword(d.id, "dwnlrs", &stored));
            EXPECT_EQ((DWORD)ERROR_DISK_FULL, stored);
            ASSERT_TRUE(d.url.lastResult);
            EXPECT_EQ(0u, std::string(d.url.lastResult).find("Cannot download this file.")) << d.url.lastResult;
        } else {
            ASSERT_EQ(1u, asked.size());
            EXPECT_EQ(0u, asked[0].text.find(L"The size of shown.bin is 5000000000 bytes."));
            EXPECT_NE(GetCurrentThreadId(), asked[0].thread);
            EXPECT_EQ(1, endedWhileShown);
            EXPECT_EQ(kResultStopped, d.result);
        }
    }
}

// Every line of a run, whoever writes it, goes through the one log file it opened.
TEST_F(QuestionsTest, OneOpenLogServesTheRun)
{
    WriteSettingDword("bSaveLogs", 1);
    orxtest::TestDriver driver;
    LONG opened = -1;
    std::string logPath;
    driver.duringRun = [&](SessionManager& d) {
        logPath = d.log.GetLogPath();
        d.log.Write("first line\n");
        const LONG before = QvErrorHandler::OpensForTests();
        for (int i = 0; i < 100; ++i)
            d.log.Write(("line " + std::to_string(i) + "\n").c_str());
        opened = QvErrorHandler::OpensForTests() - before;
    };
    SessionManager d;
    ASSERT_EQ(0, d.SetURL(kUrlSchemeHttp, "h.example", "/", "logged.bin", -1));
    d.url.set_localFileNameW(WideString(m_target.File("logged.bin").c_str()).GetText());
    EXPECT_EQ(0, d.DoDownload(0));
    RegDeleteValueA(g_orxRegKey, "bSaveLogs");
    EXPECT_EQ(0, opened);
    ASSERT_FALSE(logPath.empty());
    EXPECT_NE(std::string::npos, Read(logPath).find("first line\nline 0\nline 1\n"));
    EXPECT_NE(std::string::npos, Read(logPath).find("line 99\n"));
}

} // namespace
