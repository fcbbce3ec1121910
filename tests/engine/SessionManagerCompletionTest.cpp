// tests/engine/SessionManagerCompletionTest.cpp
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "dialogs/MainWndPayloads.h"
#include "engine/DownloadMessages.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/support/UnixProgram.h"
#include "urlmodel/UrlScheme.h"

using orxtest::Narrow;

namespace {

std::string ScannerPath()
{
    char path[MAX_PATH] = "";
    GetModuleFileNameA(NULL, path, MAX_PATH);
    std::string p(path);
    return p.substr(0, p.rfind('\\') + 1) + "orx_recscan.exe";
}

class CompletionTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        ResetFixedTextsToEnglish();
        WriteSettingString("TempPath", m_temp.Path().c_str());
        WriteSettingString("LocalPath", m_target.Path().c_str());
        m_progress.OnMessage = [this](UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
            if (msg == WM_COMMAND && LOWORD(wp) == ID_PRG_INFO_TEXT) {
                const char* text = static_cast<const char*>(PayloadTable::Peek(kPayloadInfoText, lp));
                infoTexts.push_back(text ? text : "(no record)");
            }
            return 0;
        };
        m_owner.OnMessage = [this](UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
            if (msg == WM_COMMAND && LOWORD(wp) == ID_IMPORT_PLAYLIST) {
                std::string* path = static_cast<std::string*>(PayloadTable::Take(kPayloadPlaylistPath, lp));
                playlists.push_back(path ? *path : std::string("(no record)"));
                delete path;
            }
            return 0;
        };
    }
    void TearDown() override
    {
        for (const char* name : {"TempPath", "LocalPath", "VScannerProgram", "VScannerParameters", "bSaveLogs",
                                 "ComplDlgShowing", "LastUrl"})
            RegDeleteValueA(g_orxRegKey, name);
        for (int id = 1; id < 30; ++id)
            RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\OrvexData\\" + std::to_string(id)).c_str());
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\OrvexData\\maxID");
    }
    // A finished download: its working file in its data folder holds the bytes.
    void Finished(SessionManager& d, const char* target, const std::string& bytes = "finished bytes")
    {
        ASSERT_EQ(0, d.SetURL(kUrlSchemeHttp, "h.example", "/", "file.bin", -1));
        d.CreateNewId(0, 1);
        ASSERT_NE(nullptr, d.url.localFileName);
        ASSERT_TRUE(orxtest::WriteWholeFile(d.url.localFileName, bytes));
        d.url.set_localFileNameW(WideString(m_target.File(target).c_str()).GetText());
        d.downloaded = (__int64)bytes.size();
        d.fileSize = d.downloaded;
        d.ownerWnd = m_owner.Handle();
        d.progressWnd = m_progress.Handle();
    }
    std::string Read(const std::string& path)
    {
        std::string data;
        return orxtest::ReadWholeFile(path, &data) ? data : "<missing>";
    }

    orxtest::ScratchFolder m_temp{"tmp"};
    orxtest::ScratchFolder m_target{"dst"};
    orxtest::CommandRecorder m_owner, m_progress;
    orxtest::ScriptedUi m_ui;
    std::vector<std::string> infoTexts;
    std::vector<std::string> playlists;
};

TEST_F(CompletionTest, FinishedFileMovesToItsNameOverAnOldOne)
{
    orxtest::WriteWholeFile(m_target.File("file.bin"), "old file");
    orxtest::WriteWholeFile(m_target.File("file.bin.orxold"), "a file of the user's");
    SessionManager d;
    Finished(d, "file.bin");
    std::string working = d.url.localFileName;
    std::string dataFolder = d.url.localPath;
    char before[MAX_PATH] = "", after[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, before);
    d.FinishRun();
    GetCurrentDirectoryA(MAX_PATH, after);
    EXPECT_STREQ(before, after);
    EXPECT_EQ(kStatusComplete, d.status);
    EXPECT_EQ(1, d.url.movedToTarget);
    EXPECT_EQ("finished bytes", Read(m_target.File("file.bin")));
    EXPECT_EQ("<missing>", Read(working));
    EXPECT_EQ("a file of the user's", Read(m_target.File("file.bin.orxold")));
    EXPECT_EQ("<missing>", Read(m_target.File("file.bin.orxold1")));
    // The end of a run not stopped by the user closes the progress window.
    m_progress.PumpPending();
    std::vector<WPARAM> ids = m_progress.CommandIds();
    EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), (WPARAM)ID_PRG_CLOSE));
    // Without bSaveLogs the emptied data folder goes.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(dataFolder.c_str()));
    EXPECT_TRUE(m_ui.asks.empty());
}

