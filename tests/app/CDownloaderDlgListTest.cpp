// tests/app/CDownloaderDlgListTest.cpp
// The stored downloads reach the main window's list after the window opens: whatever needs the
// whole list waits for it, nothing is listed twice, and the tree's views refill the list.
#include "app/AppPointers.h"
#include "app/CDownloaderDlg.h"
#include "app/DownloaderCmdLine.h"
#include "app/MainWndCommands.h"
#include "app/SingleInstance.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "resources/OrxApp/CDownloaderDlgRes.h"
#include "scheduler/QueueCollection.h"
#include "tests/support/ProgramSettings.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

namespace {

const int kStored = 400;

void SetString(HKEY key, const char* name, const char* value)
{
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), lstrlenA(value) + 1);
}

class ListLoadTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_registry.IsActive());
        ResetFixedTextsToEnglish();
        ASSERT_NO_FATAL_FAILURE(orxtest::OpenProgramSettings(m_downloads.Path()));
        // Every third download is complete; names run backwards so that a sort by name shows.
        for (int id = 1; id <= kStored; ++id) {
            char sub[64], file[32];
            std::snprintf(sub, sizeof(sub), "%s\\%d", kOrxSettingsKeyPath, id);
            std::snprintf(file, sizeof(file), "f%04d.zip", kStored + 1 - id);
            HKEY record;
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, sub, 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                                                     &record, NULL));
            SetString(record, "Host", "files.example");
            SetString(record, "Path", "/pub/");
            SetString(record, "FileName", file);
            __int64 size = 1048576, done = id % 3 == 0 ? size : size / 2;
            RegSetValueExA(record, "FileSize", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&size), sizeof(size));
            RegSetValueExA(record, "Downloaded", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&done), sizeof(done));
            if (id % 3 == 0) {
                DWORD complete = kStatusComplete;
                RegSetValueExA(record, "Status", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&complete), 4);
            }
            RegCloseKey(record);
        }
        m_dlg = std::make_unique<CDownloaderDlg>();
        m_dlg->downloads = &m_array;
        m_dlg->startHidden = 1;
    }
    void TearDown() override
    {
        if (m_dlg && m_dlg->m_hWnd)
            m_dlg->DestroyWindow();
        m_dlg.reset();
        for (int i = 0; i < m_array.GetSize(); ++i)
            delete m_array.GetDownload(i);
        QueueCollectionPtr = nullptr;
        CloseGlobalOrxRegKeyForTests();
    }
    // The window gone and its array emptied.
    void DropWindow()
    {
        for (int i = 0; i < m_array.GetSize(); ++i)
            delete m_array.GetDownload(i);
        while (m_array.GetSize())
            m_array.RemoveAt(0);
        if (m_dlg->m_hWnd)
            m_dlg->DestroyWindow();
    }
    // A new window over an empty array, its list loading.
    void Reopen()
    {
        DropWindow();
        m_dlg = std::make_unique<CDownloaderDlg>();
        m_dlg->downloads = &m_array;
        m_dlg->startHidden = 1;
        ASSERT_TRUE(m_dlg->Create(IDD_MAIN_DIALOG));
        ASSERT_TRUE(m_dlg->IsListLoading());
    }
    HWND List() const { return m_dlg->list.m_hWnd; }
    int Rows() const { return static_cast<int>(SendMessageA(List(), LVM_GETITEMCOUNT, 0, 0)); }
    std::string Name(int row) const
    {
        char text[64] = "";
        LVITEMA item = {};
        item.pszText = text;
        item.cchTextMax = sizeof(text);
        SendMessageA(List(), LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
        return text;
    }
    // Serves the window until the list is complete, or the deadline passes.
    bool PumpUntilLoaded(DWORD ms)
    {
        const DWORD start = GetTickCount();
        while (m_dlg->IsListLoading()) {
            if (GetTickCount() - start > ms)
                return false;
            MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
            MSG msg;
            while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
        }
        return true;
    }

    orxtest::ScratchRegistry m_registry;
    orxtest::ScratchFolder m_downloads{"dl"};
    CSessionsArray m_array;
    std::unique_ptr<CDownloaderDlg> m_dlg;
};

