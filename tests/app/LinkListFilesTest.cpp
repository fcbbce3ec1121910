// tests/app/LinkListFilesTest.cpp
// The main window's list export (by each scope of "Export download list") and list import
// (through "Import links to Orx " with each answer to the duplicate question), in a real main
// window; the file dialogs and the question boxes answered by the test.
#include "app/CDownloaderDlg.h"
#include "app/IntakeRecords.h"
#include "app/MainWndCommands.h"
#include "dialogs/MainWndPayloads.h"
#include "engine/CSessionsArray.h"
#include "engine/DownloadMessages.h"
#include "engine/DownloadUi.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "platform/MessageBoxSeam.h"
#include "resources/OrxApp/CConfirmImportRes.h"
#include "resources/OrxApp/CDownloaderDlgRes.h"
#include "resources/OrxApp/CExportScopeDlgRes.h"
#include "resources/OrxApp/CPropDlgRes.h"
#include "scheduler/QueueCollection.h"
#include "tests/support/MainWindowTest.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <commdlg.h>
#include <string>
#include <vector>

void SetExportFileDialogForTests(BOOL(WINAPI* dialog)(OPENFILENAMEW*));
void SetImportFileDialogForTests(BOOL(WINAPI* dialog)(OPENFILENAMEW*));
void SetExportScopeForTests(int (*choose)(bool rowsSelected));

namespace {

std::wstring g_chosenPath, g_startFolder;

BOOL WINAPI ChoosePath(OPENFILENAMEW* ofn)
{
    g_startFolder = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : L"";
    lstrcpynW(ofn->lpstrFile, g_chosenPath.c_str(), ofn->nMaxFile);
    return TRUE;
}

// The edit that shows in the place of the template's control (the dialog may put a wide one there).
HWND ShownEdit(HWND dialog, int id)
{
    HWND original = GetDlgItem(dialog, id);
    if (IsWindowVisible(original))
        return original;
    RECT want = {};
    GetWindowRect(original, &want);
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r = {};
        GetWindowRect(child, &r);
        if (child != original && IsWindowVisible(child) && EqualRect(&r, &want))
            return child;
    }
    return original;
}

std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

std::string Narrow(const wchar_t* w)
{
    char buffer[1024] = "";
    WideCharToMultiByte(CP_ACP, 0, w ? w : L"", -1, buffer, sizeof(buffer) - 1, NULL, NULL);
    return buffer;
}

class AnsweringDialogs : public orxtest::NoIntakeDialogs {
public:
    int AskDuplicate(HWND, const char* address) override
    {
        asked.push_back(address);
        return answer;
    }
    int answer = kDuplicateSkip;
    std::vector<std::string> asked;
};

// The local-name question of the downloads array: keep the name, or cancel.
class NameQuestionUi : public orxtest::QuietDownloadUi {
public:
    int Ask(HWND, const wchar_t*, const wchar_t*, UINT) override
    {
        ++asks;
        return answer;
    }
    int answer = IDYES;
};

class LinkListFilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(orxtest::OpenMainWindowForTest(dlg, array, folder.Path(), &dialogs, &ui));
        SetExportFileDialogForTests(ChoosePath);
        SetImportFileDialogForTests(ChoosePath);
    }
    void TearDown() override
    {
        SetExportFileDialogForTests(nullptr);
        SetImportFileDialogForTests(nullptr);
        orxtest::CloseMainWindowForTest(dlg, array);
    }
    SessionManager* Listed(const char* address, long id, const char* referer = NULL)
    {
        int index = array.AddUrl(address, referer, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL);
        EXPECT_GE(index, 0);
        SessionManager* d = array.GetDownload(index);
        d->id = id;
        dlg.list.AddItem(d, FALSE, FALSE);
        return d;
    }
    void Select(long id)
    {
        LVITEMA state = {};
        state.stateMask = LVIS_SELECTED;
        state.state = LVIS_SELECTED;
        SendMessageA(dlg.list.GetSafeHwnd(), LVM_SETITEMSTATE, dlg.FindRow(id), reinterpret_cast<LPARAM>(&state));
    }
    // The command, with the scope dialog (and further dialogs) answered by the scripts.
    void Run(WPARAM command, const std::vector<std::function<void(HWND)>>& scripts, size_t* ran = nullptr)
    {
        orxtest::RunModalDialogs([&] { return SendMessageA(dlg.m_hWnd, WM_COMMAND, command, 0); }, scripts, ran);
    }
    std::vector<std::string> Addresses()
    {
        std::vector<std::string> out;
        for (int i = 0; i < array.GetSize(); ++i) {
            CString text;
            array.GetDownload(i)->url.ToString(text, FALSE);
            out.push_back(static_cast<const char*>(text));
        }
        return out;
    }
    // Takes every download but the first `keep` off the list, the queues and the array.
    void KeepFirst(int keep)
    {
        while (array.GetSize() > keep) {
            SessionManager* d = array.GetDownload(array.GetSize() - 1);
            int row = dlg.FindRow(d->id);
            if (row >= 0)
                SendMessageA(dlg.list.GetSafeHwnd(), LVM_DELETEITEM, row, 0);
            if (QueueCollectionPtr)
                QueueCollectionPtr->RemoveDownloadFromQueues(d->id, 0);
            array.RemoveAt(array.GetSize() - 1);
            delete d;
        }
    }
    static void Click(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder folder{"listfiles"};
    AnsweringDialogs dialogs;
    NameQuestionUi ui;
    CSessionsArray array;
    CDownloaderDlg dlg;
};

