// tests/dialogs/CDownloadTest.cpp
#include "dialogs/CDownload.h"
#include "dialogs/MainWndPayloads.h"
#include "dialogs/StartImmediatelySetting.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "engine/SessionRecords.h"
#include "urlmodel/ZipDirectory.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ScratchFolder.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include <commctrl.h>
#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

class FakeCategories : public DownloadCategories {
public:
    explicit FakeCategories(const std::wstring& root)
    {
        items.push_back({5, L"Documents", root + L"Docs\\", true});
        items.push_back({6, L"Archives", root + L"Zips\\", false});
    }
    bool FindByExtension(const std::wstring& extension, CategoryInfo& out) override
    {
        const wchar_t* masks[] = {L"pdf", L"zip"};
        for (size_t i = 0; i < items.size(); ++i)
            if (SameTextNoCase(extension, masks[i]))
                return out = items[i], true;
        return false;
    }
    bool FindByName(const std::wstring& name, CategoryInfo& out) override
    {
        for (auto& c : items)
            if (c.name == name)
                return out = c, true;
        return false;
    }
    bool FindById(int id, CategoryInfo& out) override
    {
        for (auto& c : items)
            if (c.id == id)
                return out = c, true;
        return false;
    }
    std::vector<std::wstring> Names() override { return {L"Documents", L"Archives"}; }
    void UpdateSavePath(int id, bool remember, const std::wstring& folder) override
    {
        updates.push_back({id, L"", folder, remember});
    }
    std::vector<CategoryInfo> items;
    std::vector<CategoryInfo> updates;
};

class RecordingNeighbours : public DownloadInfoNeighbours {
public:
    void AddToList(SessionManager& d) override { added.push_back(&d); }
    bool ChooseQueue(const RECT&, long& queue, bool& startNow) override
    {
        ++panels;
        queue = 1;
        startNow = false;
        return false;
    }
    bool NewCategory(CategoryInfo&) override { return false; }
    void ShowZipPreview(SessionManager&) override {}
    void ShowFirstCatchTip() override { ++tips; }
    bool IsExcepted(const char*) override { return excepted; }
    void ClearInterceptedLink() override { ++cleared; }
    void OpenUrl(const char*) override {}
    std::vector<SessionManager*> added;
    int panels = 0, tips = 0, cleared = 0;
    bool excepted = false;
};

class CDownloadTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        orxtest::FreshSettingsKey();
        WriteSettingString("LocalPath", m_folder.Path().c_str());
        m_root = Wide(m_folder.Path());
        m_categories.reset(new FakeCategories(m_root));
        m_download = new SessionManager;
        m_download->SetURL(kUrlSchemeHttp, "files.example", "/pub/", "get.php", -1);
        m_download->id = 41;
        m_downloads.Add(m_download);
        m_boxes.reset(new ScopedMessageBoxHandler([this](HWND, const char* text, const char*, UINT) {
            std::lock_guard<std::mutex> lock(m_boxLock);
            m_boxTexts.push_back(text);
            return m_answer.load();
        }));
    }
    void TearDown() override
    {
        if (m_dialog && IsWindow(m_window))
            DestroyWindow(m_window);
        m_main.PumpPending();
        for (int i = 0; i < m_downloads.GetSize(); ++i)
            delete m_downloads.GetDownload(i);
        for (auto* record : m_records)
            delete record;
    }
    HWND Open(const wchar_t* givenName = L"", const wchar_t* givenFolder = L"")
    {
        m_dialog = new CDownload(m_categories.get(), givenFolder, givenName);
        m_dialog->downloads = &m_downloads;
        m_dialog->mainWindow = m_main.Handle();
        m_dialog->download = m_download;
        m_dialog->downloadId = m_download->id;
        m_dialog->neighbours = &m_neighbours;
        m_dialog->addressText = "http://files.example/pub/get.php";
        m_dialog->host = "files.example";
        m_main.OnMessage = [this](UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_COMMAND && w == ID_CANCEL_AUTO_DOWNLOAD)
                m_records.push_back(
                    static_cast<CancelledAutoDownload*>(PayloadTable::Take(kPayloadCancelledDownload, l)));
            return 0;
        };
        if (!m_dialog->CreateAndShow()) {
            delete m_dialog;
            m_dialog = NULL;
            return NULL;
        }
        m_window = m_dialog->m_hWnd;
        return m_window;
    }
    std::wstring Shown(HWND edit)
    {
        wchar_t text[1024] = L"";
        GetWindowTextW(edit, text, 1024);
        return text;
    }
    std::wstring SelectedCategory()
    {
        wchar_t text[128] = L"";
        HWND list = GetDlgItem(m_window, IDC_DFI_CATEGORY);
        SendMessageW(list, CB_GETLBTEXT, SendMessageW(list, CB_GETCURSEL, 0, 0), reinterpret_cast<LPARAM>(text));
        return text;
    }
    size_t Boxes()
    {
        std::lock_guard<std::mutex> lock(m_boxLock);
        return m_boxTexts.size();
    }

    orxtest::ScratchFolder m_folder{"dfi"};
    std::wstring m_root;
    std::unique_ptr<FakeCategories> m_categories;
    RecordingNeighbours m_neighbours;
    CSessionsArray m_downloads;
    SessionManager* m_download = NULL;
    CDownload* m_dialog = NULL;
    HWND m_window = NULL;
    orxtest::MessageRecorder m_main;
    std::vector<CancelledAutoDownload*> m_records;
    std::unique_ptr<ScopedMessageBoxHandler> m_boxes;
    std::mutex m_boxLock;
    std::vector<std::string> m_boxTexts;
    std::atomic<int> m_answer{IDYES};
};

