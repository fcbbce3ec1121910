// tests/integration/CBrowsersIntegratorMozillaTest.cpp
// Mozilla-family browsers, Netscape and Opera: detection keys in a scratch registry, the support
// table, the extension package unpacked and registered or handed to a stand-in browser, and
// packages that try to write outside their folder.
#include "integration/CBrowsersIntegrator.h"
#include "integration/BrowserAddOnContract.h"
#include "integration/ExtensionPackage.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "foundation/WindowsVersion.h"
#include "engine/DownloadUi.h"
#include "tests/support/MainWindowTest.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/SigningKey.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/support/UpdateHost.h"
#include "tests/support/ZipFixture.h"
#include "tests/integration/BrowserIntegrationTest.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Every file below the folder (ending with a backslash), as paths relative to it; logs left out.
void ListFiles(const std::string& folder, const std::string& prefix, std::vector<std::string>& out)
{
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + prefix + "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = data.cFileName;
        if (name == "." || name == "..")
            continue;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0)
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ListFiles(folder, prefix + name + "\\", out);
        else
            out.push_back(prefix + name);
    } while (FindNextFileA(find, &data));
    FindClose(find);
}

using CBrowsersIntegratorMozillaTest = orxtest::BrowserIntegrationTest;

TEST_F(CBrowsersIntegratorMozillaTest, SupportTableByMajorAndMinor)
{
    const struct {
        int selector;
        const char* version;
        bool supported;
    } cases[] = {
        {kBrowserFirefox, "0.8", false},  {kBrowserFirefox, "0.9", true},    {kBrowserFirefox, "1.0", true},
        {kBrowserFirefox15, "1.0.8", false}, {kBrowserFirefox15, "1.5", true}, {kBrowserFirefox15, "3.0", true},
        {kBrowserFirefox15, "1.4.9", false}, {kBrowserMozilla, "1.6", false},  {kBrowserMozilla, "1.7.13", true},
        {kBrowserMozilla, "2", true},     {kBrowserFlock, "2.5", true},      {kBrowserFlock, "3.0", false},
        {kBrowserNetscape8, "", true},    {kBrowserNetscape9, "9.0", true},  {kBrowserOrca, "1.0", true},
        {kBrowserSeaMonkey, "?", true},   {kBrowserOpera, "9.5", false},     {kBrowserNetscape6, "7.2", false},
        {kBrowserIE, "8.0", false},       {kBrowserChrome, "1.0", false},    {kBrowserFirefox, "abc", false},
        {kBrowserFirefox, "99999999999999999999.1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.selector) + " " + c.version);
        EXPECT_EQ(c.supported, CBrowsersIntegrator::IsExtensionSupported(c.selector, c.version));
    }
}

TEST_F(CBrowsersIntegratorMozillaTest, BrowserTypeFromTheProgramFileName)
{
    const struct {
        const char* path;
        int type;
    } cases[] = {
        {"C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE", kBrowserIE},
        {"C:\\Mozilla Firefox\\firefox.exe", kBrowserFirefox},
        {"D:\\Opera\\Opera.exe", kBrowserOpera},
        {"C:\\x\\mozillafirebird.EXE", kBrowserFirebird},
        {"C:\\x\\navigator.exe", kBrowserNetscape9},
        {"C:\\x\\NETSCAPE.exe", kBrowserNetscape8},
        {"C:\\x\\netscp.exe", kBrowserNetscape6},
        {"C:\\x\\SeaMonkey.exe", kBrowserSeaMonkey},
        {"C:\\x\\orca.exe", kBrowserOrca},
        {"flock.exe", kBrowserFlock},
        {"C:\\firefox.exe\\other.exe", kBrowserUnknown},
        {"C:\\x\\chrome.exe", kBrowserUnknown},
        {"", kBrowserUnknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.type, CBrowsersIntegrator::BrowserTypeOfExe(c.path));
    }
}

// The detection keys: Firefox 3.0 takes the registry extension, Mozilla 1.7 and Netscape 9 the
// package; Flock 3.0 has no record and appears nowhere; the second Firefox key is read only when
// the first gives nothing; texts of the wrong type or length count as missing.
TEST_F(CBrowsersIntegratorMozillaTest, DetectionKeysGiveTheInstalledCopies)
{
    SetMozillaKey("Software\\Mozilla\\Mozilla Firefox", "3.0 (en-US)", "C:\\FF3\\firefox.exe");
    SetMozillaKey("Software\\mozilla.org\\Mozilla Firefox", "1.0", "C:\\FF1\\firefox.exe");
    SetMozillaKey("SOFTWARE\\mozilla.org\\Mozilla", "1.7.13.", "C:\\Moz\\mozilla.exe");
    SetMozillaKey("SOFTWARE\\Mozilla\\Netscape Navigator", "9.0.0.6 (en-US)", "C:\\NS9\\navigator.exe");
    SetMozillaKey("SOFTWARE\\Mozilla\\SeaMonkey", "1.1.9 (en)", "C:\\SM\\seamonkey.exe");
    SetMozillaKey("Software\\Flock\\Flock", "3.0", "C:\\Flock", "Install Directory");
    SetText(machine, "SOFTWARE\\Netscape\\Netscape Browser", "CurrentVersion", "8.1");  // no "Main" subkey
    // A version that is no text: the row is left.
    HKEY ns = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(machine, "SOFTWARE\\Netscape\\Netscape", 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                                             &ns, NULL));
    DWORD seven = 7;
    RegSetValueExA(ns, "CurrentVersion", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), 4);
    RegCloseKey(ns);
    SetText(machine, "SOFTWARE\\Netscape\\Netscape\\7\\Main", "PathToExe", "C:\\NS7\\netscp.exe");
    // A program path longer than a path can be.
    SetMozillaKey("SOFTWARE\\Netscape\\Netscape 6", "6.2", "C:\\" + std::string(300, 'n') + "\\netscp6.exe");

    integrator.DetectBrowsers();
    EXPECT_EQ((std::vector<std::string>{"2 C:\\FF3\\firefox.exe 3.0 supported 1 registry 1",
                                        "4 C:\\Moz\\mozilla.exe 1.7.13 supported 1 registry 0",
                                        "11 C:\\NS9\\navigator.exe 9.0.0.6 supported 1 registry 0",
                                        "15 C:\\SM\\seamonkey.exe 1.1.9 supported 1 registry 1"}),
              Installs());
    EXPECT_TRUE(integrator.Firefox15Detected());
    EXPECT_EQ(1, integrator.FindRecord(kBrowserFirefox)->found);
    EXPECT_EQ(1, integrator.FindRecord(kBrowserSeaMonkey)->found);

    // Detected again with a new version: the copy is updated, not added.
    SetMozillaKey("Software\\Mozilla\\Mozilla Firefox", "1.0.8", "C:\\FF3\\FIREFOX.exe");
    integrator.DetectBrowsers();
    EXPECT_EQ("2 C:\\FF3\\firefox.exe 1.0.8 supported 1 registry 0", Installs()[0]);
    EXPECT_EQ(4u, Installs().size());
    EXPECT_FALSE(integrator.Firefox15Detected());
}