// The main queue in queue order, the selected rows, or every download in the array's order; the
// selected scope cannot be chosen while no row is selected.
TEST_F(LinkListFilesTest, TheExportWritesTheDownloadsOfTheChosenScope)
{
    Listed("http://files.test/a.zip", 11);
    Listed("http://files.test/b.zip", 12);
    Listed("http://files.test/c.zip", 13);
    ASSERT_TRUE(QueueCollectionPtr != nullptr);
    QueueCollectionPtr->AddDownloadToQueue(1, 13);
    QueueCollectionPtr->AddDownloadToQueue(1, 11);
    const std::string path = folder.File("scope.txt");
    g_chosenPath = Wide(path);
    bool selectedOffered = true;
    Run(32823, {[&](HWND scope) {
            selectedOffered = IsWindowEnabled(GetDlgItem(scope, IDC_EXPORT_SELECTED)) != FALSE;
            Click(scope, IDCANCEL);
        }});
    EXPECT_FALSE(selectedOffered);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str())) << "Cancel wrote a file";
    Select(12);
    // One selected row gives exactly one record.
    const struct {
        int radio;
        WPARAM command;
        const char* name;
        std::string file;
    } cases[] = {
        {IDC_EXPORT_QUEUE, 32823, "scope.txt", "http://files.test/c.zip\r\nhttp://files.test/a.zip\r\n"},
        {IDC_EXPORT_SELECTED, 32821, "scope.ef2", "<\r\nhttp://files.test/b.zip\r\n>\r\n"},
        {IDC_EXPORT_ALL, 32823, "scope.txt",
         "http://files.test/a.zip\r\nhttp://files.test/b.zip\r\nhttp://files.test/c.zip\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radio);
        g_chosenPath = Wide(folder.File(c.name));
        Run(c.command, {[&](HWND scope) {
                Click(scope, c.radio);
                Click(scope, IDOK);
            }});
        std::string data;
        ASSERT_TRUE(orxtest::ReadWholeFile(folder.File(c.name), &data));
        EXPECT_EQ(c.file, data);
    }
}