TEST_F(CompletionTest, FailedMoveKeepsTheOldFileAndIsNoCompletion)
{
    orxtest::WriteWholeFile(m_target.File("file.bin"), "old file");
    SessionManager d;
    Finished(d, "file.bin");
    std::string working = d.url.localFileName;
    // The finished file is held open without sharing: the move must fail.
    HANDLE held = CreateFileA(working.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    d.FinishRun();
    CloseHandle(held);
    EXPECT_EQ("old file", Read(m_target.File("file.bin")));
    EXPECT_EQ("finished bytes", Read(working));
    EXPECT_NE(kStatusComplete, d.status);
    EXPECT_EQ(0, d.url.movedToTarget);
    ASSERT_EQ(1u, m_ui.asks.size());
    EXPECT_EQ("Error", m_ui.asks[0].caption);
    EXPECT_NE(std::string::npos, m_ui.asks[0].text.find("Cannot rename downloaded file from temp folder"));
}

TEST_F(CompletionTest, MissingTargetFolderIsCreated)
{
    SessionManager d;
    Finished(d, "new\\deeper\\file.bin");
    d.FinishRun();
    EXPECT_EQ(kStatusComplete, d.status);
    EXPECT_EQ("finished bytes", Read(m_target.File("new\\deeper\\file.bin")));
}

TEST_F(CompletionTest, SameNameIgnoringCaseIsNotMovedButCompletes)
{
    WriteSettingDword("ComplDlgShowing", 1);
    SessionManager d;
    Finished(d, "x");
    WideString same;
    std::string upper = d.url.localFileName;
    for (char& c : upper)
        c = (char)toupper((unsigned char)c);
    d.url.set_localFileNameW(WideString(upper.c_str()).GetText());
    d.FinishRun();
    EXPECT_EQ(1, d.url.movedToTarget);
    EXPECT_EQ(kStatusComplete, d.status);
    ASSERT_EQ(1u, m_ui.completions.size());
    EXPECT_EQ("14|1|" + upper, m_ui.completions[0]);
}

TEST_F(CompletionTest, SavedLogsKeepTheDataFolder)
{
    WriteSettingDword("bSaveLogs", 1);
    SessionManager d;
    Finished(d, "file.bin");
    std::string dataFolder = d.url.localPath;
    d.log.Write("a line\n");
    d.FinishRun();
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(dataFolder.c_str()));
    EXPECT_NE("<missing>", Read(d.log.GetLogPath()));
}

TEST_F(CompletionTest, VirusScannerGetsTheQuotedPathAndNoHandles)
{
    std::string record = m_temp.File("scan.txt");
    SetEnvironmentVariableA("ORX_SCAN_RECORD", record.c_str());
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), NULL, TRUE};
    HANDLE probe = CreateEventA(&inheritable, TRUE, FALSE, NULL);
    SetEnvironmentVariableA("ORX_SCAN_PROBE_HANDLE", std::to_string((UINT_PTR)probe).c_str());
    WriteSettingString("VScannerProgram", ScannerPath().c_str());
    WriteSettingString("VScannerParameters", "/scan [File] /quiet");

    SessionManager d;
    Finished(d, "my file.bin");
    d.FinishRun();
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(probe, 0)) << "the scanner inherited our handles";
    CloseHandle(probe);
    SetEnvironmentVariableA("ORX_SCAN_PROBE_HANDLE", NULL);
    std::string scan = Read(record);
    std::string expected = "\"" + ScannerPath() + "\" /scan \"" + m_target.File("my file.bin") + "\" /quiet\n";
    EXPECT_EQ(expected, scan.substr(0, expected.size()));
    std::string folder = m_target.Path().substr(0, m_target.Path().size() - 1);
    EXPECT_EQ(folder, scan.substr(expected.size()));
    ASSERT_EQ(2u, infoTexts.size());
    EXPECT_EQ("Download complete. Virus checking in progress...", infoTexts[0]);
    EXPECT_EQ("Download complete.", infoTexts[1]);
}

