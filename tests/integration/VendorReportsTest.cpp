// tests/integration/VendorReportsTest.cpp
// The reports to the vendor: both bodies byte for byte, the report id, the masked registry dump,
// the configuration report's parts, and the dialogs driven by real clicks against nginx as the
// vendor's host (its location keeps every body it is posted in a file of its own).
#include "app/ServiceSetup.h"
#include "integration/CProblemReportDlg.h"
#include "integration/CReportForDevelopersDlg.h"
#include "integration/CBrowsersIntegrator.h"
#include "integration/TakeOverReport.h"
#include "integration/VendorReports.h"
#include "dialogs/MainWndPayloads.h"
#include "engine/DownloadUi.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "options/FirstRunSettingsCheck.h"
#include "options/ServiceDownload.h"
#include "platform/MessageBoxSeam.h"
#include "tests/integration/DialogScript.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/QuietDownloadUi.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/support/ServiceRunSettings.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/UpdateHost.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

const char kTakeoverCaption[] = "Report for Orx developers";
const char kProblemCaption[] = "Orvex Problem Report";
const DWORD kBoundMs = 20000;

std::string Text(const CString& text)
{
    return std::string(text.GetString(), text.GetLength());
}

std::string ControlText(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    std::string text(GetWindowTextLengthA(control) + 1, '\0');
    text.resize(GetWindowTextA(control, &text[0], static_cast<int>(text.size())));
    return text;
}

// The engine's boxes counted: a report never shows one.
class CountingUi : public orxtest::QuietDownloadUi {
public:
    int Ask(HWND, const wchar_t*, const wchar_t*, UINT) override
    {
        InterlockedIncrement(&asks);
        return IDOK;
    }
    volatile LONG asks = 0;
};

// A key of the scratch registry, made with its parents.
HKEY CreateKey(const std::string& path)
{
    HKEY key = NULL;
    EXPECT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
    return key;
}

TakeOverReportRecord Record(const char* address, const char* referrer, const char* webpage, __int64 firstSize,
                            __int64 secondSize)
{
    TakeOverReportRecord r;
    r.texts[1] = address;
    r.texts[2] = referrer;
    r.texts[3] = webpage;
    r.texts[4] = "firefox.exe";
    r.texts[5] = "text/html";
    r.texts[6] = "application/zip";
    r.texts[7] = "Mozilla/5.0";
    r.numbers[0] = static_cast<DWORD>(firstSize & 0xFFFFFFFF);
    r.numbers[1] = static_cast<DWORD>(static_cast<unsigned __int64>(firstSize) >> 32);
    r.numbers[2] = static_cast<DWORD>(secondSize & 0xFFFFFFFF);
    r.numbers[3] = static_cast<DWORD>(static_cast<unsigned __int64>(secondSize) >> 32);
    return r;
}

class VendorReportsTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(orxtest::PrepareServiceRun(temp.Path(), &ui)); }
    void TearDown() override
    {
        SetDownloadUi(nullptr);
        SetTakeOverReportSender(nullptr);
        SetProblemReportRunner(nullptr);
        // A dialog a failed case left open.
        if (HWND left = orxtest::FindOwnWindow(kTakeoverCaption))
            PostMessageA(left, WM_CLOSE, 0, 0);
        EXPECT_TRUE(WaitForTakeOverReportThreads(kBoundMs));
        ResetServiceRunsForTests();
        CloseGlobalOrxRegKeyForTests();
    }

    // nginx as the vendor's host (over TLS with the test CA's certificate "server" when tls):
    // both pages take a POST of the form type only and keep its body.
    void StartHost(bool tls = false)
    {
        host.reset();
        hostFolder.reset(new orxtest::ScratchFolder("vrh"));
        host.reset(new orxtest::NginxPeer(hostFolder->Path()));
        const std::string scheme = tls ? "https" : "http";
        for (const char* page : {"= /add_exception15.html", "= /send_adv_int_report.html"})
            host->At(page)
                .Directive("limit_except POST { deny all; }")
                .Directive("if ($http_content_type != \"application/x-www-form-urlencoded\") { return 415; }")
                .Directive("client_body_in_file_only on;")
                .Directive("client_body_buffer_size 1m;")
                .Directive("client_max_body_size 4m;")
                .Directive("client_body_temp_path {{DIR}}www/bodies;")
                .Directive("proxy_pass " + scheme + "://127.0.0.1:{{PORT1}}/ok;");
        host->At("= /ok").Directive("return 200 \"ok\\n\";");
        if (tls) {
            ASSERT_TRUE(orxtest::TestCertificates::Get().Ready()) << orxtest::TestCertificates::Get().Error();
            const std::string& certificates = orxtest::TestCertificates::Get().Folder();
            host->UseTls(certificates + "server.pem", certificates + "server.key");
        }
        std::string error;
        ASSERT_TRUE(host->Start(&error)) << error;
        const std::string server = tls ? "https://localhost:" : "http://127.0.0.1:";
        WriteSettingString("ReportServer", (server + std::to_string(host->Port())).c_str());
    }

    // The bodies nginx kept, in the order they came.
    std::vector<std::string> Bodies() const
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        const std::string folder = host->Root() + "bodies\\";
        HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    names.push_back(found.cFileName);
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        std::sort(names.begin(), names.end());
        std::vector<std::string> bodies;
        for (const std::string& name : names) {
            std::string bytes;
            EXPECT_TRUE(orxtest::ReadWholeFile(folder + name, &bytes));
            bodies.push_back(bytes);
        }
        return bodies;
    }

    // The take-over report of the record on its own thread, as the main window's command runs it.
    HWND ShowTakeover(const TakeOverReportRecord& record)
    {
        InstallVendorReports();
        const LPARAM key = PayloadTable::Put(kPayloadTakeOverReport, new TakeOverReportRecord(record));
        HandleTakeOverReportCommand(key);
        return orxtest::WaitForOwnWindow(kTakeoverCaption, kBoundMs);
    }

    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder temp{"vrt"};
    std::unique_ptr<orxtest::ScratchFolder> hostFolder;
    std::unique_ptr<orxtest::NginxPeer> host;
    CountingUi ui;
};