// A login's user name goes with the address, its password never; cookies and request data only
// when the user says so, and the question comes only when some download carries them.
TEST_F(LinkListFilesTest, TheExportCarriesCookiesOnlyWhenAskedAndNeverAPassword)
{
    ASSERT_EQ(0, array.AddUrl("http://alice:s3cret@files.test/a.zip", "http://files.test/", "sid=42", "k=v", NULL,
                              NULL, 0, NULL, NULL, NULL, NULL));
    ASSERT_EQ(1, array.AddUrl("ftp://mirror.test/pub/b.iso", NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL,
                              NULL));
    const std::string path = folder.File("list.out");
    g_chosenPath = Wide(path);
    SetExportScopeForTests([](bool) { return 2; });  // every download, without the dialog
    int asked = 0;
    int answer = IDNO;
    ScopedMessageBoxHandler boxes([&](HWND, const char*, const char*, UINT flags) {
        ++asked;
        EXPECT_TRUE(flags & MB_DEFBUTTON2) << "No is the default";
        return answer;
    });
    const struct {
        WPARAM command;
        int answer;
        int questions;
        std::string file;
    } cases[] = {
        {32821, IDNO, 1,
         "<\r\nhttp://alice@files.test/a.zip\r\nreferer: http://files.test/\r\n>\r\n"
         "<\r\nftp://mirror.test/pub/b.iso\r\n>\r\n"},
        {32821, IDYES, 1,
         "<\r\nhttp://alice@files.test/a.zip\r\nreferer: http://files.test/\r\n"
         "cookie: sid=42\r\npd: k=v\r\n>\r\n<\r\nftp://mirror.test/pub/b.iso\r\n>\r\n"},
        {32823, IDYES, 0, "http://alice@files.test/a.zip\r\nftp://mirror.test/pub/b.iso\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " " << c.answer);
        answer = c.answer;
        asked = 0;
        SendMessageA(dlg.m_hWnd, WM_COMMAND, c.command, 0);
        EXPECT_EQ(c.questions, asked);
        std::string data;
        ASSERT_TRUE(orxtest::ReadWholeFile(path, &data));
        EXPECT_EQ(c.file, data);
    }
    // The next export starts in the folder of this one, also outside the ANSI code page.
    EXPECT_EQ(path.substr(0, path.rfind('\\') + 1), std::string((const char*)ReadSettingString("ExpImpIniPath", "")));
    const std::wstring wideFolder = Wide(folder.Path()) + L"\x041F\x0440\x043E\x0433\\";
    ASSERT_TRUE(CreateDirectoryW(wideFolder.c_str(), NULL));
    g_chosenPath = wideFolder + L"list.txt";
    SendMessageA(dlg.m_hWnd, WM_COMMAND, 32823, 0);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(g_chosenPath.c_str()));
    SendMessageA(dlg.m_hWnd, WM_COMMAND, 32823, 0);
    EXPECT_TRUE(g_startFolder == wideFolder);
    // Without cookies or request data nothing is asked.
    delete array.GetDownload(0);
    array.RemoveAt(0);
    asked = 0;
    g_chosenPath = Wide(path);
    SendMessageA(dlg.m_hWnd, WM_COMMAND, 32821, 0);
    EXPECT_EQ(0, asked);
    SetExportScopeForTests(nullptr);
}