TEST_F(CBrowsersIntegratorMozillaTest, OperaFolderFromItsUserKey)
{
    const struct {
        const char* why;
        const char* directory;
        const char* commandLine;
        const char* directory2;
        const char* exe;  // empty: no Opera
    } cases[] = {
        {"last folder", "C:\\Opera9\\", "D:\\Other\\opera.exe", nullptr, "C:\\Opera9\\Opera.exe"},
        {"command line cut after its last backslash", nullptr, "C:\\Opera 9\\opera.exe -newpage", "E:\\X",
         "C:\\Opera 9\\Opera.exe"},
        {"command line without a drive", nullptr, "opera.exe -newpage", "E:\\Opera2", "E:\\Opera2\\Opera.exe"},
        {"command line without a drive and nothing else", nullptr, "\\\\server\\opera\\opera.exe", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Opera Software");
        if (c.directory)
            SetText(HKEY_CURRENT_USER, "Software\\Opera Software", "Last Directory", c.directory);
        SetText(HKEY_CURRENT_USER, "Software\\Opera Software", "Last CommandLine", c.commandLine);
        if (c.directory2)
            SetText(HKEY_CURRENT_USER, "Software\\Opera Software", "Last Directory2", c.directory2);
        DetectedBrowser* opera = integrator.FindRecord(kBrowserOpera);
        opera->installs.RemoveAll();
        integrator.DetectBrowsers();
        std::vector<std::string> expected;
        if (*c.exe)
            expected.push_back(std::string("3 ") + c.exe + " ? supported 0 registry 0");
        EXPECT_EQ(expected, Installs());
    }
}

// Firefox 3.0 takes the unpacked package registered for it: no browser is started, the user is
// told to restart Firefox, and older unpacked copies are set aside.
TEST_F(CBrowsersIntegratorMozillaTest, Firefox3GetsTheRegisteredUnpackedCopy)
{
    PutPackage(orxtest::GoodPackage());
    CreateDirectoryA(Data("orxmzcc").c_str(), NULL);
    const std::string exe = CopyBrowser("FF3", "firefox.exe");
    BrowserInstall* entry = Add(kBrowserFirefox, exe, "3.0", 1);
    ASSERT_NE(nullptr, entry);

    EXPECT_TRUE(integrator.OfferExtensionInstall(entry, kBrowserFirefox, true, true));
    EXPECT_EQ(std::vector<std::string>{GetFixedText(20721)}, boxes);
    EXPECT_TRUE(integrator.RegistryExtensionInstalled());
    EXPECT_EQ(0, entry->extensionInstalled);
    for (const auto& e : orxtest::GoodPackage()) {
        if (e.name.back() == '/')
            continue;
        std::string name = e.name, data;
        for (char& ch : name)
            ch = ch == '/' ? '\\' : ch;
        EXPECT_TRUE(orxtest::ReadWholeFile(Data("orxmzcc3\\") + name, &data)) << name;
        EXPECT_EQ(e.bytes, data) << name;
    }
    for (const char* key : {"Software\\Mozilla\\Firefox\\Extensions", "Software\\Mozilla\\SeaMonkey\\Extensions"}) {
        DWORD type = 0;
        std::string value;
        EXPECT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, key, kExtensionIdentifier, &type, &value)) << key;
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
        EXPECT_EQ(Data("orxmzcc3") + std::string(1, '\0'), value);
    }
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(Data("orxmzcc").c_str()));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(Data("orxmzcc01").c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(root.File("FF3\\browser-ran.txt").c_str()));

    // A complete copy is unpacked again only when forced.
    std::vector<orxtest::ZipEntry> newer(orxtest::GoodPackage());
    newer[3].bytes = "MZ new";
    PutPackage(newer);
    std::string dll;
    EXPECT_TRUE(integrator.InstallMozillaComponent(false));
    EXPECT_TRUE(orxtest::ReadWholeFile(Data("orxmzcc3\\components\\orxmzcc.dll"), &dll));
    EXPECT_EQ(orxtest::GoodPackage()[3].bytes, dll);
    EXPECT_TRUE(integrator.InstallMozillaComponent(true));
    EXPECT_TRUE(orxtest::ReadWholeFile(Data("orxmzcc3\\components\\orxmzcc.dll"), &dll));
    EXPECT_EQ("MZ new", dll);
}