// A stored download's record as the program writes it, its file in the folder.
void StoreDownload(long id, const char* address, const std::wstring& localName, bool complete)
{
    CSessionsArray scratch;
    const int index = scratch.AddUrl(address, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL);
    ASSERT_GE(index, 0);
    SessionManager* d = scratch.GetDownload(index);
    ASSERT_EQ(0, d->url.set_localFileNameW(localName.c_str()));
    d->url.SaveToReg(id, 0);
    char sub[64];
    std::snprintf(sub, sizeof(sub), "%s\\%ld", kOrxSettingsKeyPath, id);
    HKEY record;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, sub, 0, KEY_ALL_ACCESS, &record));
    const __int64 size = 4, done = complete ? size : 2;
    const DWORD status = complete ? kStatusComplete : kStatusStopped;
    RegSetValueExA(record, "FileSize", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&size), sizeof(size));
    RegSetValueExA(record, "Downloaded", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&done), sizeof(done));
    RegSetValueExA(record, "Status", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&status), sizeof(status));
    RegCloseKey(record);
    delete d;
    scratch.RemoveAt(index);
}

// The README's job given quietly at start with its folder is decided while the list still fills,
// against every stored download: its same download, not listed yet, goes on (listed at once, no
// second copy), and a new address gets a name no stored download holds and an id of its own.
TEST_F(ListLoadTest, AQuietStartsAddressIsDecidedAgainstStoredDownloadsNotListedYet)
{
    std::wstring folder;
    for (char c : m_downloads.Path())
        folder += static_cast<wchar_t>(c);
    const std::wstring sameName = folder + L"same.zip", heldName = folder + L"new.zip";
    ASSERT_NO_FATAL_FAILURE(StoreDownload(9001, "http://files.example/pub/same.zip", sameName, true));
    ASSERT_NO_FATAL_FAILURE(StoreDownload(9002, "http://other.example/pub/new.zip", heldName, false));
    FILE* file = _wfopen(sameName.c_str(), L"wb");
    ASSERT_TRUE(file);
    fwrite("done", 1, 4, file);
    fclose(file);
    struct Case {
        const char* what;
        const char* address;
        long resumed;  // the stored download that goes on, 0 for a new one
    } cases[] = {
        {"the same download, not listed yet", "http://files.example/pub/same.zip", 9001},
        {"a new address, its name held by a stored download", "http://files.example/pub/new.zip", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DropWindow();
        DownloaderCmdLine cmd;
        cmd.urlGiven = 1;
        cmd.url = c.address;
        cmd.quiet = 1;
        cmd.addOnly = 1;
        cmd.folderW = folder.c_str();
        m_dlg = std::make_unique<CDownloaderDlg>();
        m_dlg->downloads = &m_array;
        m_dlg->cmdLine = &cmd;
        ASSERT_TRUE(m_dlg->Create(IDD_MAIN_DIALOG));
        // Taken before the list is whole.
        EXPECT_TRUE(m_dlg->IsListLoading());
        EXPECT_LT(m_array.GetSize(), kStored);
        int found = -1, copies = 0;
        for (int i = 0; i < m_array.GetSize(); ++i) {
            CString address;
            m_array.GetDownload(i)->url.ToString(address, FALSE);
            if (address == c.address) {
                found = i;
                ++copies;
            }
        }
        ASSERT_EQ(1, copies);
        SessionManager* d = m_array.GetDownload(found);
        if (c.resumed) {
            EXPECT_EQ(c.resumed, d->id);
            EXPECT_GE(m_dlg->FindRow(d->id), 0);
        } else {
            EXPECT_TRUE(d->id > kStored && d->id != 9001 && d->id != 9002) << d->id;
            EXPECT_NE(0, _wcsicmp(heldName.c_str(), d->url.localFileNameW.GetText()));
            EXPECT_EQ(0, _wcsnicmp(folder.c_str(), d->url.localFileNameW.GetText(), folder.size()));
        }
        ASSERT_TRUE(PumpUntilLoaded(60000));
        EXPECT_EQ(kStored + 2 + (c.resumed ? 0 : 1), m_array.GetSize());
        m_dlg->DestroyWindow();
        m_dlg->cmdLine = nullptr;
    }
}

// A second start's quiet address (the job run again beside a running program) is taken at once as
// well: its same download, not listed yet, goes on before the list is whole, and is listed once.
TEST_F(ListLoadTest, ASecondStartsQuietAddressResumesAStoredDownloadNotListedYet)
{
    const char* address = "http://files.example/pub/same.zip";
    std::wstring sameName;
    for (char c : m_downloads.Path())
        sameName += static_cast<wchar_t>(c);
    sameName += L"same.zip";
    ASSERT_NO_FATAL_FAILURE(StoreDownload(9001, address, sameName, true));
    FILE* file = _wfopen(sameName.c_str(), L"wb");
    ASSERT_TRUE(file);
    fwrite("done", 1, 4, file);
    fclose(file);
    ASSERT_NO_FATAL_FAILURE(Reopen());
    WriteSettingString("LastUrlCmdLine", address);
    WriteSettingString("LastDirCmdLine", m_downloads.Path().c_str());
    EXPECT_EQ(5054, SendMessageA(m_dlg->m_hWnd, WM_COMMAND, 5054, 1 | 4));  // quiet, add only
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, m_dlg->m_hWnd, WM_HANDED_OVER_ADDRESS, WM_HANDED_OVER_ADDRESS, PM_REMOVE));
    DispatchMessageA(&msg);
    EXPECT_TRUE(m_dlg->IsListLoading());
    EXPECT_LT(m_array.GetSize(), kStored);
    EXPECT_GE(m_dlg->FindRow(9001), 0);
    ASSERT_TRUE(PumpUntilLoaded(60000));
    int copies = 0;
    for (int i = 0; i < m_array.GetSize(); ++i) {
        CString listed;
        m_array.GetDownload(i)->url.ToString(listed, FALSE);
        copies += listed == address ? 1 : 0;
    }
    EXPECT_EQ(1, copies);
    EXPECT_EQ(kStored + 1, m_array.GetSize());
}