TEST_F(VendorReportsTest, TakeoverBodiesFromTheRecord)
{
    const struct {
        const char* why;
        TakeOverReportRecord record;
        const char* body;
    } cases[] = {
        {"the keys in order, sizes from the words low first, past 4 GiB and negative",
         Record("http://files.example/a.zip", "http://www.example/page.html", "", 5000000000LL, -1),
         "url=http://files.example/a.zip\r\nwebpage=\r\ndll=firefox.exe\r\nfirstCT=text/html\r\n"
         "secondCT=application/zip\r\nfirstSize=5000000000\r\nsecondSize=-1\r\n"
         "ref=http://www.example/page.html\r\nuser_agent=Mozilla/5.0"},
        {"user parts of every address taken out, an '@' after the host kept",
         Record("http://joe:secret@files.example/a.zip", "ftp://anna@ftp.example/", "https://www.example/p?x=1@2", 0,
                4096),
         "url=http://files.example/a.zip\r\nwebpage=https://www.example/p?x=1@2\r\ndll=firefox.exe\r\n"
         "firstCT=text/html\r\nsecondCT=application/zip\r\nfirstSize=0\r\nsecondSize=4096\r\n"
         "ref=ftp://ftp.example/\r\nuser_agent=Mozilla/5.0"},
        {"no CR or LF in a value: no key of its own can be slipped in",
         Record("http://files.example/a\r\nref=evil", "http://r.example/\n", "", 1, 2),
         "url=http://files.example/aref=evil\r\nwebpage=\r\ndll=firefox.exe\r\nfirstCT=text/html\r\n"
         "secondCT=application/zip\r\nfirstSize=1\r\nsecondSize=2\r\nref=http://r.example/\r\nuser_agent=Mozilla/5.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.body, Text(TakeoverReportBody(TakeoverFieldsOf(c.record))));
    }
}

TEST_F(VendorReportsTest, ConfigurationBodies)
{
    const struct {
        const char *mail, *comments, *report, *body;
    } cases[] = {
        {"a@b.example", "line one\r\nline two", "Configuration report:",
         "mail=a@b.example\r\nID=VNT1-2-3\r\nline one\r\nline two\r\n\r\nConfiguration report:"},
        {"", "", "R", "mail=\r\nID=VNT1-2-3\r\n\r\n\r\nR"},
        // The mail is one line: a line break typed into it would move the id.
        {"a@b.example\r\nID=forged", "c", "R", "mail=a@b.exampleID=forged\r\nID=VNT1-2-3\r\nc\r\n\r\nR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(c.body, Text(ConfigurationReportBody(c.mail, "ID=VNT1-2-3", c.comments, c.report)));
    }
}

TEST_F(VendorReportsTest, ReportIdIsMadeOnceAndReused)
{
    const struct {
        const char* why;
        const char* stored;  // null: missing
        bool kept;
    } cases[] = {
        {"missing", nullptr, false},
        {"an id of an earlier version", "ID=VNT100-2-3", true},
        {"a line break would move the report's lines", "ID=VNT1\r\nmail=x", false},
        {"longer than 64 bytes read", "ID=VNT1234567890123456789012345678901234567890123456789012345678901", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        RegDeleteValueA(g_orxRegKey, "MessageID");
        if (c.stored)
            WriteSettingString("MessageID", c.stored);
        const std::string first = Text(ReportId());
        if (c.kept) {
            EXPECT_EQ(c.stored, first);
        } else {
            EXPECT_EQ(0u, first.find("ID=VNT"));
            EXPECT_EQ(std::string::npos, first.find_first_of("\r\n"));
        }
        EXPECT_EQ(first, Text(ReadSettingString("MessageID", "")));
        EXPECT_EQ(first, Text(ReportId()));
    }
}

TEST_F(VendorReportsTest, DumpShowsValuesAndSubkeysWithSecretsMasked)
{
    HKEY key = CreateKey("DumpMe\\Sub");
    ASSERT_TRUE(key);
    DWORD one = 1;
    RegSetValueExA(key, "n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
    RegSetValueExA(key, "ProxyPassword", 0, REG_SZ, reinterpret_cast<const BYTE*>("hunter2"), 8);
    RegCloseKey(key);
    key = CreateKey("DumpMe");
    ASSERT_TRUE(key);
    // Made in the order of their names, which is also the order Wine keeps them in.
    RegSetValueExA(key, "b", 0, REG_BINARY, reinterpret_cast<const BYTE*>("AB\x01"), 3);
    RegSetValueExA(key, "cookies", 0, REG_SZ, reinterpret_cast<const BYTE*>("sid=1"), 6);
    RegSetValueExA(key, "name", 0, REG_SZ, reinterpret_cast<const BYTE*>("Orx"), 4);
    RegSetValueExA(key, "page", 0, REG_SZ, reinterpret_cast<const BYTE*>("run http://u:p@h.example/x"), 27);
    RegCloseKey(key);
    CString out;
    DumpRegistryKey(HKEY_CURRENT_USER, "DumpMe", out);
    EXPECT_EQ("b=41 42 01  (AB)\r\ncookies=***\r\nname=Orx\r\npage=run http://h.example/x\r\n"
              "\r\nSub; n=01 00 00 00  ()\r\nProxyPassword=***\r\n",
              Text(out));
    CString missing;
    DumpRegistryKey(HKEY_CURRENT_USER, "NoSuchKey", missing);
    EXPECT_EQ("Cannot open key for reading. ", Text(missing));
}

// A key of any size or depth gives a report of bounded size: 256 KiB a key, 8 levels of subkeys.
TEST_F(VendorReportsTest, DumpIsBoundedInSizeAndDepth)
{
    HKEY key = CreateKey("Big");
    ASSERT_TRUE(key);
    const std::string data(100000, 'x');
    for (const char* name : {"a", "b", "c"})
        RegSetValueExA(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(data.data()), (DWORD)data.size());
    RegCloseKey(key);
    CString big;
    DumpRegistryKey(HKEY_CURRENT_USER, "Big", big);
    EXPECT_EQ(256 * 1024, big.GetLength());
    std::string path = "Deep";
    for (int level = 1; level <= 10; ++level)
        path += "\\L" + std::to_string(level);
    key = CreateKey(path);
    ASSERT_TRUE(key);
    RegCloseKey(key);
    CString deep;
    DumpRegistryKey(HKEY_CURRENT_USER, "Deep", deep);
    EXPECT_EQ("\r\nL1; \r\nL2; \r\nL3; \r\nL4; \r\nL5; \r\nL6; \r\nL7; \r\nL8; ", Text(deep));
}

TEST_F(VendorReportsTest, SecretNamesInAnyCase)
{
    const struct {
        const char* name;
        bool secret;
    } cases[] = {{"Password", true},      {"PASWORD", true},  {"ftpPwd", true},      {"AuthToken", true},
                 {"client_secret", true}, {"Cookies", true},  {"Passport", true},    {"LoginName", true},
                 {"UserAgent", false},    {"Server", false},  {"MaxConnections", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.secret, IsSecretValueName(c.name));
    }
}

TEST_F(VendorReportsTest, WindowsVersionTexts)
{
    const struct {
        DWORD platform, major, minor, build;
        bool wow64;
        const char* text;
    } cases[] = {
        {VER_PLATFORM_WIN32_NT, 6, 1, 7601, false, " Windows NT 6:1 build 7601 32-bit"},
        {VER_PLATFORM_WIN32_NT, 5, 2, 3790, true, " Windows NT 5:2 build 3790 64-bit"},
        // Windows 95 keeps its version in the build number: low byte, then the high word.
        {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 0x040003B6, false, " Windows 95 182:182 build 1024"},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 2222, false, " Windows 98 4:10 build 2222 32-bit"},
        {VER_PLATFORM_WIN32s, 3, 10, 0, false, " Windows 3.1 3:10 build 0 32-bit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        OSVERSIONINFOA v = {sizeof(v)};
        v.dwPlatformId = c.platform;
        v.dwMajorVersion = c.major;
        v.dwMinorVersion = c.minor;
        v.dwBuildNumber = c.build;
        EXPECT_EQ(c.text, Text(WindowsVersionText(v, c.wow64)));
    }
}

TEST_F(VendorReportsTest, ConfigurationReportHasItsPartsInOrder)
{
    DriverLoadedAtSwitch = 1;
    DriverInstalledAtSwitch = 0;
    HANDLE shellExtension = CreateMutexA(NULL, FALSE, "Local\\OrxEventMonitor");
    const std::string report = Text(BuildConfigurationReport("ID=VNT7-8-9"));
    CloseHandle(shellExtension);
    DriverLoadedAtSwitch = 0;
    OSVERSIONINFOA v = {sizeof(v)};
    GetVersionExA(&v);
    const std::string head = "Configuration report:\r\nOrx version: v6.05b8\r\nWindows version:" +
                             Text(WindowsVersionText(v, IsWow64())) +
                             "\r\nDriver loaded: 1\r\nDriver installed: 0\r\nShellExt loaded: 1\r\n";
    EXPECT_EQ(head, report.substr(0, head.size()));
    size_t at = head.size();
    for (const char* part : {"\r\n\r\nIE MenuExt", "\r\n\r\nOrx inegration", "\r\n\r\nNet Apps\r\n",
                             "\r\n\r\nBrowser Helper Objects", "\r\n\r\nHKLM Run\r\n", "\r\n\r\nHKCU Run\r\n",
                             "\r\nProcesses:\r\n", "\r\n\r\nLSP:\r\n"}) {
        SCOPED_TRACE(part);
        const size_t found = report.find(part, at);
        ASSERT_NE(std::string::npos, found);
        at = found;
    }
    char self[MAX_PATH] = "";
    GetModuleFileNameA(NULL, self, MAX_PATH);
    const size_t processes = report.find("\r\nProcesses:\r\n");
    EXPECT_NE(std::string::npos, report.find(std::string("\r\n") + self + "\r\n", processes)) << self;
    const std::string tail = "\r\nID=VNT7-8-9";
    EXPECT_EQ(tail, report.substr(report.size() - tail.size()));
}

TEST_F(VendorReportsTest, TheHostIsASettingWithPlainHttpByDefault)
{
    const struct {
        const char* stored;  // null: missing
        const char* server;
    } cases[] = {
        {nullptr, "http://www.orvex.com"},
        {"https://reports.example:8443/", "https://reports.example:8443"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        // No login, path or other scheme: the vendor's host again.
        {"http://joe:pw@reports.example", "http://www.orvex.com"},
        {"http://reports.example/path", "http://www.orvex.com"},
        {"ftp://reports.example", "http://www.orvex.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "missing");
        RegDeleteValueA(g_orxRegKey, "ReportServer");
        if (c.stored)
            WriteSettingString("ReportServer", c.stored);
        EXPECT_EQ(c.server, Text(ReportServerAddress()));
    }
}

TEST_F(VendorReportsTest, TakeoverSendByClickReachesTheHost)
{
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "https" : "http");
        ASSERT_NO_FATAL_FAILURE(StartHost(tls));
        const TakeOverReportRecord record =
            Record("http://joe:pw@files.example/a.zip", "http://www.example/page.html", "", 5000000000LL, 77);
        const std::string body = Text(TakeoverReportBody(TakeoverFieldsOf(record)));
        HWND dialog = ShowTakeover(record);
        ASSERT_TRUE(dialog);
        // Shown whole before it goes; an empty page shows the referrer.
        EXPECT_EQ(body, ControlText(dialog, IDC_RFD_BODY));
        EXPECT_EQ("http://files.example/a.zip", ControlText(dialog, IDC_RFD_EXCEPTION));
        EXPECT_EQ("http://www.example/page.html", ControlText(dialog, IDC_RFD_REFERRER));
        std::string error;
        ASSERT_TRUE(orxtest::ClickControl(dialog, IDC_RFD_SEND, &error)) << error;
        ASSERT_TRUE(orxtest::WaitForWindowGone(dialog, kBoundMs));
        ASSERT_EQ(std::vector<std::string>{body}, Bodies());
        EXPECT_NE(std::string::npos, host->AccessLog().find("POST /add_exception15.html HTTP/1.1 200"));
        EXPECT_EQ(0, ui.asks);
        ASSERT_TRUE(WaitForTakeOverReportThreads(kBoundMs));
    }
}

TEST_F(VendorReportsTest, CancelSendsNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartHost());
    HWND dialog = ShowTakeover(Record("http://files.example/a.zip", "", "", 1, 1));
    ASSERT_TRUE(dialog);
    std::string error;
    ASSERT_TRUE(orxtest::ClickControl(dialog, IDCANCEL, &error)) << error;
    ASSERT_TRUE(orxtest::WaitForWindowGone(dialog, kBoundMs));
    ASSERT_TRUE(WaitForTakeOverReportThreads(kBoundMs));
    EXPECT_TRUE(Bodies().empty());
    EXPECT_EQ("", host->AccessLog());
}

TEST_F(VendorReportsTest, AFailingHostIsToldInTheDialogWithoutABox)
{
    int boxes = 0;
    ScopedMessageBoxHandler count([&](HWND, const char*, const char*, UINT) {
        ++boxes;
        return IDOK;
    });
    WriteSettingString("ReportServer", ("http://127.0.0.1:" + std::to_string(orxtest::ClosedPort())).c_str());
    HWND dialog = ShowTakeover(Record("http://files.example/a.zip", "", "", 1, 1));
    ASSERT_TRUE(dialog);
    std::string error;
    ASSERT_TRUE(orxtest::ClickControl(dialog, IDC_RFD_SEND, &error)) << error;
    const std::string failed = "The report could not be sent (error ";
    EXPECT_TRUE(orxtest::WaitUntil([&] { return ControlText(dialog, IDC_RFD_TEXT).find(failed) == 0; }, kBoundMs))
        << ControlText(dialog, IDC_RFD_TEXT);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_RFD_SEND)));
    EXPECT_TRUE(IsWindow(dialog));
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(orxtest::WaitForWindowGone(dialog, kBoundMs));
    EXPECT_EQ(0, boxes);
    EXPECT_EQ(0, ui.asks);
}