// The refresh unpacks the extension afresh once for this version ("mzcc_vers" missing, older, or
// of another type), and then only a copy that is not complete.
TEST_F(CBrowsersIntegratorMozillaTest, TheRefreshUnpacksTheExtensionAfreshOncePerVersion)
{
    PutPackage(orxtest::GoodPackage());
    ASSERT_TRUE(integrator.InstallMozillaComponent(false));
    std::vector<orxtest::ZipEntry> newer(orxtest::GoodPackage());
    newer[3].bytes = "MZ new";
    PutPackage(newer);
    const std::string dllPath = Data("orxmzcc3\\components\\orxmzcc.dll");
    auto dword = [](DWORD v) { return std::string(reinterpret_cast<const char*>(&v), sizeof(v)); };
    const struct {
        const char* why;
        DWORD type;  // REG_NONE: not stored
        std::string data;
        bool afresh;
    } cases[] = {
        {"missing", REG_NONE, "", true},
        {"older", REG_DWORD, dword(60507), true},
        {"a text", REG_SZ, std::string("60508\0", 6), true},
        {"two bytes", REG_BINARY, std::string("\x5c\xec", 2), true},
        {"this version", REG_DWORD, dword(60508), false},
        {"newer", REG_DWORD, dword(60600), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(orxtest::WriteWholeFile(dllPath, orxtest::GoodPackage()[3].bytes));
        RegDeleteValueA(g_orxRegKey, "mzcc_vers");
        if (c.type != REG_NONE)
            ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(g_orxRegKey, "mzcc_vers", 0, c.type,
                                                    reinterpret_cast<const BYTE*>(c.data.data()),
                                                    static_cast<DWORD>(c.data.size())));
        integrator.RefreshIntegration();
        std::string dll;
        EXPECT_TRUE(orxtest::ReadWholeFile(dllPath, &dll));
        EXPECT_EQ(c.afresh ? "MZ new" : orxtest::GoodPackage()[3].bytes, dll);
        DWORD type = 0, value = 0, size = sizeof(value);
        EXPECT_EQ(ERROR_SUCCESS,
                  RegQueryValueExA(g_orxRegKey, "mzcc_vers", NULL, &type, reinterpret_cast<BYTE*>(&value), &size));
        EXPECT_EQ(c.afresh ? 60508u : *reinterpret_cast<const DWORD*>(c.data.data()), value);
    }
}

