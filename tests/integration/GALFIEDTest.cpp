// tests/integration/GALFIEDTest.cpp
// The links dialog over real links: its probe workers ask nginx on loopback what lies behind each,
// and the rows, filters, save choices and OK follow.
#include "integration/GALFIED.h"
#include "dialogs/CPropDlg.h"
#include "dialogs/DownloadNameRules.h"
#include "engine/CSessionsArray.h"
#include "engine/DownloadUi.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "integration/LinkProbeWorkers.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ScratchFolder.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <shellapi.h>
#include <wininet.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

std::string Narrow(const std::wstring& s)
{
    char buffer[2048] = "";
    WideCharToMultiByte(CP_ACP, 0, s.c_str(), -1, buffer, sizeof(buffer) - 1, NULL, NULL);
    return buffer;
}

// One category, "Documents", for PDF files.
class Categories : public DownloadCategories, public CategoryFolders {
public:
    explicit Categories(const std::string& documents) : m_documents(Wide(documents)) {}
    bool FindByExtension(const std::wstring& extension, CategoryInfo& out) override
    {
        if (_wcsicmp(extension.c_str(), L"pdf") != 0)
            return false;
        return FindById(5, out);
    }
    bool FindByName(const std::wstring& name, CategoryInfo& out) override
    {
        return name == L"Documents" && FindById(5, out);
    }
    bool FindById(int id, CategoryInfo& out) override
    {
        if (id != 5)
            return false;
        out.id = 5;
        out.name = L"Documents";
        out.folder = m_documents;
        return true;
    }
    std::vector<std::wstring> Names() override { return {L"Documents"}; }
    void UpdateSavePath(int, bool, const std::wstring&) override {}
    bool FindByExtension(const char* extension, WideString& folder, int& id) override
    {
        if (!extension || _stricmp(extension, "pdf") != 0)
            return false;
        folder = m_documents.c_str();
        id = 5;
        return true;
    }

private:
    std::wstring m_documents;
};

// Answers every question of a run at once.
class QuietUi : public DownloadUi {
public:
    int Ask(HWND, const wchar_t*, const wchar_t*, UINT) override { return IDOK; }
    bool PromptLogin(const char*, const char*, const char*, HWND, CString&, CString&) override { return false; }
    int ShowCompletion(__int64, int, const wchar_t*, const wchar_t*, HWND) override { return kCompletionNone; }
    void ShowUpdateNotice() override {}
    ProgressWindow* CreateProgressWindow(SessionManager&) override { return nullptr; }
    bool Launch(const wchar_t*, const wchar_t*, const wchar_t*) override { return false; }
};

struct Row {
    int index;
    std::string name, type, size, url, saveTo;
    bool checked;
};

std::vector<Row> Rows(HWND list)
{
    std::vector<Row> rows;
    int count = ListView_GetItemCount(list);
    for (int r = 0; r < count; ++r) {
        LVITEMA item = {};
        item.mask = LVIF_PARAM;
        item.iItem = r;
        SendMessageA(list, LVM_GETITEMA, 0, (LPARAM)&item);
        Row row;
        row.index = (int)item.lParam;
        std::string* cells[] = {&row.name, &row.type, &row.size, &row.url, &row.saveTo};
        for (int c = 0; c < 5; ++c) {
            wchar_t text[1024] = L"";
            LVITEMW cell = {};
            cell.iSubItem = c;
            cell.pszText = text;
            cell.cchTextMax = 1024;
            SendMessageW(list, LVM_GETITEMTEXTW, r, (LPARAM)&cell);
            *cells[c] = Narrow(text);
        }
        row.checked = ListView_GetCheckState(list, r) != 0;
        rows.push_back(row);
    }
    return rows;
}

const Row* RowOf(const std::vector<Row>& rows, int index)
{
    for (const Row& r : rows)
        if (r.index == index)
            return &r;
    return nullptr;
}

void Check(HWND list, int index, bool on)
{
    LVFINDINFOA find = {};
    find.flags = LVFI_PARAM;
    find.lParam = index;
    int row = (int)SendMessageA(list, LVM_FINDITEMA, (WPARAM)-1, (LPARAM)&find);
    ListView_SetItemState(list, row, INDEXTOSTATEIMAGEMASK(on ? 2 : 1), LVIS_STATEIMAGEMASK);
}

