// tests/app/CDownloaderDlgLinksTest.cpp
// The batch command and the links list of a real main window: the series it builds, and what
// joins the list after the links dialog.
#include "app/CDownloaderDlg.h"
#include "app/MainWndCommands.h"
#include "dialogs/CBatchDownloadDlg.h"
#include "dialogs/MainWndPayloads.h"
#include "resources/OrxApp/CPropDlgRes.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/QueueCollection.h"
#include "tests/support/MainWindowTest.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string Narrow(const wchar_t* w)
{
    char buffer[1024] = "";
    WideCharToMultiByte(CP_ACP, 0, w ? w : L"", -1, buffer, sizeof(buffer) - 1, NULL, NULL);
    return buffer;
}

struct SeenLink {
    std::string address, localName, batchText, user, password;
};

// The links dialog, played by the test: notes what it was given and answers with the marks.
class LinksAnswer : public IntakeDialogs {
public:
    int AskDuplicate(HWND, const char*) override { return -1; }
    bool AskAddress(HWND, const char*, CString&, bool&, CString&, CString&) override { return false; }
    HWND ShowDownloadInfo(const DownloadInfoRequest&) override { return NULL; }
    bool ShowTakeOverFailed(HWND, const char*) override { return false; }
    HWND ShowStopWaiting(HWND, const wchar_t*) override { return NULL; }
    bool ShowLinksList(const LinksListRequest& request, LinksListAnswer& answer) override
    {
        mode = request.mode;
        pattern = request.batchPattern ? Narrow(request.batchPattern->c_str()) : "-";
        links.clear();
        for (int i = 0; i < request.links->GetSize(); ++i) {
            SessionManager* d = request.links->GetDownload(i);
            SeenLink seen;
            CString address;
            d->url.ToString(address, FALSE);
            seen.address = address;
            seen.localName = Narrow(d->url.localFileNameW.GetText());
            CString text;
            if (request.names && request.names->Lookup(i, text))
                seen.batchText = text;
            seen.user = d->url.userName ? d->url.userName : "";
            seen.password = d->url.password ? d->url.password : "";
            links.push_back(seen);
        }
        answer.skip = skip;
        answer.queueId = queue;
        answer.startQueue = startQueue;
        return ok;
    }
    int mode = -1;
    std::string pattern;
    std::vector<SeenLink> links;
    std::vector<BYTE> skip;
    long queue = 1;
    bool startQueue = false;
    bool ok = false;
};

class LinksTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(orxtest::OpenMainWindowForTest(dlg, array, folder.Path(), &dialogs, &ui));
        // Nothing of the clipboard guesses a pattern.
        if (OpenClipboard(NULL)) {
            EmptyClipboard();
            CloseClipboard();
        }
    }
    void TearDown() override { orxtest::CloseMainWindowForTest(dlg, array); }
    // The batch command, its dialog filled in as a user does.
    void Batch(const wchar_t* address, bool letters, const char* from, const char* to, const char* size,
               const char* login = nullptr)
    {
        orxtest::RunModalDialog([&] { return (INT_PTR)SendMessageA(dlg.m_hWnd, WM_COMMAND, 34024, 0); }, [&](HWND d) {
            HWND box = NULL;
            for (HWND child = GetWindow(d, GW_CHILD); child && !box; child = GetWindow(child, GW_HWNDNEXT)) {
                char name[16] = "";
                GetClassNameA(child, name, sizeof(name));
                if (lstrcmpiA(name, "ComboBox") == 0 && IsWindowVisible(child))
                    box = child;
            }
            SetWindowTextW(box, address);
            SendMessageW(d, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box), CBN_EDITCHANGE), (LPARAM)box);
            if (letters) {
                SendDlgItemMessageA(d, IDC_BD_LETTERS, BM_CLICK, 0, 0);
                SetDlgItemTextA(d, IDC_BD_FIRST_LETTER, from);
                SetDlgItemTextA(d, IDC_BD_LAST_LETTER, to);
            } else {
                SetDlgItemTextA(d, IDC_BD_SIZE, size);
                SetDlgItemTextA(d, IDC_BD_FROM, from);
                SetDlgItemTextA(d, IDC_BD_TO, to);
            }
            if (login) {
                SendDlgItemMessageA(d, IDC_BD_USE_LOGIN, BM_CLICK, 0, 0);
                SetDlgItemTextA(d, IDC_BD_USER, login);
                SetDlgItemTextA(d, IDC_BD_PASSWORD, "pw");
            }
            PostMessageA(d, WM_COMMAND, IDOK, 0);
        });
    }
    std::vector<std::string> Addresses() const
    {
        std::vector<std::string> out;
        for (const SeenLink& l : dialogs.links)
            out.push_back(l.address);
        return out;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (const SeenLink& l : dialogs.links)
            out.push_back(l.localName.substr(l.localName.rfind('\\') + 1));
        return out;
    }

    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder folder{"links"};
    orxtest::DownloadsFolderSetting folderSetting{folder.Path()};
    LinksAnswer dialogs;
    orxtest::QuietDownloadUi ui;
    CSessionsArray array;
    CDownloaderDlg dlg;
};