TEST_F(ListLoadTest, TheWindowOpensBeforeTheListAndBatchesListEveryDownloadOnce)
{
    ASSERT_TRUE(m_dlg->Create(IDD_MAIN_DIALOG));
    EXPECT_TRUE(m_dlg->IsListLoading());
    // A download added meanwhile (its record already written) keeps its one row.
    SessionManager* early = new SessionManager;
    ASSERT_EQ(0, early->LoadUrlFromReg(7, nullptr));
    ASSERT_GE(m_array.Add(early), 0);
    ASSERT_GE(m_dlg->list.AddItem(early, FALSE, FALSE), 0);

    ASSERT_TRUE(PumpUntilLoaded(60000));
    EXPECT_EQ(kStored, m_array.GetSize());
    EXPECT_EQ(kStored, Rows());
    std::set<long> ids;
    for (int i = 0; i < m_array.GetSize(); ++i)
        ids.insert(m_array.GetDownload(i)->id);
    EXPECT_EQ(static_cast<size_t>(kStored), ids.size());
    // The stored order (0, by addition) applies to the whole list once it is complete.
    EXPECT_EQ("f0400.zip", Name(0));
    EXPECT_EQ("f0001.zip", Name(kStored - 1));
}

TEST_F(ListLoadTest, ACommandWaitsForTheWholeList)
{
    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
    } cases[] = {
        {"sort by file name", WM_COMMAND, 32830},
        {"the columns' order changed", WM_COMMAND, 5072},
        {"a timer of the window", WM_TIMER, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Reopen());
        SendMessageA(m_dlg->m_hWnd, c.message, c.wParam, 0);
        EXPECT_FALSE(m_dlg->IsListLoading());
        EXPECT_EQ(kStored, m_array.GetSize());
        EXPECT_EQ(kStored, Rows());
    }
    // The sort runs on the whole list: by name, A to Z.
    m_dlg->SortUrlList(0);
    SendMessageA(m_dlg->m_hWnd, WM_COMMAND, 32830, 0);
    EXPECT_EQ("f0001.zip", Name(0));
    EXPECT_EQ("f0400.zip", Name(kStored - 1));
}

// A posted command or a timer that needs the whole list waits for it without holding the window:
// it is taken once the list is complete, in its order.
TEST_F(ListLoadTest, APostedCommandOrTimerWaitsForTheWholeListWithoutHoldingTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(Reopen());
    m_dlg->SortUrlList(0);
    ASSERT_TRUE(PostMessageA(m_dlg->m_hWnd, WM_TIMER, 24, 0));
    ASSERT_TRUE(PostMessageA(m_dlg->m_hWnd, WM_COMMAND, 32830, 0));  // sort by file name
    // Only the two posted messages are taken here (posted ones come before the load's own timer):
    // a loop over every message would go on loading batches for as long as their timer fires.
    MSG msg;
    for (UINT message : {WM_TIMER, WM_COMMAND})
        if (PeekMessageA(&msg, m_dlg->m_hWnd, message, message, PM_REMOVE))
            DispatchMessageA(&msg);
    EXPECT_TRUE(m_dlg->IsListLoading());
    EXPECT_LT(Rows(), kStored);
    ASSERT_TRUE(PumpUntilLoaded(60000));
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    ASSERT_EQ(kStored, Rows());
    EXPECT_EQ("f0001.zip", Name(0));
    EXPECT_EQ("f0400.zip", Name(kStored - 1));
}