// A scanner that is no Windows image (a Linux program named .exe) is run by Wine as a Unix program
// with no handles, and what comes back holds stale values of the caller's stack: the check must
// neither close nor wait on them, whatever handle of ours they name.
TEST_F(CompletionTest, LinuxScannerLeavesOurHandlesAlone)
{
    std::wstring linuxTrue = orxtest::DosPathOf("/usr/bin/true");
    if (linuxTrue.empty())
        GTEST_SKIP() << "not under Wine";
    std::string scanner = m_temp.File("linux-scan.exe");
    ASSERT_TRUE(CopyFileW(linuxTrue.c_str(), WideString(scanner.c_str()).GetText(), FALSE));
    WriteSettingString("VScannerProgram", scanner.c_str());
    WriteSettingString("VScannerParameters", " [File]");
    for (ULONG_PTR lowBits : {0, 2}) {
        SessionManager d;
        Finished(d, "scanned.bin");
        HANDLE ours = CreateEventA(NULL, TRUE, FALSE, NULL);
        ASSERT_TRUE(ours != NULL);
        orxtest::LeaveOnStack((HANDLE)((ULONG_PTR)ours | lowBits));
        d.FinishRun();
        EXPECT_EQ(kStatusComplete, d.status);
        DWORD flags = 0;
        EXPECT_TRUE(GetHandleInformation(ours, &flags)) << lowBits;
        CloseHandle(ours);
    }
    ASSERT_EQ(4u, infoTexts.size());
    EXPECT_EQ("Download complete.", infoTexts[3]);
}