// A link of an address and referer already listed follows the duplicate answer: skip it, add it
// under a numbered name, add it over the listed one's name (after the name question), or drop it
// and resume the listed one.
TEST_F(LinkListFilesTest, TheImportFollowsEachDuplicateAnswer)
{
    SessionManager* listed = Listed("http://files.test/dup.zip", 21, "http://files.test/");
    const std::string listedName = folder.File("dup.zip");
    listed->SetLocalName(Wide(listedName).c_str());
    const std::string file = folder.File("in.ef2");
    ASSERT_TRUE(orxtest::WriteWholeFile(file, "<\r\nhttp://files.test/dup.zip\r\nreferer: http://files.test/\r\n>\r\n"
                                              "<\r\nhttp://files.test/new.zip\r\n>\r\n"));
    g_chosenPath = Wide(file);
    std::vector<std::string> boxes;
    ScopedMessageBoxHandler answer([&](HWND, const char* text, const char*, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    const struct {
        const char* why;
        int duplicate;
        int status;  // of the listed download
        std::vector<std::string> addresses;
        bool numbered;    // the imported duplicate's name differs from the listed one's
        int nameQuestions;
        size_t messages;  // boxes: "already downloading" for a resumed download that runs
    } cases[] = {
        {"skip", kDuplicateSkip, kStatusStopped, {"http://files.test/dup.zip", "http://files.test/new.zip"}, false, 0, 0},
        {"numbered copy", kDuplicateNumbered, kStatusStopped,
         {"http://files.test/dup.zip", "http://files.test/dup.zip", "http://files.test/new.zip"}, true, 0, 0},
        {"overwrite", kDuplicateReplace, kStatusStopped,
         {"http://files.test/dup.zip", "http://files.test/dup.zip", "http://files.test/new.zip"}, false, 1, 0},
        {"resume the listed one", kDuplicateResume, kStatusDownloading,
         {"http://files.test/dup.zip", "http://files.test/new.zip"}, false, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        dialogs.answer = c.duplicate;
        dialogs.asked.clear();
        listed->status = c.status;
        ui.asks = 0;
        boxes.clear();
        size_t ran = 0;
        int rows = -1;
        Run(32816, {[&](HWND confirm) {
                rows = (int)SendMessageA(GetDlgItem(confirm, IDC_IMPORT_LIST), LVM_GETITEMCOUNT, 0, 0);
                Click(confirm, IDOK);
            }},
            &ran);
        EXPECT_EQ(1u, ran);
        EXPECT_EQ(2, rows);
        EXPECT_EQ(std::vector<std::string>{"http://files.test/dup.zip"}, dialogs.asked);
        EXPECT_EQ(c.addresses, Addresses());
        EXPECT_EQ(c.nameQuestions, ui.asks);
        EXPECT_EQ(c.messages, boxes.size());
        if (c.addresses.size() == 3) {
            const std::string name = Narrow(array.GetDownload(1)->url.localFileNameW.GetText());
            EXPECT_EQ(c.numbered, name != listedName) << name;
            EXPECT_NE(0, array.GetDownload(1)->id);  // a new id and record
            EXPECT_GE(dlg.FindRow(array.GetDownload(1)->id), 0);
        }
        KeepFirst(1);
    }
}

// Delete drops the selected links (also by the Delete key), Edit needs exactly one.
TEST_F(LinkListFilesTest, TheConfirmationDropsTheLinksTheUserDeletes)
{
    const std::string file = folder.File("three.txt");
    ASSERT_TRUE(orxtest::WriteWholeFile(file, "http://files.test/1.zip\r\nhttp://files.test/2.zip\r\n"
                                              "http://files.test/3.zip\r\nhttp://files.test/4.zip\r\n"));
    g_chosenPath = Wide(file);
    bool editWithTwo = true, editWithOne = false, deleteWithNone = true;
    Run(32818, {[&](HWND confirm) {
            HWND rows = GetDlgItem(confirm, IDC_IMPORT_LIST);
            deleteWithNone = IsWindowEnabled(GetDlgItem(confirm, IDC_IMPORT_DELETE)) != FALSE;
            LVITEMA state = {};
            state.stateMask = LVIS_SELECTED;
            state.state = LVIS_SELECTED;
            SendMessageA(rows, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
            SendMessageA(rows, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&state));
            editWithTwo = IsWindowEnabled(GetDlgItem(confirm, IDC_IMPORT_EDIT)) != FALSE;
            Click(confirm, IDC_IMPORT_DELETE);
            EXPECT_EQ(2, (int)SendMessageA(rows, LVM_GETITEMCOUNT, 0, 0));
            EXPECT_EQ("http://files.test/2.zip", orxtest::ListCellText(rows, 0, 0));
            SendMessageA(rows, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
            editWithOne = IsWindowEnabled(GetDlgItem(confirm, IDC_IMPORT_EDIT)) != FALSE;
            // The Delete key drops the selection too.
            NMLVKEYDOWN key = {};
            key.hdr.hwndFrom = rows;
            key.hdr.idFrom = IDC_IMPORT_LIST;
            key.hdr.code = LVN_KEYDOWN;
            key.wVKey = VK_DELETE;
            SendMessageA(confirm, WM_NOTIFY, IDC_IMPORT_LIST, reinterpret_cast<LPARAM>(&key));
            EXPECT_EQ(1, (int)SendMessageA(rows, LVM_GETITEMCOUNT, 0, 0));
            Click(confirm, IDOK);
        }});
    EXPECT_FALSE(deleteWithNone);
    EXPECT_FALSE(editWithTwo);
    EXPECT_TRUE(editWithOne);
    EXPECT_EQ(std::vector<std::string>{"http://files.test/4.zip"}, Addresses());
}

// Edit (the button, or a double click on the row) opens the file properties of the row's link; what
// is changed there shows in the row and is what the import adds.
TEST_F(LinkListFilesTest, TheConfirmationEditsALinkInItsPropertiesDialog)
{
    const std::string file = folder.File("edit.txt");
    ASSERT_TRUE(orxtest::WriteWholeFile(file, "http://files.test/1.zip\r\nhttp://files.test/2.zip\r\n"));
    g_chosenPath = Wide(file);
    auto editTo = [](const char* address) {
        return [address](HWND properties) {
            SetWindowTextA(ShownEdit(properties, IDC_FP_ADDRESS), address);
            SendMessageA(GetDlgItem(properties, IDC_FP_OK), BM_CLICK, 0, 0);
        };
    };
    std::vector<std::string> shown;
    size_t ran = 0;
    Run(32818,
        {[&](HWND confirm) {
             HWND rows = GetDlgItem(confirm, IDC_IMPORT_LIST);
             LVITEMA state = {};
             state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
             state.state = LVIS_SELECTED | LVIS_FOCUSED;
             SendMessageA(rows, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
             Click(confirm, IDC_IMPORT_EDIT);
             shown.push_back(orxtest::ListCellText(rows, 0, 0));
             LVITEMA none = {};
             none.stateMask = LVIS_SELECTED;
             SendMessageA(rows, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
             SendMessageA(rows, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
             NMITEMACTIVATE click = {};
             click.hdr.hwndFrom = rows;
             click.hdr.idFrom = IDC_IMPORT_LIST;
             click.hdr.code = NM_DBLCLK;
             click.iItem = 1;
             SendMessageA(confirm, WM_NOTIFY, IDC_IMPORT_LIST, reinterpret_cast<LPARAM>(&click));
             shown.push_back(orxtest::ListCellText(rows, 1, 0));
             Click(confirm, IDOK);
         },
         editTo("http://files.test/edited-1.zip"), editTo("http://files.test/edited-2.zip")},
        &ran);
    EXPECT_EQ(3u, ran);
    EXPECT_EQ((std::vector<std::string>{"http://files.test/edited-1.zip", "http://files.test/edited-2.zip"}), shown);
    EXPECT_EQ((std::vector<std::string>{"http://files.test/edited-1.zip", "http://files.test/edited-2.zip"}),
              Addresses());
}

// With the duplicate policy "overwrite" a link that repeats a listed download is offered its name.
TEST_F(LinkListFilesTest, TheOverwritePolicyOffersTheListedName)
{
    SessionManager* listed = Listed("http://files.test/dup.zip", 31);
    const std::string listedName = folder.File("kept-name.zip");
    listed->SetLocalName(Wide(listedName).c_str());
    const std::string file = folder.File("one.txt");
    ASSERT_TRUE(orxtest::WriteWholeFile(file, "http://files.test/dup.zip\r\n"));
    g_chosenPath = Wide(file);
    const struct {
        DWORD policy;
        bool offered;
    } cases[] = {{2, true}, {1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.policy);
        WriteSettingDword("DuplLinksA", c.policy);
        std::string shown;
        Run(32818, {[&](HWND confirm) {
                shown = orxtest::ListCellText(GetDlgItem(confirm, IDC_IMPORT_LIST), 0, 1);
                Click(confirm, IDCANCEL);
            }});
        EXPECT_EQ(c.offered, shown == listedName) << shown;
        EXPECT_EQ(1, array.GetSize());  // Cancel adds nothing
    }
}

// What cannot be read, or holds no link, is said so; nothing is added.
TEST_F(LinkListFilesTest, UnreadableFilesAndFilesWithoutLinksAreReported)
{
    const struct {
        const char* why;
        WPARAM command;
        const char* name;
        const char* content;  // null: no file
        LangTextId message;
        UINT icon;
    } cases[] = {
        {"no record file", 32816, "bad.ef2", "just words\r\n", 20215, MB_ICONWARNING},
        {"an empty record file", 32816, "empty.oxl", "", 20216, MB_ICONINFORMATION},
        {"a text without links", 32818, "plain.txt", "no address here\r\n", 20216, MB_ICONINFORMATION},
        {"a text file gone", 32818, "gone.txt", nullptr, 20214, MB_ICONWARNING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string file = folder.File(c.name);
        if (c.content)
            ASSERT_TRUE(orxtest::WriteWholeFile(file, c.content));
        g_chosenPath = Wide(file);
        std::vector<std::string> seen;
        ScopedMessageBoxHandler boxes([&](HWND, const char* text, const char* caption, UINT flags) {
            seen.push_back(std::string(caption) + "|" + text);
            EXPECT_EQ(c.icon, flags & MB_ICONMASK);
            return IDOK;
        });
        SendMessageA(dlg.m_hWnd, WM_COMMAND, c.command, 0);
        EXPECT_EQ(std::vector<std::string>{std::string(GetFixedText(20213)) + "|" + GetFixedText(c.message)}, seen);
        EXPECT_EQ(0, array.GetSize());
    }
}

// A downloaded playlist arrives with its path and is read as a text list; the menu's import
// commands are not greyed.
TEST_F(LinkListFilesTest, ADownloadedPlaylistIsImportedAsText)
{
    EXPECT_TRUE(CDownloaderDlg::IsCommandBuilt(32816));
    EXPECT_TRUE(CDownloaderDlg::IsCommandBuilt(32818));
    const std::string file = folder.File("play.m3u");
    ASSERT_TRUE(orxtest::WriteWholeFile(file, "#EXTM3U\r\n#EXTINF:1,One\r\nhttp://media.test/one.mp3\r\n"));
    std::string* path = new std::string(file);
    const LPARAM key = PayloadTable::Put(kPayloadPlaylistPath, path);
    ASSERT_NE(0, key);
    orxtest::RunModalDialogs([&] { return SendMessageA(dlg.m_hWnd, WM_COMMAND, ID_IMPORT_PLAYLIST, key); },
                             {[](HWND confirm) { SendMessageA(GetDlgItem(confirm, IDOK), BM_CLICK, 0, 0); }});
    EXPECT_EQ(std::vector<std::string>{"http://media.test/one.mp3"}, Addresses());
    EXPECT_EQ(0, PayloadTable::GetCount());
}

} // namespace
