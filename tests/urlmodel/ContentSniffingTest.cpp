// tests/urlmodel/ContentSniffingTest.cpp
// Runs from a folder of its own that holds the stand-in "orxftype.dll" (tests/urlmodel/CMakeLists.txt).
#include "urlmodel/ContentSniffing.h"
#include "urlmodel/URL.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include <gtest/gtest.h>
#include <objbase.h>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

const wchar_t* g_answer = NULL;
int g_sniffCalls = 0;
HRESULT WINAPI FakeSniffer(LPBC, LPCWSTR, LPVOID, DWORD, LPCWSTR, DWORD, LPWSTR* out, DWORD)
{
    ++g_sniffCalls;
    if (!g_answer)
        return E_FAIL;
    size_t bytes = (std::wcslen(g_answer) + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    std::memcpy(*out, g_answer, bytes);
    return S_OK;
}

typedef void (*ScriptFunction)(int result, const char* mime, const char* extension, DWORD skip, const char* fitting);
typedef DWORD (*LastCountFunction)();
typedef int (*CallsFunction)();

std::string Bytes(const char* data, size_t n)
{
    return std::string(data, n);
}

class ContentSniffingTest : public testing::Test {
protected:
    void SetUp() override
    {
        orxtest::FreshSettingsKey();
        g_answer = NULL;
        g_sniffCalls = 0;
        SetMimeSnifferForTests(FakeSniffer, false);
        UseLibrary(false);
    }
    void TearDown() override
    {
        SetMimeSnifferForTests(NULL, true);
        SetFileTypeLibraryFolderForTests(NULL);
    }
    void UseLibrary(bool use)
    {
        SetFileTypeLibraryFolderForTests(use ? NULL : m_empty.Path().c_str());
        LoadFileTypeLibrary();
        HMODULE library = GetModuleHandleA("orxftype.dll");
        if (use) {
            ASSERT_NE(nullptr, library);
            m_script = reinterpret_cast<ScriptFunction>(GetProcAddress(library, "FakeFileTypeScript"));
            m_lastCount = reinterpret_cast<LastCountFunction>(GetProcAddress(library, "FakeFileTypeLastCount"));
            m_calls = reinterpret_cast<CallsFunction>(GetProcAddress(library, "FakeFileTypeCalls"));
        }
    }
    // A temporary file with the bytes, and the record pointing at it.
    void Arrive(const std::string& bytes, const wchar_t* targetName = NULL)
    {
        std::string path = m_folder.File("part.tmp");
        orxtest::WriteWholeFile(path, bytes);
        m_url.set_localFileName(path.c_str());
        if (targetName)
            m_url.set_localFileNameW(targetName);
    }
    bool Sniff()
    {
        bool html = false;
        m_url.SniffContentType(m_url.localFileName, html);
        return html;
    }

    orxtest::ScratchFolder m_folder{"sniff"};
    orxtest::ScratchFolder m_empty{"nolib"};
    URL m_url;
    ScriptFunction m_script = NULL;
    LastCountFunction m_lastCount = NULL;
    CallsFunction m_calls = NULL;
};

TEST(HtmlFileTest, LooksForPageTagsInTheFirst128Bytes)
{
    orxtest::ScratchFolder folder("html");
    const struct {
        std::string bytes;
        bool expected;
    } cases[] = {
        {"<html><body>x", true},
        {"  \r\n< body onload=x>", true},
        {"<!DOCTYPE x><HeAd>", true},
        {Bytes("\0\0\0<HTML", 8), true},
        {"plain text, <htm", false},
        {std::string(124, ' ') + "<HTML>", false},  // the tag ends past byte 128
        {std::string(123, ' ') + "<HTML>", true},
        {"", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        std::string path = folder.File(("f" + std::to_string(n++)).c_str());
        orxtest::WriteWholeFile(path, c.bytes);
        EXPECT_EQ(c.expected, IsHtmlFile(path.c_str()));
    }
    EXPECT_FALSE(IsHtmlFile(folder.File("missing").c_str()));
}

TEST_F(ContentSniffingTest, ServerPageTypeIsTakenWithoutSniffing)
{
    Arrive("PK\x03\x04 not a page");
    m_url.set_contentType("text/html; charset=utf-8");
    EXPECT_TRUE(m_url.IsHtmlContent());
    EXPECT_EQ(0, g_sniffCalls);
    EXPECT_EQ(1, m_url.typeChecked);
    EXPECT_EQ(3, m_url.contentClassBinary);
    EXPECT_EQ(1, m_url.isHtml);

    URL zip;
    zip.set_contentType("application/zip");
    EXPECT_FALSE(zip.IsHtmlContent());
    EXPECT_EQ(0, g_sniffCalls);
}

TEST_F(ContentSniffingTest, SniffAnyTypeChecksEvenAPageType)
{
    Arrive("PK\x03\x04 archive");
    m_url.set_contentType("text/html");
    m_url.cFlags = 0x100;
    m_url.sniffAnyType = 1;
    g_answer = L"application/x-zip-compressed";
    EXPECT_FALSE(m_url.IsHtmlContent());
    EXPECT_EQ(1, g_sniffCalls);
    EXPECT_STREQ("application/x-zip-compressed", m_url.checkedContentType);
    EXPECT_EQ(0, m_url.isHtml);
}

TEST_F(ContentSniffingTest, PlainTextInPlaceOfAMediaFileIsAPage)
{
    const struct {
        const wchar_t* target;
        DWORD flags;
        bool expected;
    } cases[] = {
        {L"C:\\dl\\movie.avi", 0, true},
        {L"C:\\dl\\notes.txt", 0, false},
        {L"C:\\dl\\report.xyz", 0, false},
        {L"C:\\dl\\noextension", 0, false},
        {NULL, 0, false},
        {NULL, 0x8, true},  // the temporary name ends in ".avi"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target ? "named" : "unnamed");
        m_url.localFileNameW.Assign(L"");
        m_url.extension = "";
        m_url.cFlags = c.flags;
        m_url.typeChecked = 0;
        std::string path = m_folder.File("movie.avi");
        orxtest::WriteWholeFile(path, "Sorry, this file is not available any more.");
        m_url.set_localFileName(path.c_str());
        if (c.target)
            m_url.set_localFileNameW(c.target);
        m_url.set_contentType("application/octet-stream");
        g_answer = L"text/plain";
        EXPECT_EQ(c.expected, m_url.IsHtmlContent());
        EXPECT_EQ(1, m_url.typeChecked);
    }
}

TEST_F(ContentSniffingTest, FlvHeaderIsRecognisedWhereTheSnifferSeesBytes)
{
    g_answer = L"application/octet-stream";
    Arrive(Bytes("FLV\x01\x05\0\0\0\x09\0\0\0\0", 13), L"C:\\dl\\clip.flv");
    EXPECT_FALSE(Sniff());
    EXPECT_STREQ("video/x-flv", m_url.checkedContentType);

    Arrive(Bytes("FLV\x01\x15\0\0\0\x09", 9));  // a reserved flag bit set
    EXPECT_FALSE(Sniff());
    EXPECT_STREQ("application/octet-stream", m_url.checkedContentType);
    Arrive(Bytes("FLV\x03\x05\0\0", 8));        // an unknown version
    Sniff();
    EXPECT_STREQ("application/octet-stream", m_url.checkedContentType);
    Arrive(Bytes("FLV\x01\x05\0", 6));          // too short
    Sniff();
    EXPECT_STREQ("application/octet-stream", m_url.checkedContentType);
}

TEST_F(ContentSniffingTest, WithoutAnySnifferTheHtmlTestDecides)
{
    SetMimeSnifferForTests(NULL, false);
    Arrive("<html><head><title>Login</title>");
    EXPECT_TRUE(Sniff());
    EXPECT_EQ(1, m_url.typeChecked);
    EXPECT_TRUE(m_url.checkedContentType.IsEmpty());
    Arrive("\x89PNG\r\n");
    EXPECT_FALSE(Sniff());
}

TEST_F(ContentSniffingTest, PlatformSnifferOfThisSystem)
{
    SetMimeSnifferForTests(NULL, true);
    ASSERT_NE(nullptr, GetMimeSniffer());
    Arrive("<html><body>Please log in</body></html>");
    EXPECT_TRUE(Sniff());
    EXPECT_STREQ("text/html", m_url.checkedContentType);
}

TEST_F(ContentSniffingTest, LibraryLoadsFromTheProgramFolderWhateverTheRegistrySays)
{
    orxtest::SetStringValue("Software\\OrvexData", "ExePath", (m_empty.Path() + "OrxApp.exe").c_str());
    UseLibrary(true);
    ASSERT_NE(nullptr, GetOrxFileType());
    ASSERT_NE(nullptr, GetOrxExtensionForMimeType());
    char exe[MAX_PATH], library[MAX_PATH];
    GetModuleFileNameA(NULL, exe, MAX_PATH);
    GetModuleFileNameA(GetModuleHandleA("orxftype.dll"), library, MAX_PATH);
    std::string folder(exe, std::strrchr(exe, '\\') + 1);
    EXPECT_EQ(0, lstrcmpiA((folder + "orxftype.dll").c_str(), library));
    UseLibrary(false);
    EXPECT_EQ(nullptr, GetOrxFileType());
}

TEST_F(ContentSniffingTest, LibraryAnswersBecomeCheckedTypes)
{
    UseLibrary(true);
    g_answer = L"application/octet-stream";
    const struct {
        int result;
        const char* mime;
        const char* extension;
        const char* fitting;
        const wchar_t* target;
        const char* checked;
        bool html;
    } cases[] = {
        {1, "video/mp4", "mp4", "", L"C:\\dl\\a.mp4", "orxcheckedtype/mp4", false},
        {1, "video/mp4", "mp4", "m4v", L"C:\\dl\\a.m4v", "orxcheckedtype/m4v", false},
        {1, "video/mp4", "mp4", "", L"C:\\dl\\a.m4v", "orxcheckedtype/mp4", false},
        {1, "text/plain", "TXT", "", L"C:\\dl\\a.avi", "text/plain", true},
        {2, "text/html", "html", "", L"C:\\dl\\a.zip", "text/html", true},
        {1, "video/webm", "", "", L"C:\\dl\\a.bin", "video/webm", false},
        {1, "text/plain", "", "", L"C:\\dl\\a.bin", "application/octet-stream", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mime) + " " + c.extension);
        m_script(c.result, c.mime, c.extension, 0, c.fitting);
        Arrive(std::string(100, 'x'), c.target);
        EXPECT_EQ(c.html, Sniff());
        EXPECT_STREQ(c.checked, m_url.checkedContentType);
        EXPECT_EQ(1, m_script ? m_calls() : 0);
    }

    // Unknown to the library: the HTML test decides.
    m_script(0, "", "", 0, "");
    Arrive("<body>gone</body>", L"C:\\dl\\a.zip");
    EXPECT_TRUE(Sniff());
}

TEST_F(ContentSniffingTest, LibraryIsAskedOnlyAfterAGenericSnifferAnswer)
{
    UseLibrary(true);
    m_script(1, "application/zip", "zip", 0, "");
    g_answer = L"image/png";
    Arrive("\x89PNG\r\n\x1a\n", L"C:\\dl\\a.png");
    EXPECT_FALSE(Sniff());
    EXPECT_EQ(0, m_calls());
    EXPECT_STREQ("image/png", m_url.checkedContentType);

    g_answer = L"text/plain";
    Arrive("PK\x03\x04", L"C:\\dl\\a.zip");
    EXPECT_FALSE(Sniff());
    EXPECT_EQ(1, m_calls());
    EXPECT_STREQ("orxcheckedtype/zip", m_url.checkedContentType);
}

TEST_F(ContentSniffingTest, MoreDataNeededLeavesTheTypeOpenUntilTheFileIsWhole)
{
    UseLibrary(true);
    g_answer = L"application/octet-stream";
    m_url.FRFileSize = 10000;
    m_script(3, "video/mp4", "mp4", 0, "");
    Arrive(std::string(300, 'v'), L"C:\\dl\\a.mp4");
    EXPECT_FALSE(Sniff());
    EXPECT_EQ(300u, m_lastCount());
    EXPECT_TRUE(m_url.checkedContentType.IsEmpty());
    EXPECT_EQ(0, m_url.typeChecked);

    // The whole file is there: the answer counts.
    m_url.FRFileSize = 300;
    m_script(3, "video/mp4", "mp4", 0, "");
    EXPECT_FALSE(Sniff());
    EXPECT_STREQ("orxcheckedtype/mp4", m_url.checkedContentType);
    EXPECT_EQ(1, m_url.typeChecked);

    // At most 5000 bytes are passed, and 5000 bytes are enough.
    m_url.typeChecked = 0;
    m_url.FRFileSize = 100000;
    m_script(3, "video/mp4", "mp4", 0, "");
    Arrive(std::string(8000, 'v'), L"C:\\dl\\a.mp4");
    Sniff();
    EXPECT_EQ(5000u, m_lastCount());
    EXPECT_EQ(1, m_url.typeChecked);
}

TEST_F(ContentSniffingTest, BytesToSkipAreKeptInTheRecord)
{
    UseLibrary(true);
    g_answer = L"application/octet-stream";
    ASSERT_TRUE(m_url.OpenQvRegSubKey(57));
    m_script(2, "audio/mpeg", "mp3", 77, "");
    Arrive(std::string(400, 'a'), L"C:\\dl\\a.mp3");
    Sniff();
    EXPECT_EQ(0u, m_url.exLenToSkip);  // only for links that asked for it
    m_url.cFlags = 0x100;
    Sniff();
    EXPECT_EQ(77u, m_url.exLenToSkip);
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData\\57", "exLenToSkip", &type, &data));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    EXPECT_EQ(Bytes("\x4d\0\0\0", 4), data);
}

TEST_F(ContentSniffingTest, HtmlExtensionReplacesTheTargetsOwn)
{
    m_url.set_localFileNameW(L"C:\\dl\\page.php");
    EXPECT_EQ(0, m_url.SetHtmlExtension());
    EXPECT_STREQ(L"C:\\dl\\page.html", m_url.localFileNameW.GetText());
    EXPECT_STREQ(".html", m_url.extension);
    m_url.set_localFileNameW(L"D:\\x y\\noext");
    m_url.SetHtmlExtension();
    EXPECT_STREQ(L"D:\\x y\\noext.html", m_url.localFileNameW.GetText());
}

} // namespace