// Firefox 1.0 asks, then starts with the package: a quoted command line, its own folder as the
// working folder, and none of our handles.
TEST_F(CBrowsersIntegratorMozillaTest, Firefox1StartsWithThePackage)
{
    PutPackage(orxtest::GoodPackage());
    const std::string exe = CopyBrowser("Mozilla Firefox", "firefox.exe");
    BrowserInstall* entry = Add(kBrowserFirefox, exe, "1.0", 0);
    ASSERT_NE(nullptr, entry);
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), NULL, TRUE};
    HANDLE probe = CreateEventA(&inherit, TRUE, FALSE, NULL);
    ASSERT_NE(static_cast<HANDLE>(NULL), probe);
    SetEnvironmentVariableA("ORX_PROBE_HANDLE", std::to_string(reinterpret_cast<UINT_PTR>(probe)).c_str());

    EXPECT_TRUE(integrator.OfferExtensionInstall(entry, kBrowserFirefox, true, true));
    SetEnvironmentVariableA("ORX_PROBE_HANDLE", NULL);
    CloseHandle(probe);
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ("Orx has detected that Mozilla Firefox 1.0 browser is default browser on your computer. \nWould you "
              "like to integrate it with Orx?",
              boxes[0]);
    EXPECT_EQ(0u, boxes[1].find("Mozilla Firefox 1.0 browser will be opened now")) << boxes[1];
    EXPECT_EQ(1, entry->enabled);
    EXPECT_EQ(1, entry->extensionInstalled);
    EXPECT_FALSE(integrator.RegistryExtensionInstalled());
    std::string ran;
    ASSERT_TRUE(orxtest::WaitUntil([&] { return orxtest::ReadWholeFile(root.File("Mozilla Firefox\\browser-ran.txt"), &ran); },
                                   10000));
    EXPECT_EQ("\"" + exe + "\" \"" + root.Path() + "program\\orxmzcc.xpi\"\n" + root.Path() + "Mozilla Firefox\nnone\n",
              ran);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(Data("orxmzcc3").c_str()));
}