// A host that takes the request and never answers: Cancel stops the post, and the run ends.
TEST_F(VendorReportsTest, CancelWhileSendingStopsThePost)
{
    orxtest::ScratchFolder peerFolder("vrs");
    orxtest::ReplayPeer silent(peerFolder.Path(), "request\ndrain\n");
    std::string error;
    ASSERT_TRUE(silent.Start(&error)) << error;
    WriteSettingString("ReportServer", ("http://127.0.0.1:" + std::to_string(silent.Port())).c_str());
    const TakeOverReportRecord record = Record("http://files.example/a.zip", "", "", 1, 1);
    const std::string body = Text(TakeoverReportBody(TakeoverFieldsOf(record)));
    HWND dialog = ShowTakeover(record);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(orxtest::ClickControl(dialog, IDC_RFD_SEND, &error)) << error;
    std::string request;
    ASSERT_TRUE(orxtest::WaitUntil([&] { return silent.Request(1, &request); }, kBoundMs));
    EXPECT_EQ(0u, request.find("POST /add_exception15.html HTTP/1.1\r\n")) << request;
    const std::string content = "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n";
    EXPECT_NE(std::string::npos, request.find(content)) << request;
    EXPECT_EQ("\r\n\r\n" + body, request.substr(request.size() - body.size() - 4));
    EXPECT_EQ(GetFixedText(20545), ControlText(dialog, IDC_RFD_TEXT));
    ASSERT_TRUE(orxtest::ClickControl(dialog, IDCANCEL, &error)) << error;
    ASSERT_TRUE(orxtest::WaitForWindowGone(dialog, kBoundMs));
    EXPECT_TRUE(orxtest::WaitUntil([] { return !ServiceRunsActive(); }, kBoundMs));
}