TEST_F(LinksTest, ABatchBecomesItsSeriesWithNamesFromTheSamePattern)
{
    const struct {
        const wchar_t* address;
        bool letters;
        const char *from, *to, *size;
        std::vector<std::string> addresses, names, texts;
        std::string pattern;
    } cases[] = {
        {L"http://127.0.0.1:1/img*.jpg", false, "9", "7", "3",
         {"http://127.0.0.1:1/img009.jpg", "http://127.0.0.1:1/img008.jpg", "http://127.0.0.1:1/img007.jpg"},
         {"img009.jpg", "img008.jpg", "img007.jpg"}, {"009", "008", "007"}, "img*.jpg"},
        // The '*' in a folder only: the series goes before the name's first dot.
        {L"http://127.0.0.1:1/v*/archive.tar.gz", false, "0", "2", "1",
         {"http://127.0.0.1:1/v0/archive.tar.gz", "http://127.0.0.1:1/v1/archive.tar.gz",
          "http://127.0.0.1:1/v2/archive.tar.gz"},
         {"archive0.tar.gz", "archive1.tar.gz", "archive2.tar.gz"}, {"0", "1", "2"}, "archive*.tar.gz"},
        {L"http://127.0.0.1:1/f*", false, "5", "5", "2", {"http://127.0.0.1:1/f05"}, {"f05"}, {"05"}, "f*"},
        {L"http://127.0.0.1:1/p*.bin", true, "c", "a", "",
         {"http://127.0.0.1:1/pc.bin", "http://127.0.0.1:1/pb.bin", "http://127.0.0.1:1/pa.bin"},
         {"pc.bin", "pb.bin", "pa.bin"}, {"c", "b", "a"}, "p*.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.address));
        dialogs.links.clear();
        Batch(c.address, c.letters, c.from, c.to, c.size);
        EXPECT_EQ(1, dialogs.mode);
        EXPECT_EQ(c.pattern, dialogs.pattern);
        EXPECT_EQ(c.addresses, Addresses());
        EXPECT_EQ(c.names, Names());
        // Every name in the default folder of the address's category (compressed files have one).
        std::vector<std::string> texts;
        const bool compressed = Narrow(c.address).find(".gz") != std::string::npos;
        for (const SeenLink& l : dialogs.links) {
            texts.push_back(l.batchText);
            std::string in = l.localName.substr(0, l.localName.rfind('\\') + 1);
            if (compressed)
                EXPECT_EQ("\\Compressed\\", in.substr(in.size() - 12)) << in;
            else
                EXPECT_EQ(folder.Path(), in);
        }
        EXPECT_EQ(c.texts, texts);
    }
    // Cancelled: nothing joined the list.
    EXPECT_EQ(0, array.GetSize());
}

TEST_F(LinksTest, EveryNameOfASeriesStaysInItsFolderAndEveryLinkHasTheLogin)
{
    // Between '[' and ']' stands '\': in a file name it would leave the folder.
    Batch(L"http://127.0.0.1:1/f*.bin", true, "[", "]", "", "carol");
    ASSERT_EQ(3u, dialogs.links.size());
    for (const SeenLink& l : dialogs.links) {
        EXPECT_EQ(folder.Path(), l.localName.substr(0, l.localName.rfind('\\') + 1)) << l.localName;
        EXPECT_EQ("carol", l.user);
        EXPECT_EQ("pw", l.password);
    }
    EXPECT_EQ("f-.bin", Names()[1]);
    // An rtmp series is built like any other.
    Batch(L"rtmp://127.0.0.1:1/app/clip*", false, "1", "2", "1");
    EXPECT_EQ((std::vector<std::string>{"rtmp://127.0.0.1:1/app/clip1", "rtmp://127.0.0.1:1/app/clip2"}), Addresses());
}

TEST_F(LinksTest, TheChosenLinksJoinTheListAndTheQueueTheOthersGo)
{
    dialogs.ok = true;
    dialogs.skip = {0, 1, 0};
    CSessionsArray* links = new CSessionsArray;
    for (const char* address : {"http://127.0.0.1:1/a.zip", "http://127.0.0.1:1/b.zip", "http://127.0.0.1:1/c.zip"}) {
        int i = links->AddUrl(address, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL);
        ASSERT_GE(i, 0);
        links->GetDownload(i)->SetLocalName((std::wstring(L"x") + std::to_wstring(i) + L".zip").c_str());
    }
    SendMessageA(dlg.m_hWnd, WM_COMMAND, ID_SHOW_LINKS_LIST, PayloadTable::Put(kPayloadLinksArray, links));
    ASSERT_EQ(2, array.GetSize());
    std::vector<std::string> added;
    for (int i = 0; i < array.GetSize(); ++i) {
        SessionManager* d = array.GetDownload(i);
        CString address;
        d->url.ToString(address, FALSE);
        added.push_back((const char*)address);
        EXPECT_GT(d->id, 0);
        EXPECT_GE(dlg.FindRow(d->id), 0);
        ASSERT_TRUE(QueueCollectionPtr);
        EXPECT_TRUE(QueueCollectionPtr->FindQueue(1)->Contains(d->id));
        EXPECT_TRUE(orxtest::KeyExists(HKEY_CURRENT_USER, ("Software\\OrvexData\\" + std::to_string(d->id)).c_str()));
    }
    EXPECT_EQ((std::vector<std::string>{"http://127.0.0.1:1/a.zip", "http://127.0.0.1:1/c.zip"}), added);
    // Cancelled: none.
    dialogs.ok = false;
    CSessionsArray* more = new CSessionsArray;
    more->AddUrl("http://127.0.0.1:1/d.zip", NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL);
    SendMessageA(dlg.m_hWnd, WM_COMMAND, ID_SHOW_LINKS_LIST, PayloadTable::Put(kPayloadLinksArray, more));
    EXPECT_EQ(2, array.GetSize());
}

// "Start the queue now" chosen with the links starts their queue; without it the queue stays.
TEST_F(LinksTest, TheQueueChosenToStartNowStarts)
{
    dialogs.ok = true;
    ASSERT_TRUE(QueueCollectionPtr);
    for (bool start : {false, true}) {
        SCOPED_TRACE(start);
        dialogs.startQueue = start;
        dialogs.skip = {0};
        CSessionsArray* links = new CSessionsArray;
        std::string address = std::string("http://127.0.0.1:1/") + (start ? "s.zip" : "n.zip");
        ASSERT_GE(links->AddUrl(address.c_str(), NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL), 0);
        SendMessageA(dlg.m_hWnd, WM_COMMAND, ID_SHOW_LINKS_LIST, PayloadTable::Put(kPayloadLinksArray, links));
        EXPECT_EQ(start ? 1 : 0, QueueCollectionPtr->FindQueue(1)->running != 0);
    }
    dlg.StopQueue(1, TRUE);
}

// Properties from the list: the selection mark's download, by the list menu's command and by
// Return in the list; the user name typed there becomes the download's login.
TEST_F(LinksTest, PropertiesOpenForTheSelectionMarksDownload)
{
    dialogs.ok = true;
    dialogs.skip = {0, 0};
    CSessionsArray* links = new CSessionsArray;
    for (const char* address : {"http://127.0.0.1:1/first.zip", "http://127.0.0.1:1/second.zip"}) {
        int i = links->AddUrl(address, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL);
        ASSERT_GE(i, 0);
        links->GetDownload(i)->SetLocalName((std::wstring(L"C:\\dl\\") + (i ? L"second" : L"first") + L".zip").c_str());
    }
    SendMessageA(dlg.m_hWnd, WM_COMMAND, ID_SHOW_LINKS_LIST, PayloadTable::Put(kPayloadLinksArray, links));
    ASSERT_EQ(2, array.GetSize());
    const struct {
        const char* file;
        bool byReturn;
        const char* user;
    } cases[] = {
        {"second.zip", false, "ann"},
        {"first.zip", true, "bob"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        SessionManager* d = nullptr;
        for (int i = 0; i < array.GetSize(); ++i)
            if (Narrow(array.GetDownload(i)->url.localFileNameW.GetText()).find(c.file) != std::string::npos)
                d = array.GetDownload(i);
        ASSERT_TRUE(d);
        int row = dlg.FindRow(d->id);
        ASSERT_GE(row, 0);
        HWND list = dlg.list.GetSafeHwnd();
        LVITEMA state = {};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&state);
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(list, LVM_SETITEMSTATE, row, (LPARAM)&state);
        SendMessageA(list, LVM_SETSELECTIONMARK, 0, row);
        std::string shown;
        INT_PTR result = orxtest::RunModalDialog([&] {
            if (!c.byReturn)
                return (INT_PTR)SendMessageA(dlg.m_hWnd, WM_COMMAND, 10014, 0);
            NMHDR header = {list, (UINT_PTR)GetDlgCtrlID(list), (UINT)NM_RETURN};
            return (INT_PTR)SendMessageA(dlg.m_hWnd, WM_NOTIFY, header.idFrom, (LPARAM)&header);
        }, [&](HWND h) {
            shown = orxtest::ControlText(h, IDC_FP_FILE_NAME);
            SetDlgItemTextA(h, IDC_FP_USER, c.user);
            SetDlgItemTextA(h, IDC_FP_PASSWORD, "pw");
            PostMessageA(h, WM_COMMAND, IDC_FP_OK, 0);
        });
        (void)result;
        EXPECT_EQ(c.file, shown);
        EXPECT_STREQ(c.user, d->url.userName ? d->url.userName : "");
    }
}

} // namespace