// Every file below a folder.
void FilesBelow(const std::string& folder, std::vector<std::string>& files)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            FilesBelow(folder + name + "\\", files);
        else
            files.push_back(folder + name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// The shell's type name of a file name, as the rows show it.
std::string TypeName(const wchar_t* name)
{
    SHFILEINFOW info = {};
    SHGetFileInfoW(name, FILE_ATTRIBUTE_NORMAL, &info, sizeof(info), SHGFI_USEFILEATTRIBUTES | SHGFI_TYPENAME);
    return Narrow(info.szTypeName);
}

class GALFIEDTest : public testing::Test {
protected:
    void SetUp() override
    {
        orxtest::FreshSettingsKey();
        ResetFixedTextsToEnglish();
        SetDownloadUi(&ui);
        CreateDirectoryA(downloads.c_str(), NULL);
        CreateDirectoryA(documents.c_str(), NULL);
        CreateDirectoryA(temporary.c_str(), NULL);
        WriteSettingString("LocalPath", downloads.c_str());
        WriteSettingString("TempPath", temporary.c_str());
        WriteSettingDword("bQueueSelPnlOnGAL", 0);
        nginx.At("/files/").Directive("default_type application/zip;");
        nginx.At("= /download").ContentDisposition("attachment; filename=\"report.pdf\"").Directive(
            "default_type application/pdf;");
        ASSERT_TRUE(nginx.PutFile("files\\a.zip", std::string(3000, 'z')));
        ASSERT_TRUE(nginx.PutFile("files\\b.zip", std::string(10, 'b')));
        ASSERT_TRUE(nginx.PutFile("download", std::string(1200, 'p')));
        ASSERT_TRUE(nginx.PutFile("page.html", "<html><body>a page</body></html>"));
        // Older than any copy the browser keeps of it: a conditional request gets 304.
        nginx.At("= /cached.bin").Directive("if_modified_since before; default_type application/octet-stream;");
        ASSERT_TRUE(nginx.PutFile("cached.bin", std::string(100, 'c')));
        // Files behind a login, and a redirect from there to another host, where a request that
        // carries a login is refused.
        ASSERT_TRUE(orxtest::WriteWholeFile(folder.File("users.passwd"), "bob:{PLAIN}s3cret\n"));
        nginx.At("/auth/")
            .Directive("auth_basic \"files\";")
            .Directive("auth_basic_user_file " + orxtest::UnixPathOf(folder.File("users.passwd")) + ";")
            .Directive("default_type application/octet-stream;");
        nginx.At("= /auth/moved.bin").Directive("return 302 http://localhost:$server_port/leak/far.bin;");
        nginx.At("/leak/").Directive("if ($http_authorization) { return 418; }");
        for (const auto& f : std::vector<std::pair<std::string, size_t>>{
                 {"auth\\f1.bin", 3000}, {"auth\\f2.bin", 5000}, {"auth\\f3.bin", 7000}, {"leak\\far.bin", 9000},
                 {"auth\\f4.bin", 11000}})
            ASSERT_TRUE(nginx.PutFile(f.first, std::string(f.second, 'a')));
        std::string error;
        ASSERT_TRUE(nginx.Start(&error)) << error;
        base = "http://127.0.0.1:" + std::to_string(nginx.Port());
    }
    void TearDown() override { SetDownloadUi(nullptr); }
    // The links of a page, as the link receiver hands them over.
    CSessionsArray* Links(const std::vector<std::pair<std::string, std::string>>& links)
    {
        CSessionsArray* array = new CSessionsArray;
        for (const auto& l : links)
            EXPECT_GE(array->AddUrl(l.first.c_str(), NULL, NULL, NULL, l.second.empty() ? NULL : l.second.c_str(),
                                    NULL, 0, NULL, NULL, NULL, NULL),
                      0);
        return array;
    }
    static void Free(CSessionsArray* links)
    {
        for (int i = 0; i < links->GetSize(); ++i)
            delete links->GetDownload(i);
        delete links;
    }
    // Waits in the dialog until every link's probe has its answer.
    static bool ProbesSettled(GALFIED& dialog)
    {
        return orxtest::PumpUntil([&] {
            for (const LinkRecord& r : dialog.records) {
                int s = dialog.ProbeState(r.index);
                if (r.unique && s != kProbeKnown && s != kProbeWebPage && s != kProbeFailed)
                    return false;
            }
            return true;
        }, 60000);
    }
    INT_PTR Run(GALFIED& dialog, const std::function<void(HWND)>& script)
    {
        return orxtest::RunModalDialog([&] { return dialog.DoModal(); }, script, 20000);
    }

    QuietUi ui;
    orxtest::ScratchFolder folder{"gal"};
    std::string downloads = folder.File("down\\");
    std::string documents = folder.File("docs\\");
    std::string temporary = folder.File("tmp\\");
    orxtest::NginxPeer nginx{folder.Path()};
    std::string base;
    CSessionsArray listed;  // the main list: empty
    std::vector<std::string> boxes;
    ScopedMessageBoxHandler handler{[this](HWND, const char* text, const char* caption, UINT) {
        boxes.push_back(std::string(caption) + "|" + text);
        return answer;
    }};
    int answer = IDOK;
};

TEST_F(GALFIEDTest, ProbesFillTheRowsAndTheFiltersShowWhatTheyHide)
{
    CSessionsArray* links = Links({{base + "/files/a.zip", ""},
                                   {base + "/FILES/A.zip#part", ""},
                                   {base + "/page.html", ""},
                                   {base + "/files/missing.zip", ""},
                                   {base + "/download", ""},
                                   {base + "/files/pic.jpg", "<<<=ORXTRANSMITIMGPREFIX=>>>a picture"}});
    Categories categories(documents);
    GALFIED dialog(&categories, &categories, links, NULL, NULL, nullptr, nullptr, kLinksOfPage);
    dialog.downloads = &listed;
    std::vector<Row> before, settled, webPagesHidden, allShown;
    bool settledInTime = false;
    INT_PTR result = Run(dialog, [&](HWND d) {
        HWND list = GetDlgItem(d, IDC_GAL_LIST);
        before = Rows(list);
        settledInTime = ProbesSettled(dialog);
        settled = Rows(list);
        SendDlgItemMessageA(d, IDC_GAL_HIDE_HTML, BM_CLICK, 0, 0);
        webPagesHidden = Rows(list);
        SendDlgItemMessageA(d, IDC_GAL_HIDE_HTML, BM_CLICK, 0, 0);
        SendDlgItemMessageA(d, IDC_GAL_HIDE_REPEATS, BM_CLICK, 0, 0);
        SendDlgItemMessageA(d, IDC_GAL_HIDE_IMAGES, BM_CLICK, 0, 0);
        allShown = Rows(list);
        Check(list, 0, true);
        Check(list, 4, true);
        PostMessageA(d, WM_COMMAND, IDOK, 0);
    });
    ASSERT_TRUE(settledInTime) << "the probes did not answer";
    EXPECT_EQ(IDOK, result);
    // Repeats (by address, case and fragment aside) and images start hidden, nothing checked.
    ASSERT_EQ(4u, before.size());
    for (const Row& r : before)
        EXPECT_FALSE(r.checked);
    EXPECT_EQ(nullptr, RowOf(before, 1));
    EXPECT_EQ(nullptr, RowOf(before, 5));

    ASSERT_EQ(4u, settled.size());
    const Row* zip = RowOf(settled, 0);
    ASSERT_TRUE(zip);
    EXPECT_EQ("a.zip", zip->name);
    EXPECT_EQ(TypeName(L"a.zip"), zip->type);
    EXPECT_FALSE(zip->type.empty());
    EXPECT_EQ(Narrow(Wide(std::string(LinkSizeText(3000)))), zip->size);
    EXPECT_EQ(downloads + "a.zip", zip->saveTo);
    const Row* pdf = RowOf(settled, 4);
    ASSERT_TRUE(pdf);
    EXPECT_EQ("report.pdf", pdf->name) << "the server's name";
    EXPECT_EQ(TypeName(L"report.pdf"), pdf->type);
    EXPECT_EQ(documents + "report.pdf", pdf->saveTo) << "the category's folder";
    const Row* missing = RowOf(settled, 3);
    ASSERT_TRUE(missing);
    EXPECT_EQ("Not Found", missing->type);
    EXPECT_EQ(kProbeFailed, dialog.ProbeState(3)) << "tried twice";
    EXPECT_EQ(kProbeWebPage, dialog.ProbeState(2));

    EXPECT_EQ(3u, webPagesHidden.size());
    EXPECT_EQ(nullptr, RowOf(webPagesHidden, 2));
    ASSERT_EQ(6u, allShown.size());
    const Row* repeat = RowOf(allShown, 1);
    ASSERT_TRUE(repeat);
    EXPECT_EQ("a.zip", repeat->name) << "a repeat takes its first link's name";
    EXPECT_EQ(zip->size, repeat->size) << "and its answer";

    // OK: what was checked is taken, with its name; the rest is left out.
    std::vector<int> skips;
    for (const LinkRecord& r : dialog.records)
        skips.push_back(r.skip);
    EXPECT_EQ((std::vector<int>{0, 1, 1, 1, 0, 1}), skips);
    EXPECT_EQ(Wide(documents + "report.pdf"), std::wstring(links->GetDownload(4)->url.localFileNameW.GetText()));
    EXPECT_STREQ("report.pdf", links->GetDownload(4)->url.dispositionName);
    EXPECT_EQ(1200, links->GetDownload(4)->fileSize);
    // No probe left a file of its own behind.
    std::vector<std::string> left;
    FilesBelow(temporary, left);
    EXPECT_TRUE(left.empty()) << left.size() << " files left, first " << left[0];
    Free(links);
}

// What a probe makes up for its own request (a referer of the link's own site) stays the probe's,
// and an http link carries no FTP login: only what the link came with is kept.
TEST_F(GALFIEDTest, ProbedLinksKeepOnlyTheirOwnRefererAndNoFtpLogin)
{
    CSessionsArray* links = new CSessionsArray;
    ASSERT_EQ(0, links->AddUrl((base + "/files/a.zip").c_str(), NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL,
                               NULL));
    ASSERT_EQ(1, links->AddUrl((base + "/files/b.zip").c_str(), "http://origin.example/page.html", NULL, NULL, NULL,
                               NULL, 0, NULL, NULL, NULL, NULL));
    Categories categories(documents);
    GALFIED dialog(&categories, &categories, links, NULL, NULL, nullptr, nullptr, kLinksOfPage);
    dialog.downloads = &listed;
    bool settled = false;
    Run(dialog, [&](HWND d) {
        settled = ProbesSettled(dialog);
        PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    ASSERT_TRUE(settled) << "the probes did not answer";
    const struct {
        int index;
        const char* referer;
    } cases[] = {{0, ""}, {1, "http://origin.example/page.html"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const URL& u = links->GetDownload(c.index)->url;
        EXPECT_EQ(3000 - (c.index ? 2990 : 0), links->GetDownload(c.index)->fileSize) << "probed";
        EXPECT_EQ(std::string(c.referer), u.referer ? u.referer : "");
        EXPECT_STREQ("anonymous", u.userName);
        EXPECT_EQ(std::string(), u.password ? u.password : "");
    }
    Free(links);
}

// The dialog opens where it was last closed, but never larger than the work area: a stored
// placement of another size is dropped.
TEST_F(GALFIEDTest, AStoredPlacementLargerThanTheScreenIsNotUsed)
{
    RECT area = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    const struct {
        const char* name;
        RECT stored;
        bool used;
    } cases[] = {
        {"on the screen", {60, 50, 760, 550}, true},
        {"far larger than the screen", {0, 0, 60000, 40000}, false},
        {"one pixel wider than the work area", {area.left, 10, area.right + 1, 400}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WINDOWPLACEMENT placement = {};
        placement.length = sizeof(placement);
        placement.showCmd = SW_SHOWNORMAL;
        placement.rcNormalPosition = c.stored;
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(g_orxRegKey, "GetAllWindowPlacement", 0, REG_NONE,
                                                reinterpret_cast<const BYTE*>(&placement), sizeof(placement)));
        CSessionsArray* links = Links({{base + "/files/a.zip", ""}});
        Categories categories(documents);
        GALFIED dialog(&categories, &categories, links, NULL, NULL, nullptr, nullptr, kLinksOfPage);
        dialog.downloads = &listed;
        RECT shown = {};
        Run(dialog, [&](HWND d) {
            WINDOWPLACEMENT now = {};
            now.length = sizeof(now);
            GetWindowPlacement(d, &now);
            shown = now.rcNormalPosition;
            PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
        });
        if (c.used) {
            EXPECT_EQ(c.stored.left, shown.left);
            EXPECT_EQ(c.stored.bottom, shown.bottom);
        } else {
            EXPECT_LE(shown.right - shown.left, area.right - area.left);
            EXPECT_LE(shown.bottom - shown.top, area.bottom - area.top);
        }
        Free(links);
    }
}

// A batch with "Use authorization" gives each link the login; a "user:password@" link carries its
// own.  The probes send it to the link's host, and not to another host a redirect leads to.
TEST_F(GALFIEDTest, ProbesUseTheLinksOwnLoginForItsOwnHostOnly)
{
    const std::string withLogin = "http://bob:s3cret@127.0.0.1:" + std::to_string(nginx.Port());
    CSessionsArray* links = Links({{base + "/auth/f1.bin", ""},
                                   {base + "/auth/f2.bin", ""},
                                   {withLogin + "/auth/f3.bin", ""},
                                   {base + "/auth/moved.bin", ""},
                                   {base + "/auth/f4.bin", ""}});
    for (int i : {0, 1, 3})
        links->GetDownload(i)->SetLogin("bob", "s3cret");
    Categories categories(documents);
    GALFIED dialog(&categories, &categories, links, NULL, NULL, nullptr, nullptr, kLinksOfClipboard);
    dialog.downloads = &listed;
    std::vector<Row> settled;
    bool settledInTime = false;
    Run(dialog, [&](HWND d) {
        settledInTime = ProbesSettled(dialog);
        settled = Rows(GetDlgItem(d, IDC_GAL_LIST));
        PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    ASSERT_TRUE(settledInTime) << "the probes did not answer";
    const std::string binType = TypeName(L"f1.bin");
    ASSERT_FALSE(binType.empty());
    const struct {
        int index;
        const char* name;
        __int64 size;
        int state;
        std::string type;
    } expected[] = {
        {0, "f1.bin", 3000, kProbeKnown, binType},
        {1, "f2.bin", 5000, kProbeKnown, binType},
        {2, "f3.bin", 7000, kProbeKnown, binType},
        {3, "far.bin", 9000, kProbeKnown, binType},  // no login where the redirect led
        {4, "f4.bin", 0, kProbeFailed, "Error"},      // no login: the server refuses
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const Row* row = RowOf(settled, e.index);
        ASSERT_TRUE(row);
        EXPECT_EQ(e.name, row->name);
        EXPECT_EQ(e.type, row->type);
        EXPECT_EQ(Narrow(Wide(std::string(LinkSizeText(e.size)))), row->size);
        EXPECT_EQ(e.state, dialog.ProbeState(e.index));
    }
    const std::string log = nginx.AccessLog();
    EXPECT_EQ(std::string::npos, log.find(" 418 ")) << log;
    for (const char* file : {"f1.bin", "f2.bin", "f3.bin"})
        EXPECT_EQ(std::string::npos, log.find(std::string("GET /auth/") + file + " HTTP/1.1 401")) << file << "\n" << log;
    Free(links);
}

void CALLBACK CancelProperties(HWND properties, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(properties, timer);
    PostMessageA(properties, WM_COMMAND, IDCANCEL, 0);
}

// "Edit..." opens the link's properties over the dialog, which is disabled until they close: an OK
// that reaches it meanwhile is not taken, and a close (as Exit sends) closes the properties first,
// their changes untaken, and then the dialog; after an edit the row shows the link's new address.
TEST_F(GALFIEDTest, EditOpensThePropertiesOverTheDialogWhichCannotCloseUnderThem)
{
    CSessionsArray* links = Links({{base + "/files/a.zip", ""}});
    Categories categories(documents);
    GALFIED dialog(&categories, &categories, links, NULL, NULL, nullptr, nullptr, kLinksOfClipboard);
    dialog.downloads = &listed;
    struct Edit {
        HWND owner = NULL, propertiesOwner = NULL;
        bool enabledMeanwhile = true, openAfterOk = false, openWhenTheyClosed = false;
        size_t ran = 0;
    };
    std::vector<Edit> edits;
    HWND shown = NULL;
    dialog.editLink = [&](HWND owner, SessionManager& link) {
        edits.push_back(Edit());
        Edit& e = edits.back();
        const bool first = edits.size() == 1;
        e.owner = owner;
        CPropDlg properties(&link, 0, 0, CWnd::FromHandle(owner));
        orxtest::RunModalDialogs(
            [&] { return properties.DoModal(); },
            {[&](HWND p) {
                e.propertiesOwner = GetWindow(p, GW_OWNER);
                e.enabledMeanwhile = IsWindowEnabled(shown) != 0;
                if (first) {
                    SendMessageA(shown, WM_COMMAND, IDOK, 0);  // the link is checked: OK would take it
                    e.openAfterOk = IsWindowVisible(shown) != 0;
                    SetWindowTextW(properties.AddressEdit(), Wide(base + "/files/b.zip").c_str());
                    PostMessageA(p, WM_COMMAND, IDC_FP_OK, 0);
                } else {
                    SetWindowTextW(properties.AddressEdit(), Wide(base + "/files/c.zip").c_str());
                    PostMessageA(shown, WM_CLOSE, 0, 0);
                    // Should the close not reach them, the properties end all the same, untaken.
                    SetTimer(p, 1, 5000, CancelProperties);
                }
            }},
            &e.ran, 5000, shown);
        e.openWhenTheyClosed = IsWindowVisible(shown) != 0;
    };
    std::vector<Row> afterEdit;
    INT_PTR result = Run(dialog, [&](HWND d) {
        shown = d;
        HWND list = GetDlgItem(d, IDC_GAL_LIST);
        Check(list, 0, true);
        ListView_SetItemState(list, 0, LVIS_SELECTED, LVIS_SELECTED);
        SendDlgItemMessageA(d, IDC_GAL_EDIT, BM_CLICK, 0, 0);
        afterEdit = Rows(list);
        if (IsWindowVisible(d))
            SendDlgItemMessageA(d, IDC_GAL_EDIT, BM_CLICK, 0, 0);
        if (IsWindowVisible(d))
            PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(IDCANCEL, result);
    ASSERT_EQ(2u, edits.size());
    for (const Edit& e : edits) {
        EXPECT_EQ(shown, e.owner);
        EXPECT_EQ(shown, e.propertiesOwner);
        EXPECT_FALSE(e.enabledMeanwhile);
        EXPECT_EQ(1u, e.ran);
        EXPECT_TRUE(e.openWhenTheyClosed) << "the dialog closed under the open properties";
    }
    EXPECT_TRUE(edits[0].openAfterOk) << "an OK under the open properties was taken";
    ASSERT_EQ(1u, afterEdit.size());
    EXPECT_EQ(base + "/files/b.zip", afterEdit[0].url);
    CString address;
    links->GetDownload(0)->url.ToString(address, FALSE);
    EXPECT_EQ(base + "/files/b.zip", std::string(address)) << "the properties closed with the dialog took nothing";
    Free(links);
}

TEST_F(GALFIEDTest, OneFolderForAllIsMadeOnlyWhenTheUserSaysSo)
{
    const std::string wanted = folder.File("new\\deep\\");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        boxes.clear();
        answer = round == 0 ? IDNO : IDYES;
        CSessionsArray* links = Links({{base + "/files/a.zip", ""}});
        Categories categories(documents);
        GALFIED dialog(&categories, &categories, links, NULL, NULL, nullptr, nullptr, kLinksOfPage);
        dialog.downloads = &listed;
        bool stayedOpen = false;
        std::vector<Row> rows;
        INT_PTR result = Run(dialog, [&](HWND d) {
            HWND list = GetDlgItem(d, IDC_GAL_LIST);
            Check(list, 0, true);
            SendDlgItemMessageA(d, IDC_GAL_ONE_FOLDER, BM_CLICK, 0, 0);
            SetDlgItemTextA(d, IDC_GAL_FOLDER, wanted.c_str());
            rows = Rows(list);
            SendMessageA(d, WM_COMMAND, IDOK, 0);
            stayedOpen = IsWindowVisible(d) != 0;
            if (stayedOpen)
                PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
        });
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ("Orvex|The folder \"" + wanted + "\" doesn't exist.\r\nDo you want to create the folder?", boxes[0]);
        ASSERT_EQ(1u, rows.size());
        EXPECT_EQ(wanted + "a.zip", rows[0].saveTo);
        EXPECT_EQ(round == 0, stayedOpen);
        EXPECT_EQ(round == 0 ? IDCANCEL : IDOK, result);
        EXPECT_EQ(round == 0 ? INVALID_FILE_ATTRIBUTES : (DWORD)FILE_ATTRIBUTE_DIRECTORY,
                  GetFileAttributesA(wanted.c_str()) & (round == 0 ? ~0u : (DWORD)FILE_ATTRIBUTE_DIRECTORY));
        Free(links);
    }
}

TEST_F(GALFIEDTest, OkWithNothingCheckedSaysSoAndStays)
{
    CSessionsArray* links = Links({{base + "/files/a.zip", ""}});
    Categories categories(documents);
    GALFIED dialog(&categories, &categories, links, NULL, NULL, nullptr, nullptr, kLinksOfClipboard);
    dialog.downloads = &listed;
    bool stayedOpen = false;
    std::string caption;
    INT_PTR result = Run(dialog, [&](HWND d) {
        char text[256] = "";
        GetWindowTextA(d, text, sizeof(text));
        caption = text;
        SendMessageA(d, WM_COMMAND, IDOK, 0);
        stayedOpen = IsWindowVisible(d) != 0;
        PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ("Several URLs found in clipboard. Do you want to download them?", caption);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Adding files to download with Orx|You have not checked any file to download!\r\nIf you don't want "
              "to download anything please close \"" + caption + "\" dialog using \"Cancel\" button.",
              boxes[0]);
    Free(links);
}

TEST_F(GALFIEDTest, BatchLinksStartCheckedAndThePatternRenamesThem)
{
    CSessionsArray* links = Links({{base + "/files/a.zip", ""}, {base + "/files/b.zip", ""}});
    links->GetDownload(0)->SetLocalName(Wide(downloads + "img1.zip").c_str());
    links->GetDownload(1)->SetLocalName(Wide(downloads + "img2.zip").c_str());
    GALFIED::NameMap names;
    names.SetAt(0, "1");
    names.SetAt(1, "2");
    const std::wstring pattern = L"img*.zip";
    Categories categories(documents);
    GALFIED dialog(&categories, &categories, links, NULL, NULL, &pattern, &names, kLinksOfBatch);
    dialog.downloads = &listed;
    std::vector<Row> start, renamed, fallback;
    std::string caption;
    INT_PTR result = Run(dialog, [&](HWND d) {
        HWND list = GetDlgItem(d, IDC_GAL_LIST);
        char text[256] = "";
        GetWindowTextA(d, text, sizeof(text));
        caption = text;
        start = Rows(list);
        SetDlgItemTextA(d, IDC_GAL_PATTERN, "part-*.zip");
        renamed = Rows(list);
        // No '*': back to the pattern given at the start.
        SetDlgItemTextA(d, IDC_GAL_PATTERN, "fixed.zip");
        fallback = Rows(list);
        PostMessageA(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ("Batch download", caption);
    ASSERT_EQ(2u, start.size());
    EXPECT_TRUE(start[0].checked && start[1].checked);
    EXPECT_EQ("img1.zip", start[0].name);
    ASSERT_EQ(2u, renamed.size());
    EXPECT_EQ("part-1.zip", RowOf(renamed, 0)->name);
    EXPECT_EQ("part-2.zip", RowOf(renamed, 1)->name);
    EXPECT_EQ("img1.zip", RowOf(fallback, 0)->name);
    EXPECT_EQ(0, dialog.records[0].skip);
    EXPECT_EQ(0, dialog.records[1].skip);
    Free(links);
}

// A web address the browser's cache holds: the probe asks the server whether the copy is current,
// and on its 304 the row shows what the copy's own headers say.
TEST_F(GALFIEDTest, AProbeTakesTheBrowsersCopyTheServerCallsCurrent)
{
    const std::string address = base + "/cached.bin";
    const std::string copy(4242, 'k');
    char cacheFile[MAX_PATH] = "";
    ASSERT_TRUE(CreateUrlCacheEntryA(address.c_str(), (DWORD)copy.size(), "bin", cacheFile, 0));
    {
        HANDLE h = CreateFileA(cacheFile, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        DWORD written = 0;
        WriteFile(h, copy.data(), (DWORD)copy.size(), &written, NULL);
        CloseHandle(h);
    }
    FILETIME now, none = {};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER later;
    later.LowPart = now.dwLowDateTime;
    later.HighPart = now.dwHighDateTime;
    later.QuadPart += 60ULL * 10000000ULL;  // a minute on: the served file is older
    FILETIME stamp = {later.LowPart, later.HighPart};
    char headers[] = "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: 4242\r\n\r\n";
    ASSERT_TRUE(CommitUrlCacheEntryA(address.c_str(), cacheFile, none, stamp, NORMAL_CACHE_ENTRY, (BYTE*)headers,
                                     (DWORD)strlen(headers), "bin", NULL));
    struct Forget {
        std::string address;
        ~Forget() { DeleteUrlCacheEntryA(address.c_str()); }
    } forget{address};

    CSessionsArray* links = Links({{address, ""}, {base + "/files/b.zip", ""}});
    Categories categories(documents);
    GALFIED dialog(&categories, &categories, links, NULL, NULL, nullptr, nullptr, kLinksOfPage);
    dialog.downloads = &listed;
    std::vector<Row> settled;
    bool settledInTime = false;
    Run(dialog, [&](HWND d) {
        settledInTime = ProbesSettled(dialog);
        settled = Rows(GetDlgItem(d, IDC_GAL_LIST));
        PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    ASSERT_TRUE(settledInTime) << "the probes did not answer";
    EXPECT_EQ(kProbeKnown, dialog.ProbeState(0));
    const Row* cached = RowOf(settled, 0);
    ASSERT_TRUE(cached);
    EXPECT_EQ(Narrow(Wide(std::string(LinkSizeText(4242)))), cached->size) << "the copy's size, not the served 100";
    const Row* other = RowOf(settled, 1);
    ASSERT_TRUE(other);
    EXPECT_EQ(Narrow(Wide(std::string(LinkSizeText(10)))), other->size) << "an address the cache lacks asks as ever";
    const std::string log = nginx.AccessLog();
    EXPECT_NE(std::string::npos, log.find("GET /cached.bin HTTP/1.1 304")) << log;
    std::vector<std::string> left;
    FilesBelow(temporary, left);
    EXPECT_TRUE(left.empty()) << left.size() << " files left";
    Free(links);
}

TEST_F(GALFIEDTest, ClosingWhileProbesRunStopsThem)
{
    // A server that answers after two minutes: the probes still wait for it when the dialog goes.
    orxtest::ReplayPeer slow(folder.Path(), "request\ndelay 120000\nline HTTP/1.1 200 OK\nline\n");
    std::string error;
    ASSERT_TRUE(slow.Start(&error)) << error;
    const std::string address = "http://127.0.0.1:" + std::to_string(slow.Port()) + "/f";
    const int threadsBefore = orxtest::ThreadsOfThisProcess();
    CSessionsArray* links = Links({{address + "1.bin", ""}, {address + "2.bin", ""}, {address + "3.bin", ""}});
    Categories categories(documents);
    {
        GALFIED dialog(&categories, &categories, links, NULL, NULL, nullptr, nullptr, kLinksOfPage);
        dialog.downloads = &listed;
        Run(dialog, [&](HWND d) {
            // Until all three are asked.
            orxtest::PumpUntil([&] {
                std::string request;
                return slow.Request(3, &request);
            }, 20000);
            PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
        });
    }
    bool ended = false;
    for (DWORD start = GetTickCount(); !ended && GetTickCount() - start < 30000;) {
        ended = orxtest::ThreadsOfThisProcess() <= threadsBefore;
        if (!ended)
            Sleep(20);
    }
    EXPECT_TRUE(ended) << "probes still running";
    std::vector<std::string> left;
    FilesBelow(temporary, left);
    EXPECT_TRUE(left.empty()) << left.size() << " files left";
    Free(links);
}

} // namespace