TEST_F(VendorReportsTest, ProblemReportBehindTheSwitchSendsMailIdCommentsAndReport)
{
    ASSERT_NO_FATAL_FAILURE(StartHost());
    InstallVendorReports();
    std::string shown, sentText;
    orxtest::DriveDialog(kProblemCaption, [] { RunProblemReport(NULL); },
                         [&](orxtest::InputScript& s, HWND dialog) {
                             shown = ControlText(dialog, IDC_PRD_REPORT);
                             SetDlgItemTextA(dialog, IDC_PRD_MAIL, "me@mail.example");
                             SetDlgItemTextA(dialog, IDC_PRD_COMMENTS, "It broke.\r\nTwice.");
                             orxtest::ClickShownControl(s, dialog, IDC_PRD_SEND);
                         });
    const std::string id = Text(ReadSettingString("MessageID", ""));
    ASSERT_EQ(0u, id.find("ID=VNT"));
    ASSERT_EQ(0u, shown.find("Configuration report:\r\n"));
    EXPECT_EQ("\r\n" + id, shown.substr(shown.size() - id.size() - 2));
    const std::vector<std::string> bodies = Bodies();
    ASSERT_EQ(1u, bodies.size());
    EXPECT_EQ("mail=me@mail.example\r\n" + id + "\r\nIt broke.\r\nTwice.\r\n\r\n" + shown, bodies[0]);
    EXPECT_NE(std::string::npos, host->AccessLog().find("POST /send_adv_int_report.html HTTP/1.1 200"));
    // A second report reuses the id.
    orxtest::DriveDialog(kProblemCaption, [] { RunProblemReport(NULL); }, [&](orxtest::InputScript& s, HWND dialog) {
        shown = ControlText(dialog, IDC_PRD_REPORT);
        orxtest::ClickShownControl(s, dialog, IDCANCEL);
    });
    EXPECT_EQ("\r\n" + id, shown.substr(shown.size() - id.size() - 2));
    EXPECT_EQ(1u, Bodies().size());
}

} // namespace