TEST_F(CompletionTest, ScannerSettingsThatRunNothing)
{
    std::string record = m_temp.File("scan2.txt");
    SetEnvironmentVariableA("ORX_SCAN_RECORD", record.c_str());
    const struct {
        std::string program;
        const char* parameters;
        bool asks;  // the scanner cannot be started: the user is told
    } cases[] = {
        {ScannerPath(), "/no-file-placeholder", false},
        {"orx_recscan.exe", " [File]", false},           // no full path: not looked up anywhere
        {ScannerPath() + ".txt", " [File]", false},      // not a program
        {m_temp.File("absent.exe"), " [File]", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        m_ui.asks.clear();
        infoTexts.clear();
        WriteSettingString("VScannerProgram", c.program.c_str());
        WriteSettingString("VScannerParameters", c.parameters);
        SessionManager d;
        Finished(d, "f.bin");
        d.FinishRun();
        EXPECT_EQ(kStatusComplete, d.status);
        EXPECT_EQ("<missing>", Read(record));
        EXPECT_EQ(c.asks ? 1u : 0u, m_ui.asks.size());
        if (c.asks) {
            EXPECT_TRUE(m_ui.asks[0].text.rfind("Cannot start virus checking program.\n", 0) == 0);
            EXPECT_EQ("Orvex", m_ui.asks[0].caption);
        }
    }
}

TEST_F(CompletionTest, OnePlaylistAddressIsStoredWithoutItsLineEnd)
{
    m_ui.answers = {IDYES};
    SessionManager d;
    Finished(d, "list.m3u", "http://media.example/song.mp3\r\n");
    d.FinishRun();
    EXPECT_EQ("http://media.example/song.mp3", std::string(ReadSettingString("LastUrl", "")));
    ASSERT_EQ(1u, m_ui.asks.size());
    EXPECT_EQ("M3U file downloaded.", m_ui.asks[0].caption);
    bool newUrl = false;
    for (const auto& m : m_owner.Messages())
        newUrl |= m.message == WM_NEW_URL;
    EXPECT_TRUE(newUrl);
    EXPECT_TRUE(m_ui.completions.empty());
}

TEST_F(CompletionTest, PlaylistWithSeveralAddressesIsPostedForImport)
{
    m_ui.answers = {IDYES};
    SessionManager d;
    Finished(d, "many.m3u", "http://a.example/1.mp3\nhttp://a.example/2.mp3\n");
    d.FinishRun();
    orxtest::PumpUntilDone([this] { return !playlists.empty(); }, 5000);
    ASSERT_EQ(1u, playlists.size());
    EXPECT_EQ(m_target.File("many.m3u"), playlists[0]);

    // A playlist that is no address list is an ordinary file.
    WriteSettingDword("ComplDlgShowing", 1);
    SessionManager other;
    Finished(other, "plain.m3u", "#EXTM3U\nsong.mp3\n");
    m_ui.asks.clear();
    other.FinishRun();
    EXPECT_TRUE(m_ui.asks.empty());
    EXPECT_EQ(1u, m_ui.completions.size());
}

TEST_F(CompletionTest, CompletionChoicesStartSystemProgramsByFullPath)
{
    wchar_t windows[MAX_PATH], system[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    GetSystemDirectoryW(system, MAX_PATH);
    const std::string file = m_target.File("f.bin");
    const struct {
        int choice;
        std::string launch;
    } cases[] = {
        {kCompletionOpen, "|" + file + "|open"},
        {kCompletionOpenFolder, Narrow(windows) + "\\explorer.exe|/select,\"" + file + "\"|"},
        {kCompletionOpenWith, Narrow(system) + "\\rundll32.exe|" + Narrow(system) + "\\shell32.dll,OpenAs_RunDLL " +
                                  file + "|"},
    };
    for (const auto& c : cases) {
        m_ui.launches.clear();
        m_ui.completionChoice = c.choice;
        SessionManager d;
        Finished(d, "f.bin");
        d.OpenFileOrFolder();
        ASSERT_EQ(1u, m_ui.launches.size());
        EXPECT_EQ(c.launch, m_ui.launches[0]);
    }
}

TEST_F(CompletionTest, RenamingAFinishedDownloadMovesItsFile)
{
    SessionManager d;
    Finished(d, "first.bin");
    d.FinishRun();
    ASSERT_EQ(kStatusComplete, d.status);
    WideString renamed(m_target.File("second ").c_str());
    renamed.Append(L"\x0430.bin");
    ASSERT_EQ(0, d.SetLocalName(renamed.GetText()));
    EXPECT_EQ("<missing>", Read(m_target.File("first.bin")));
    HANDLE f = CreateFileW(renamed.GetText(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    EXPECT_NE(INVALID_HANDLE_VALUE, f);
    if (f != INVALID_HANDLE_VALUE)
        CloseHandle(f);
    EXPECT_EQ(kStatusComplete, d.status);
}

TEST_F(CompletionTest, StoppedRunKeepsItsProgressWindow)
{
    SessionManager d;
    Finished(d, "f.bin");
    d.stopRequested = 1;
    d.result = 30016;
    d.FinishRun();
    EXPECT_EQ(kStatusStoppedByUser, d.status);
    EXPECT_STREQ("Download has been canceled by user", d.url.lastResult);
    m_progress.PumpPending();
    EXPECT_TRUE(m_progress.CommandIds().empty());
}

// A stop that comes after the run brought its file to the end (its result is 0) changes nothing:
// the download is complete at its name, never "stopped" with its file already there.
TEST_F(CompletionTest, AStopAfterTheLastByteLeavesTheDownloadComplete)
{
    SessionManager d;
    Finished(d, "late.bin");
    d.stopRequested = 1;
    d.result = 0;
    d.FinishRun();
    EXPECT_EQ(kStatusComplete, d.status);
    EXPECT_EQ(0, d.result);
    EXPECT_EQ("finished bytes", Read(m_target.File("late.bin")));
}

TEST_F(CompletionTest, CoverUpTheTracesRemovesLogFolderAndRecord)
{
    SessionManager d;
    Finished(d, "f.bin");
    long id = d.id;
    std::string folder = d.url.localPath;
    d.log.Write("line\n");
    DeleteFileA(d.url.localFileName);
    EXPECT_EQ(1, d.CoverUpTheTraces());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(folder.c_str()));
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, ("Software\\OrvexData\\" + std::to_string(id)).c_str()));

    // A folder named by a record outside our data folders is never removed.
    orxtest::ScratchFolder foreign("keep");
    SessionManager e;
    e.SetURL(kUrlSchemeHttp, "h.example", "/", "g.bin", -1);
    long eid = e.CreateNewId(0, 0);
    HKEY key = NULL;
    RegOpenKeyExA(HKEY_CURRENT_USER, ("Software\\OrvexData\\" + std::to_string(eid)).c_str(), 0, KEY_ALL_ACCESS, &key);
    RegSetValueExA(key, "LocalPath", 0, REG_SZ, (const BYTE*)foreign.Path().c_str(), (DWORD)foreign.Path().size() + 1);
    RegCloseKey(key);
    e.CoverUpTheTraces();
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(foreign.Path().c_str()));
}

} // namespace