// A No to the question leaves the browser alone; a copy without extension support is only
// enabled; a program that cannot start is told.
TEST_F(CBrowsersIntegratorMozillaTest, OfferWithoutStartingTheBrowser)
{
    PutPackage(orxtest::GoodPackage());
    const std::string exe = CopyBrowser("FF1", "firefox.exe");
    BrowserInstall* entry = Add(kBrowserFirefox, exe, "1.0", 0);
    ASSERT_NE(nullptr, entry);
    {
        ScopedMessageBoxHandler no([this](HWND, const char* text, const char*, UINT) {
            boxes.push_back(text);
            return IDNO;
        });
        EXPECT_FALSE(integrator.OfferExtensionInstall(entry, kBrowserFirefox, true, true));
    }
    EXPECT_EQ(1u, boxes.size());
    EXPECT_EQ(0, entry->enabled);
    EXPECT_EQ(0, entry->extensionInstalled);

    boxes.clear();
    BrowserInstall* opera = Add(kBrowserOpera, CopyBrowser("Opera", "opera.exe"), "9.5", 0);
    ASSERT_NE(nullptr, opera);
    EXPECT_TRUE(integrator.OfferExtensionInstall(opera, kBrowserOpera, true, false));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(1, opera->enabled);
    EXPECT_EQ(0, opera->extensionInstalled);

    BrowserInstall* gone = Add(kBrowserMozilla, root.Path() + "nowhere\\mozilla.exe", "1.7", 0);
    ASSERT_NE(nullptr, gone);
    EXPECT_TRUE(integrator.OfferExtensionInstall(gone, kBrowserMozilla, false, false));
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(0u, boxes[0].find("Cannot start browser.\r\n")) << boxes[0];
    EXPECT_EQ(0, gone->extensionInstalled);
    EXPECT_FALSE(integrator.OfferExtensionInstall(entry, kBrowserIE, true, true));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(root.File("FF1\\browser-ran.txt").c_str()));
}

// A package with one entry that would leave its folder, or more or larger entries than an
// extension has, writes nothing at all and registers nothing.
TEST_F(CBrowsersIntegratorMozillaTest, HostilePackagesWriteNothing)
{
    std::vector<orxtest::ZipEntry> many(orxtest::GoodPackage());
    for (int i = 0; i < kMaxPackageEntries; ++i)
        many.push_back({"chrome/part" + std::to_string(i), "x"});
    const struct {
        const char* why;
        std::vector<orxtest::ZipEntry> entries;
    } cases[] = {
        {"parent folder", {orxtest::GoodPackage()[0], {"../evil.dll", "evil"}}},
        {"parent below a folder", {orxtest::GoodPackage()[0], {"components/../../evil.dll", "evil"}}},
        {"backslash parent", {orxtest::GoodPackage()[0], {"..\\evil.dll", "evil"}}},
        {"absolute", {orxtest::GoodPackage()[0], {"/evil.dll", "evil"}}},
        {"absolute backslash", {orxtest::GoodPackage()[0], {"\\evil.dll", "evil"}}},
        {"drive", {orxtest::GoodPackage()[0], {"C:/evil.dll", "evil"}}},
        {"stream", {orxtest::GoodPackage()[0], {"chrome.manifest:evil", "evil"}}},
        {"control character", {orxtest::GoodPackage()[0], {std::string("chrome/a\x01.jar"), "evil"}}},
        {"device", {orxtest::GoodPackage()[0], {"components/NUL.dll", "evil"}}},
        {"server name", {orxtest::GoodPackage()[0], {"//server/share/evil.dll", "evil"}}},
        {"too many entries", many},
        {"an entry too large", {orxtest::GoodPackage()[0], {"chrome/big.jar", "x", kMaxPackageEntryBytes + 1}}},
        {"entries too large together",
         {orxtest::GoodPackage()[0], {"a", "x", kMaxPackageEntryBytes}, {"b", "x", kMaxPackageEntryBytes},
          {"c", "x", kMaxPackageEntryBytes}, {"d", "x", kMaxPackageEntryBytes}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        PutPackage(c.entries);
        EXPECT_FALSE(integrator.InstallMozillaComponent(true));
        std::vector<std::string> files;
        ListFiles(root.Path(), "", files);
        EXPECT_EQ(std::vector<std::string>{"program\\orxmzcc.xpi"}, files);
        EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, "Software\\Mozilla\\Firefox\\Extensions"));
        RemoveDirectoryA(Data("orxmzcc3").c_str());
    }
    // A size that the entry's data does not hold is no copy either.
    PutPackage({orxtest::GoodPackage()[0], {"chrome/short.jar", "0123456789", 4}});
    EXPECT_FALSE(integrator.InstallMozillaComponent(true));
    std::vector<std::string> files;
    ListFiles(root.Path(), "", files);
    EXPECT_EQ((std::vector<std::string>{"data\\orxmzcc3\\chrome.manifest", "program\\orxmzcc.xpi"}), files);
}

