// tests/app/CDownloaderDlgCaptureTest.cpp
// What a real main window keeps for the link capture: the address exception list its start loads
// and hands to the receiver and the download dialog, and the cancelled-address list that its cancel
// flow counts in, both in the data folder; neither is reachable once the window is gone.
#include "app/CDownloaderDlg.h"
#include "app/CancelledDownloads.h"
#include "dialogs/CDownload.h"
#include "dialogs/CancelledAutoDownload.h"
#include "dialogs/MainWndPayloads.h"
#include "engine/CSessionsArray.h"
#include "foundation/AppGlobals.h"
#include "integration/CancelledUrlList.h"
#include "integration/CaptureListFile.h"
#include "integration/TransmittedLink.h"
#include "engine/SessionManager.h"
#include "integration/UrlExceptionList.h"
#include "tests/support/MainWindowTest.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {

std::string DataFile(const char* name)
{
    return std::string(static_cast<const char*>(g_userDataFolder)) + name;
}

std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

class CaptureListsOfTheMainWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"cnlurllist.dat", "urlexclist.dat", "defextmap.dat"})
            DeleteFileA(DataFile(name).c_str());
        // A mask the user added before this start.
        ASSERT_TRUE(orxtest::WriteWholeFile(DataFile("urlexclist.dat"),
                                            Bytes({1, 0, 19}) + "http://ex.example/*" + Bytes({0, 0, 0, 0})));
    }
    void TearDown() override
    {
        if (open)
            Close();
    }
    void Open()
    {
        ASSERT_NO_FATAL_FAILURE(orxtest::OpenMainWindowForTest(dlg, array, folder.Path(), &dialogs, &ui));
        open = true;
    }
    void Close()
    {
        orxtest::CloseMainWindowForTest(dlg, array);
        open = false;
    }
    void Cancel(const char* host, const char* address)
    {
        CancelledAutoDownload* record = new CancelledAutoDownload();
        record->host = host;
        record->address = address;
        SendMessageA(dlg.m_hWnd, WM_COMMAND, ID_CANCEL_AUTO_DOWNLOAD,
                     PayloadTable::Put(kPayloadCancelledDownload, record));
    }
    // The cancel count the file holds for the address; -1 when it is not there.
    int StoredCount(const char* address)
    {
        std::vector<CaptureListEntry> entries;
        std::string bytes;
        if (!orxtest::ReadWholeFile(DataFile("cnlurllist.dat"), &bytes) ||
            !DecodeCaptureList(bytes, sizeof(CancelledUrlValue), entries))
            return -1;
        for (const CaptureListEntry& e : entries)
            if (e.key == address) {
                CancelledUrlValue value;
                std::memcpy(&value, e.value.data(), sizeof(value));
                return value.count;
            }
        return -1;
    }

    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder folder{"capturelists"};
    orxtest::NoIntakeDialogs dialogs;
    orxtest::QuietDownloadUi ui;
    CSessionsArray array;
    CDownloaderDlg dlg;
    bool open = false;
};

TEST_F(CaptureListsOfTheMainWindowTest, TheWindowsListsAreTheDataFoldersWhileItLives)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    UrlExceptionList* exceptions = GetUrlExceptionList();
    ASSERT_TRUE(exceptions != nullptr);
    EXPECT_EQ(1, exceptions->IsExcepted("http://ex.example/a.zip"));
    EXPECT_EQ(0, exceptions->IsExcepted("http://other.example/a.zip"));
    ASSERT_TRUE(GetCancelledDownloads() != nullptr);
    // Each cancel is counted in the file: the second of an address within 15 days resets its count.
    const struct {
        const char* address;
        int count;
    } cases[] = {
        {"http://c.example/a.zip", 1},
        {"http://c.example/a.zip", 0},
        {"http://c.example/a.zip", 1},
        {"http://c.example/b.zip", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        Cancel("c.example", c.address);
        EXPECT_EQ(c.count, StoredCount(c.address));
    }
    Close();
    EXPECT_EQ(nullptr, GetUrlExceptionList());
    EXPECT_EQ(nullptr, GetCancelledDownloads());
}

// A caller's folder below the download folder is saved into at once by its wide name, also when
// the name lies outside the ANSI code page.
TEST_F(CaptureListsOfTheMainWindowTest, AHandedOverFolderOutsideTheCodePageIsSavedIntoAsGiven)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::wstring base(folder.Path().begin(), folder.Path().end());
    const std::wstring wideFolder = base + L"\x041F\x0440\x043E\x0433\\";
    ASSERT_TRUE(CreateDirectoryW(wideFolder.c_str(), NULL));
    TransmittedLink* link = new TransmittedLink;
    link->url = "http://127.0.0.1:1/wide.zip";
    link->localPathWide = wideFolder.c_str();
    char narrow[MAX_PATH * 2] = "";
    WideCharToMultiByte(CP_ACP, 0, wideFolder.c_str(), -1, narrow, sizeof(narrow) - 1, NULL, NULL);
    link->localPath = narrow;
    link->localFileName = "wide.zip";
    link->flags = TF_QUIET | TF_SAVE_TO_GIVEN_PATH | TF_FORCED;
    const LPARAM key = PayloadTable::Put(kPayloadTransmittedLink, link);
    EXPECT_NE(0, SendMessageA(dlg.m_hWnd, WM_TRANSMITTED_LINK, 0, key));
    ASSERT_EQ(1, array.GetSize());
    EXPECT_STREQ((wideFolder + L"wide.zip").c_str(), array.GetDownload(0)->url.localFileNameW.GetText());
}

} // namespace