TEST_F(CDownloadTest, GivenNameTakesItsCategoryFolderAndBox)
{
    ASSERT_TRUE(Open(L"report.pdf"));
    EXPECT_EQ(m_root + L"Docs\\report.pdf", Shown(m_dialog->PathEdit()));
    EXPECT_EQ(L"Documents", SelectedCategory());
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(m_window, IDC_DFI_REMEMBER));
    EXPECT_EQ(L"Remember this path for \"Documents\" category", [&] {
        wchar_t t[128] = L"";
        GetWindowTextW(GetDlgItem(m_window, IDC_DFI_REMEMBER), t, 128);
        return std::wstring(t);
    }());
    EXPECT_EQ(L"http://files.example/pub/get.php", Shown(m_dialog->AddressEdit()));
    EXPECT_EQ(m_window, m_download->infoWnd);
    EXPECT_NE(0, GetWindowLongA(m_window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // The program's icon in the title bar.
    EXPECT_NE(0, SendMessageA(m_window, WM_GETICON, ICON_BIG, 0));
    EXPECT_NE(0, SendMessageA(m_window, WM_GETICON, ICON_SMALL, 0));
}

TEST_F(CDownloadTest, RedirectAfterTheUserTypedKeepsTheFolder)
{
    ASSERT_TRUE(Open());
    EXPECT_EQ(m_root + L"get.php", Shown(m_dialog->PathEdit()));
    std::wstring typed = m_root + L"mine\\custom.bin";
    SetWindowTextW(m_dialog->PathEdit(), typed.c_str());
    EXPECT_EQ(typed, m_dialog->Rules().localPath);
    m_download->url.set_fileName("setup.zip");
    SendMessageA(m_window, WM_COMMAND, ID_ADDRESS_CHANGED, m_download->id);
    EXPECT_EQ(m_root + L"mine\\setup.zip", Shown(m_dialog->PathEdit()));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(m_window, IDC_DFI_PREVIEW)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(m_window, IDC_DFI_PREVIEW)));
    SendMessageA(m_window, WM_COMMAND, ID_DFI_ZIP_PREVIEW_READY, 0);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(m_window, IDC_DFI_PREVIEW)));
}