// What a second start sends is answered (with the command's id) before the list is complete; an
// address it brings is taken once the list is there (it is checked for a duplicate).  The restore
// command, which shows the window, is the program test's.
TEST_F(ListLoadTest, ASecondStartsCommandsAreAnsweredBeforeTheWholeList)
{
    const struct {
        WPARAM id;
        LPARAM flags;
        const char* address;
    } cases[] = {
        {5016, 0, nullptr},
        {5054, 4, "http://127.0.0.1:1/handed.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_NO_FATAL_FAILURE(Reopen());
        if (c.address)
            WriteSettingString("LastUrlCmdLine", c.address);
        LRESULT answer = SendMessageA(m_dlg->m_hWnd, WM_COMMAND, c.id, c.flags);
        EXPECT_EQ((LRESULT)c.id, answer);
        EXPECT_TRUE(m_dlg->IsListLoading());
        EXPECT_LT(m_array.GetSize(), kStored);
        if (!c.address)
            continue;
        EXPECT_EQ("", std::string(ReadSettingString("LastUrlCmdLine", "")));
        ASSERT_TRUE(PumpUntilLoaded(60000));
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        ASSERT_EQ(kStored + 1, m_array.GetSize());
        CString address;
        m_array.GetDownload(kStored)->url.ToString(address, FALSE);
        EXPECT_STREQ(c.address, address);
    }
}

// Exiting (the main menu's, the tray menu's, the end of the session) while the list fills ends the
// load: the rest stays unloaded rather than holding the exit until it is all there.  The close box
// only hides the window, which goes on listing.
TEST_F(ListLoadTest, ExitingDuringTheLoadEndsItClosingOnlyHidesTheWindow)
{
    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
        bool endsTheLoad;
    };
    const Case cases[] = {
        {"the close box (to the tray)", WM_CLOSE, 0, false},
        {"the main menu's exit", WM_COMMAND, 32772, true},
        {"the tray menu's exit", WM_COMMAND, 10003, true},
        {"the end of the session", WM_ENDSESSION, TRUE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Reopen());
        m_dlg->startHidden = 0;
        ShowWindow(m_dlg->m_hWnd, SW_SHOW);
        SendMessageA(m_dlg->m_hWnd, c.message, c.wParam, 0);
        ResetInstanceMarks();
        EXPECT_FALSE(IsWindowVisible(m_dlg->m_hWnd));
        if (c.endsTheLoad) {
            EXPECT_FALSE(m_dlg->IsListLoading());
            EXPECT_LT(m_array.GetSize(), kStored);
        } else {
            // Hidden, the window goes on listing the rest.
            EXPECT_TRUE(PumpUntilLoaded(60000));
            EXPECT_EQ(kStored, m_array.GetSize());
        }
    }
}

TEST_F(ListLoadTest, TheTreesViewsRefillTheList)
{
    ASSERT_TRUE(m_dlg->Create(IDD_MAIN_DIALOG));
    COrxMainDlgTree& tree = m_dlg->tree;
    tree.SelectItem(tree.finishedNode);  // a notification of the tree: the list is completed first
    EXPECT_FALSE(m_dlg->IsListLoading());
    EXPECT_EQ(kStored / 3, Rows());
    tree.SelectItem(tree.unfinishedNode);
    EXPECT_EQ(kStored - kStored / 3, Rows());
    tree.SelectItem(tree.allDownloadsNode);
    EXPECT_EQ(kStored, Rows());
}

TEST_F(ListLoadTest, AWindowClosedDuringTheLoadLeavesTheRestUnloaded)
{
    ASSERT_TRUE(m_dlg->Create(IDD_MAIN_DIALOG));
    ASSERT_TRUE(m_dlg->IsListLoading());
    m_dlg->DestroyWindow();
    EXPECT_FALSE(m_dlg->IsListLoading());
    EXPECT_LT(m_array.GetSize(), kStored);
    // Their records stay as they were.
    for (int id : {1, kStored}) {
        HKEY record;
        char sub[64];
        std::snprintf(sub, sizeof(sub), "%s\\%d", kOrxSettingsKeyPath, id);
        EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, sub, 0, KEY_READ, &record)) << id;
        RegCloseKey(record);
    }
}

} // namespace