TEST_F(CBrowsersIntegratorMozillaTest, EntryTargetsStayUnderTheFolder)
{
    const std::string folder = root.Path() + "data\\orxmzcc3\\";
    const struct {
        const char* name;
        const char* target;  // null: refused
    } cases[] = {
        {"chrome/orxmzcc.jar", "chrome\\orxmzcc.jar"}, {"chrome/", "chrome"}, {"a.b/c d", "a.b\\c d"},
        {"chrome//x", nullptr}, {"x./y", nullptr}, {"x /y", nullptr}, {"com1", nullptr}, {"LPT9.txt", nullptr},
        {"a..b", nullptr}, {"", nullptr}, {"a|b", nullptr}, {"a\x7f", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string target;
        EXPECT_EQ(c.target != nullptr, PackageEntryTarget(folder, c.name, target));
        if (c.target) {
            EXPECT_EQ(folder + c.target, target);
        }
    }
}

// A part of the unpacked copy that a running browser holds is written beside it and takes its
// place at the next restart (here as Windows 98 records it).
TEST_F(CBrowsersIntegratorMozillaTest, PartInUseIsReplacedAtRestart)
{
    PutPackage(orxtest::GoodPackage());
    ASSERT_TRUE(integrator.InstallMozillaComponent(false));
    const std::string dll = Data("orxmzcc3\\components\\orxmzcc.dll");
    HANDLE held = CreateFileA(dll.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    const bool nt = g_isNtFamily;
    g_isNtFamily = false;
    SetWindowsFolderForTests(root.File("program").c_str());
    std::vector<orxtest::ZipEntry> newer(orxtest::GoodPackage());
    newer[3].bytes = "MZ new";
    PutPackage(newer);
    bool installed = integrator.InstallMozillaComponent(true);
    CloseHandle(held);
    g_isNtFamily = nt;
    SetWindowsFolderForTests(nullptr);
    EXPECT_TRUE(installed);
    std::string data, winInit;
    EXPECT_TRUE(orxtest::ReadWholeFile(dll + "~~", &data));
    EXPECT_EQ("MZ new", data);
    EXPECT_TRUE(orxtest::ReadWholeFile(dll, &data));
    EXPECT_EQ(orxtest::GoodPackage()[3].bytes, data);
    ASSERT_TRUE(orxtest::ReadWholeFile(root.File("program\\WinInit.Ini"), &winInit));
    char shortDll[MAX_PATH] = "", shortNew[MAX_PATH] = "";
    GetShortPathNameA(dll.c_str(), shortDll, MAX_PATH);
    GetShortPathNameA((dll + "~~").c_str(), shortNew, MAX_PATH);
    EXPECT_EQ(std::string("[Rename]\r\n") + shortDll + "=" + shortNew + "\r\n", winInit);
}

// Without the package nothing is unpacked or registered; offers that need it are refused when it
// cannot be fetched.
TEST_F(CBrowsersIntegratorMozillaTest, MissingPackageThatCannotBeFetched)
{
    EXPECT_FALSE(integrator.InstallMozillaComponent(true));
    EXPECT_FALSE(integrator.InstMzExt(CopyBrowser("FF1", "firefox.exe").c_str()));
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, "Software\\Mozilla\\Firefox\\Extensions"));
}