TEST_F(CDownloadTest, RedirectWithoutEditsMovesToTheCategory)
{
    ASSERT_TRUE(Open());
    m_download->url.set_fileName("setup.zip");
    SendMessageA(m_window, WM_COMMAND, ID_ADDRESS_CHANGED, m_download->id + 1);  // another download's
    EXPECT_EQ(m_root + L"get.php", Shown(m_dialog->PathEdit()));
    SendMessageA(m_window, WM_COMMAND, ID_ADDRESS_CHANGED, m_download->id);
    EXPECT_EQ(m_root + L"Zips\\setup.zip", Shown(m_dialog->PathEdit()));
    EXPECT_EQ(L"Archives", SelectedCategory());
    FileSizeInfo size = {41, 1536};
    SendMessageA(m_window, WM_COMMAND, ID_DFI_FILE_SIZE, reinterpret_cast<LPARAM>(&size));  // a pointer names nothing
    EXPECT_EQ(0, m_downloads.GetAt(0).value);
    ScopedPayload record(kPayloadFileSize, &size);
    SendMessageA(m_window, WM_COMMAND, ID_DFI_FILE_SIZE, record.Key());
    char text[64] = "";
    GetDlgItemTextA(m_window, IDC_DFI_SIZE, text, sizeof(text));
    EXPECT_NE(std::string::npos, std::string(text).find("KB"));
    EXPECT_EQ(1536, m_downloads.GetAt(0).value);
}

// Start asks for a missing folder, creates it and hands the download to the list.
TEST_F(CDownloadTest, StartCreatesTheFolderAndAddsTheDownload)
{
    ASSERT_TRUE(Open(L"report.pdf"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((m_root + L"Docs").c_str()));
    m_answer = IDNO;
    SendMessageA(m_window, WM_COMMAND, MAKEWPARAM(IDC_DFI_START, BN_CLICKED), 0);
    EXPECT_TRUE(IsWindow(m_window));
    EXPECT_EQ(1u, Boxes());
    m_answer = IDYES;
    SendMessageA(m_window, WM_COMMAND, MAKEWPARAM(IDC_DFI_START, BN_CLICKED), 0);
    EXPECT_FALSE(IsWindow(m_window));
    m_dialog = NULL;
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((m_root + L"Docs").c_str()));
    ASSERT_EQ(1u, m_neighbours.added.size());
    EXPECT_EQ(m_download, m_neighbours.added[0]);
    EXPECT_EQ(m_root + L"Docs\\report.pdf", std::wstring(m_download->url.localFileNameW.GetText()));
    EXPECT_EQ(5u, m_download->url.categoryID);
    EXPECT_EQ(NULL, m_download->infoWnd);
    m_main.PumpPending();
    EXPECT_EQ((std::vector<WPARAM>{ID_SELECT_NEW_DOWNLOAD}), m_main.CommandIds());
}

// A path longer than the system takes is refused with a box, never cut.
TEST_F(CDownloadTest, TooLongTypedPathIsRefusedNotCut)
{
    ASSERT_TRUE(Open());
    std::wstring typed = m_root + std::wstring(300, L'a') + L".bin";
    SetWindowTextW(m_dialog->PathEdit(), typed.c_str());
    EXPECT_EQ(typed, m_dialog->Rules().localPath);
    SendMessageA(m_window, WM_COMMAND, MAKEWPARAM(IDC_DFI_START, BN_CLICKED), 0);
    EXPECT_TRUE(IsWindow(m_window));
    ASSERT_EQ(1u, Boxes());
    EXPECT_EQ(0u, m_boxTexts[0].find("The path is too long"));
    EXPECT_TRUE(m_neighbours.added.empty());
}