namespace {

DWORD WINAPI RunReportThread(LPVOID)
{
    RunProblemReport(NULL);
    return 0;
}

// A quiet start never waits on the report: the offer after a reboot is left to a start the user sees.
TEST_F(VendorReportsTest, AQuietStartShowsNoReport)
{
    InstallVendorReports();
    FirstRunSettingsCheck::SetQuietStart(true);
    HANDLE thread = CreateThread(NULL, 0, &RunReportThread, NULL, 0, NULL);
    ASSERT_TRUE(thread);
    const bool returned = WaitForSingleObject(thread, kBoundMs) == WAIT_OBJECT_0;
    if (!returned) {
        if (HWND shown = orxtest::FindOwnWindow(kProblemCaption))
            PostMessageA(shown, WM_CLOSE, 0, 0);
        WaitForSingleObject(thread, kBoundMs);
    }
    CloseHandle(thread);
    FirstRunSettingsCheck::SetQuietStart(false);
    EXPECT_TRUE(returned);
    EXPECT_EQ("", Text(ReadSettingString("MessageID", "")));
}

} // namespace

namespace {

// The program's start installs both reports: the main window's command shows the take-over report
// and the switch's offer shows the configuration report.
TEST_F(VendorReportsTest, TheProgramsServiceSetUpInstallsBothReports)
{
    orxtest::QuietDownloadUi programUi;
    InstallServiceDownloads(programUi, nullptr);
    SetDownloadUi(&ui);
    const TakeOverReportRecord record = Record("http://a.example/", "", "", 1, 1);
    const LPARAM key = PayloadTable::Put(kPayloadTakeOverReport, new TakeOverReportRecord(record));
    HandleTakeOverReportCommand(key);
    HWND takeover = orxtest::WaitForOwnWindow(kTakeoverCaption, kBoundMs);
    ASSERT_TRUE(takeover);
    PostMessageA(takeover, WM_CLOSE, 0, 0);
    ASSERT_TRUE(orxtest::WaitForWindowGone(takeover, kBoundMs));
    HANDLE thread = CreateThread(NULL, 0, &RunReportThread, NULL, 0, NULL);
    ASSERT_TRUE(thread);
    HWND problem = orxtest::WaitForOwnWindow(kProblemCaption, kBoundMs);
    if (problem)
        PostMessageA(problem, WM_CLOSE, 0, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, kBoundMs));
    CloseHandle(thread);
    EXPECT_TRUE(problem);
}

} // namespace