// A located program of any kind: Internet Explorer and unknown programs are told and added
// nowhere; a browser's copy is added with the version its kind reads ("ProductVersion" for Opera,
// "FileVersion" for Firefox); the same program again adds nothing.
TEST_F(CBrowsersIntegratorMozillaTest, LocatedProgramAddsACopyOfItsKind)
{
    const std::string opera = CopyBrowser("Opera", "Opera.exe");
    const std::string firefox = CopyBrowser("FF", "firefox.exe");
    const struct {
        const char* why;
        std::string path;
        bool quiet;
        int type;
        const char* box;  // null: none
        const char* version;
    } cases[] = {
        {"Internet Explorer", "C:\\IE\\iexplore.exe", true, kBrowserUnknown, "Orx has been already integrated", nullptr},
        {"unknown program", "C:\\x\\chrome.exe", false, kBrowserUnknown, "Orx cannot find this browser", nullptr},
        {"unknown program, quiet", "C:\\x\\chrome.exe", true, kBrowserUnknown, nullptr, nullptr},
        {"Opera", opera, true, kBrowserOpera, nullptr, "1.0"},
        {"Firefox", firefox, true, kBrowserFirefox, nullptr, "1.0.8"},
        {"Firefox again", firefox, true, kBrowserUnknown, nullptr, nullptr},
    };
    std::vector<std::string> filters;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        boxes.clear();
        SetBrowserFileChooserForTests([&](HWND, const char* filter, const char*, CString& path) {
            filters.push_back(filter);
            path = c.path.c_str();
            return true;
        });
        BrowserInstall* entry = nullptr;
        CString path;
        EXPECT_EQ(c.type, integrator.AskBrowserExePath(NULL, &entry, path, kBrowserUnknown, c.quiet));
        EXPECT_EQ(c.path, std::string(path));
        EXPECT_EQ(c.box ? 1u : 0u, boxes.size());
        if (c.box && !boxes.empty()) {
            EXPECT_EQ(0u, boxes[0].find(c.box)) << boxes[0];
        }
        EXPECT_EQ(c.version != nullptr, entry != nullptr);
        if (c.version && entry) {
            EXPECT_EQ(c.version, std::string(entry->version));
        }
    }
    SetBrowserFileChooserForTests(nullptr);
    EXPECT_EQ("Executable files (*.exe)|*.exe||", filters[0]);
    EXPECT_EQ("1.0.8", std::string(integrator.FindRecord(kBrowserFirefox)->installs[0].version));
    EXPECT_EQ(1, integrator.FindRecord(kBrowserFirefox)->installs.GetSize());
}

TEST_F(CBrowsersIntegratorMozillaTest, OfferDoneFromItsSetting)
{
    EXPECT_FALSE(integrator.IsExtensionOfferDone());
    integrator.SaveIntToReg("intAOFRWE", 1);
    EXPECT_TRUE(integrator.IsExtensionOfferDone());
}

// The package missing from the program folder comes from the update host's "/data/v5/" and is
// used only with the vendor's signature.
class FetchedPackageTest : public CBrowsersIntegratorMozillaTest {
protected:
    void SetUp() override
    {
        CBrowsersIntegratorMozillaTest::SetUp();
        ASSERT_TRUE(orxtest::SigningKey::Get().Ready()) << orxtest::SigningKey::Get().Error();
        WriteSettingString("TempPath", temp.Path().c_str());
        SetDownloadUi(&ui);
        std::string error;
        ASSERT_TRUE(host.Start(&error)) << error;
        host.UseAsUpdateHost(false);
    }
    void TearDown() override
    {
        SetDownloadUi(nullptr);
        CBrowsersIntegratorMozillaTest::TearDown();
    }
    orxtest::ScratchFolder hostFolder{"mzhost"};
    orxtest::ScratchFolder temp{"mztemp"};
    orxtest::UpdateHost host{hostFolder.Path()};
    orxtest::QuietDownloadUi ui;
};

TEST_F(FetchedPackageTest, OnlyASignedPackageIsUnpacked)
{
    const std::string package = orxtest::MakeStoredZip(orxtest::GoodPackage());
    const struct {
        const char* why;
        const char* key;
        bool used;
    } cases[] = {
        {"signed by someone else", "other", false},
        {"signed by the vendor", "vendor", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        boxes.clear();
        std::string error;
        ASSERT_TRUE(host.PutSigned("data/v5/orxmzcc.xpi", package, orxtest::SigningKey::Get(c.key), &error)) << error;
        BrowserInstall* entry = Add(kBrowserFirefox, root.Path() + (c.used ? "FF3b" : "FF3a") + "\firefox.exe", "3.0", 1);
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(c.used, integrator.OfferExtensionInstall(entry, kBrowserFirefox, true, true));
        std::string data;
        EXPECT_EQ(c.used, orxtest::ReadWholeFile(root.File("program\\orxmzcc.xpi"), &data));
        EXPECT_EQ(c.used, orxtest::ReadWholeFile(Data("orxmzcc3\\components\\orxmzcc.dll"), &data));
        EXPECT_EQ(c.used, orxtest::KeyExists(HKEY_CURRENT_USER, "Software\\Mozilla\\Firefox\\Extensions"));
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(GetFixedText(c.used ? 20721 : 20720), boxes.back());
    }
}

} // namespace