TEST_F(CDownloadTest, CancelOfABrowsersDownloadTellsTheMainWindowAndRemovesIt)
{
    ASSERT_TRUE(Open());
    m_dialog->caughtByBrowser = 1;
    m_download->fileSize = 4096;
    // What the intake kept of the browser's request: its type and the size it saw.
    m_download->url.FRCType = "application/zip";
    m_download->url.FRFileSize = 0x100000002LL;
    // A content-type probe that waits for this download is told to stop.
    volatile BYTE probeAlive = 1;
    m_download->probeAlive = &probeAlive;
    SendMessageA(m_window, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(0, probeAlive);
    EXPECT_FALSE(IsWindow(m_window));
    m_dialog = NULL;
    EXPECT_EQ(0, m_downloads.GetSize());
    m_main.PumpPending();
    ASSERT_EQ(1u, m_records.size());
    ASSERT_TRUE(m_records[0] != nullptr) << "the record does not travel as a key of the payload table";
    EXPECT_EQ("files.example", std::string(m_records[0]->host));
    EXPECT_EQ("http://files.example/pub/get.php", std::string(m_records[0]->address));
    EXPECT_EQ(4096, m_records[0]->fileSize);
    EXPECT_EQ("application/zip", std::string(m_records[0]->handOverText));
    EXPECT_EQ(2, m_records[0]->handOverValues[0]);
    EXPECT_EQ(1, m_records[0]->handOverValues[1]);
    EXPECT_EQ(1, m_neighbours.cleared);
}

// Start ends the information-only run and drops the ZIP directory read for the preview, but
// only one the worker has finished reading.
TEST_F(CDownloadTest, StartEndsTheInformationRunAndFreesOnlyACompleteZipDirectory)
{
    for (int ready : {1, 0}) {
        SCOPED_TRACE(ready);
        ASSERT_TRUE(Open(ready ? L"done.zip" : L"partial.zip"));
        m_download->url.infoRequest = 1;
        ZipDirectory* directory = new ZipDirectory;
        directory->ready = ready;
        m_download->url.zipDirectory = directory;
        SendMessageA(m_window, WM_COMMAND, MAKEWPARAM(IDC_DFI_START, BN_CLICKED), 0);
        EXPECT_FALSE(IsWindow(m_window));
        m_dialog = NULL;
        EXPECT_EQ(0, m_download->url.infoRequest);
        EXPECT_EQ(ready ? nullptr : directory, m_download->url.zipDirectory);
    }
}

TEST_F(CDownloadTest, FirefoxVideoCancelGivesTheTipOfKindTwo)
{
    ASSERT_TRUE(Open());
    m_dialog->sourceProgram = "C:\\Program Files\\Mozilla Firefox\\FIREFOX.EXE";
    m_download->url.contentType = _strdup("video/mp4");
    m_answer = IDNO;
    SendMessageA(m_window, WM_COMMAND, IDCANCEL, 0);
    m_dialog = NULL;
    EXPECT_TRUE(m_main.PumpUntil([&] { return Boxes() == 1; }, 5000));
    ASSERT_EQ(1u, Boxes());
    EXPECT_NE(std::string::npos, m_boxTexts[0].find("obsolete Firefox browser integration"));
    EXPECT_NE(std::string::npos, m_boxTexts[0].find("\r\n\r\nOrx shows a download panel"));
    EXPECT_EQ(0u, ReadSettingDword("bShFFTip2", 0));  // No leaves the value: the tip may come again
}

TEST_F(CDownloadTest, DownloadLaterWithoutThePanelAndTheNoticeOnce)
{
    WriteSettingDword("bQueueSelPnlOnDlLt", 0);
    g_startImmediatelySetting = StartImmediatelySetting();
    g_startImmediatelySetting.Load();
    ASSERT_TRUE(Open());
    SendMessageA(m_window, WM_COMMAND, MAKEWPARAM(IDC_DFI_LATER, BN_CLICKED), 0);
    EXPECT_FALSE(IsWindow(m_window));
    m_dialog = NULL;
    EXPECT_EQ(0, m_neighbours.panels);
    ASSERT_EQ(1u, Boxes());
    EXPECT_EQ(0u, m_boxTexts[0].find("You pressed on \"Download Later\" button"));
    EXPECT_EQ(1u, m_neighbours.added.size());
}

TEST_F(CDownloadTest, DownloadLaterShowsThePanelAfterTheNotice)
{
    g_startImmediatelySetting = StartImmediatelySetting();
    g_startImmediatelySetting.noticeShown = 1;
    ASSERT_TRUE(Open());
    SendMessageA(m_window, WM_COMMAND, MAKEWPARAM(IDC_DFI_LATER, BN_CLICKED), 0);
    m_dialog = NULL;
    EXPECT_EQ(1, m_neighbours.panels);
    EXPECT_EQ(0u, Boxes());
}

// The icon comes from a worker with its own copy of the path; the dialog takes it on its thread.
TEST_F(CDownloadTest, FileTypeIconArrivesFromTheWorker)
{
    ASSERT_TRUE(Open(L"report.pdf"));
    HWND icon = GetDlgItem(m_window, IDC_DFI_ICON);
    EXPECT_TRUE(m_main.PumpUntil([&] { return SendMessageA(icon, STM_GETICON, 0, 0) != 0; }, 5000));
}

// The server's file name comes by its key, which names it for the length of the call; its address,
// as any process could send it, names nothing.
TEST_F(CDownloadTest, TheServersFileNameComesOnlyByItsKey)
{
    ASSERT_TRUE(Open());
    ASSERT_EQ(m_root + L"get.php", Shown(m_dialog->PathEdit()));
    wchar_t name[] = L"report.pdf";
    const LPARAM stale = ScopedPayload(kPayloadFileNameText, name).Key();
    for (LPARAM forged : {reinterpret_cast<LPARAM>(name), static_cast<LPARAM>(0x41414141), stale}) {
        SCOPED_TRACE(forged);
        SendMessageW(m_window, WM_COMMAND, ID_SET_FILE_NAME, forged);
        PostMessageW(m_window, WM_COMMAND, ID_SET_FILE_NAME, forged);
        m_main.PumpPending();
        EXPECT_EQ(m_root + L"get.php", Shown(m_dialog->PathEdit()));
    }
    SendMessageW(m_window, WM_COMMAND, ID_SET_FILE_NAME, ScopedPayload(kPayloadFileNameText, name).Key());
    EXPECT_EQ(m_root + L"Docs\\report.pdf", Shown(m_dialog->PathEdit()));
}

// An icon handle in a message is never shown, kept or destroyed: only the icon thread's record,
// by its key, brings one.
TEST_F(CDownloadTest, AnIconHandleFromAMessageIsNeitherKeptNorDestroyed)
{
    ASSERT_TRUE(Open(L"report.pdf"));
    HWND shown = GetDlgItem(m_window, IDC_DFI_ICON);
    ASSERT_TRUE(m_main.PumpUntil([&] { return SendMessageA(shown, STM_GETICON, 0, 0) != 0; }, 5000));
    const LRESULT workersIcon = SendMessageA(shown, STM_GETICON, 0, 0);
    HICON ours = CopyIcon(LoadIconA(NULL, MAKEINTRESOURCEA(32512)));
    ASSERT_TRUE(ours != NULL);
    for (WPARAM generation = 0; generation < 8; ++generation)
        PostMessageW(m_window, WM_APP + 130, generation, reinterpret_cast<LPARAM>(ours));
    m_main.PumpPending();
    EXPECT_EQ(workersIcon, SendMessageA(shown, STM_GETICON, 0, 0));
    DestroyWindow(m_window);
    m_main.PumpPending();
    ICONINFO info = {};
    EXPECT_TRUE(GetIconInfo(ours, &info)) << "the icon was destroyed by the dialog";
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    DestroyIcon(ours);
}

TEST_F(CDownloadTest, TopmostEndsWithTheFirstButton)
{
    ASSERT_TRUE(Open());
    SendMessageA(m_window, WM_COMMAND, MAKEWPARAM(IDC_DFI_NEW_CATEGORY, BN_CLICKED), 0);
    EXPECT_EQ(0, GetWindowLongA(m_window, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(CDownloadTest, ExcludedAddressClosesTheDialogWithItsDownload)
{
    ASSERT_TRUE(Open());
    SendMessageA(m_window, WM_COMMAND, ID_CLOSE_IF_EXCLUDED, 0);
    EXPECT_TRUE(IsWindow(m_window));  // not caught by the browser
    m_dialog->caughtByBrowser = 1;
    m_neighbours.excepted = true;
    SendMessageA(m_window, WM_COMMAND, ID_CLOSE_IF_EXCLUDED, 0);
    EXPECT_FALSE(IsWindow(m_window));
    m_dialog = NULL;
    EXPECT_EQ(0, m_downloads.GetSize());
    EXPECT_EQ(1, m_neighbours.cleared);
}

TEST_F(CDownloadTest, NewAddressTakenByTheMainWindowRemovesTheDownload)
{
    ASSERT_TRUE(Open());
    m_answer = IDNO;
    SendMessageA(m_window, WM_COMMAND, ID_ASK_NEW_ADDRESS, 0);
    EXPECT_TRUE(IsWindow(m_window));
    EXPECT_TRUE(m_main.CommandIds().empty());
    m_answer = IDYES;
    m_main.OnMessage = [](UINT m, WPARAM w, LPARAM) -> LRESULT {
        return m == WM_COMMAND && w == ID_NEW_ADDRESS_RECEIVED ? 1 : 0;
    };
    SendMessageA(m_window, WM_COMMAND, ID_ASK_NEW_ADDRESS, 0);
    EXPECT_FALSE(IsWindow(m_window));
    m_dialog = NULL;
    EXPECT_EQ(0, m_downloads.GetSize());
    EXPECT_EQ(ID_NEW_ADDRESS_RECEIVED, m_main.Messages().back().wParam);
    EXPECT_EQ(41, m_main.Messages().back().lParam);
}

// The box decides what is remembered: a category's folder, or for "General" the values of the key.
TEST_F(CDownloadTest, RememberedFolderAndDescriptionOnStart)
{
    ASSERT_TRUE(Open());
    EXPECT_EQ(L"General", SelectedCategory());
    SendDlgItemMessageA(m_window, IDC_DFI_REMEMBER, BM_CLICK, 0, 0);
    SetWindowTextW(m_dialog->DescriptionEdit(), L"caf\u00e9 notes");
    SendMessageA(m_window, WM_COMMAND, MAKEWPARAM(IDC_DFI_START, BN_CLICKED), 0);
    m_dialog = NULL;
    EXPECT_EQ(1u, ReadSettingDword("RememberLastSave", 0));
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData", "LocalPathW", &type, &data));
    EXPECT_EQ(static_cast<DWORD>(REG_NONE), type);
    std::wstring stored(reinterpret_cast<const wchar_t*>(data.data()), data.size() / 2);
    EXPECT_EQ(m_root + std::wstring(1, L'\0'), stored);
    EXPECT_EQ(std::string("caf\xc3\xa9 notes"), std::string(m_download->url.description));
    EXPECT_EQ(1, m_download->url.wideDescription);
}

TEST_F(CDownloadTest, RememberedCategoryFolderOnlyWithTheBox)
{
    ASSERT_TRUE(Open(L"report.pdf"));
    CreateDirectoryW((m_root + L"Docs").c_str(), NULL);
    SendMessageA(m_window, WM_COMMAND, MAKEWPARAM(IDC_DFI_START, BN_CLICKED), 0);
    m_dialog = NULL;
    ASSERT_EQ(1u, m_categories->updates.size());
    EXPECT_EQ(5, m_categories->updates[0].id);
    EXPECT_TRUE(m_categories->updates[0].remember);
    EXPECT_EQ(m_root + L"Docs\\", m_categories->updates[0].folder);
}

TEST_F(CDownloadTest, FirstCatchTipOnceAndTheValueClearedAtOnce)
{
    WriteSettingDword("ShowTipOnFirstCatch", 1);
    ASSERT_TRUE(Open());
    EXPECT_EQ(0u, ReadSettingDword("ShowTipOnFirstCatch", 9));
    EXPECT_TRUE(m_main.PumpUntil([&] { return m_neighbours.tips == 1; }, 5000));
}

TEST_F(CDownloadTest, TooltipOfTheNewCategoryButton)
{
    ASSERT_TRUE(Open());
    NMTTDISPINFOA info = {};
    info.hdr.hwndFrom = NULL;
    info.hdr.idFrom = reinterpret_cast<UINT_PTR>(GetDlgItem(m_window, IDC_DFI_NEW_CATEGORY));
    info.hdr.code = TTN_NEEDTEXTA;
    info.uFlags = TTF_IDISHWND;
    SendMessageA(m_window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
    ASSERT_TRUE(info.lpszText);
    EXPECT_EQ("Add category", std::string(info.lpszText));
}

// Levels of a share's server and share name are never created; nor the drive of a long path.
TEST(CDownloadFoldersTest, FirstLevelThatCanBeCreated)
{
    const struct {
        const wchar_t* folder;
        size_t first;
    } cases[] = {
        {L"C:\\a\\b\\", 3},
        {L"\\\\server\\share\\dir\\", 15},
        {L"\\\\server\\", 9},
        {L"\\\\?\\C:\\dir\\", 7},
        {L"\\\\?\\UNC\\server\\share\\dir\\", 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(c.first, FirstCreatableFolderLevel(c.folder));
    }
}

TEST(CDownloadFoldersTest, WebPlayerNoticeAtMostOnceInThirtySeconds)
{
    EXPECT_TRUE(TakeWebPlayerNoticeTurn(1000));
    EXPECT_FALSE(TakeWebPlayerNoticeTurn(1010));
    EXPECT_FALSE(TakeWebPlayerNoticeTurn(1030));
    EXPECT_TRUE(TakeWebPlayerNoticeTurn(1031));
}

} // namespace
