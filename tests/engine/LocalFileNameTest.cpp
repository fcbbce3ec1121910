// tests/engine/LocalFileNameTest.cpp
#include "engine/LocalFileName.h"
#include <gtest/gtest.h>
#include <string>
#include "engine/DownloadUi.h"
#include "engine/SessionManager.h"
#include "foundation/SettingsKey.h"
#include "tests/engine/EngineTestSupport.h"
#include "urlmodel/UrlScheme.h"

using orxtest::Narrow;

namespace {

class LocalNameTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        WriteSettingString("LocalPath", "C:\\Downloads\\");
    }
    void TearDown() override { RegDeleteValueA(g_orxRegKey, "LocalPath"); }

    std::string DefaultName(SessionManager& download, int expectedResult = 0)
    {
        WideString path;
        EXPECT_EQ(expectedResult, download.GetDefaultlocalName(NULL, path, 1));
        return Narrow(path.GetText());
    }
};

struct NameCase {
    DWORD scheme;
    const char* server;
    const char* path;
    const char* file;
    const char* contentType;  // reply content type, or null
    const char* disposition;  // server-sent name, or null
    const char* expected;     // file name in C:\Downloads\ (UTF-8)
};

const NameCase kNameCases[] = {
    {kUrlSchemeHttp, "h.example", "/dir/", "file.zip", NULL, NULL, "file.zip"},
    {kUrlSchemeHttp, "h.example", "/", "download.php?id=12345", NULL, NULL, "download.php"},
    {kUrlSchemeHttp, "h.example", "/", "setup.exe?123", NULL, NULL, "setup.exe"},
    {kUrlSchemeHttp, "h.example", "/", "get.php?file=abc.zip", NULL, NULL, "abc.zip"},
    {kUrlSchemeHttp, "h.example", "/", "get.php?file=abc.zip", "application/zip", NULL, "abc.zip"},
    {kUrlSchemeHttp, "h.example", "/", "movie.avi?file=abc.txt", NULL, NULL, "movie.avi"},
    {kUrlSchemeHttp, "h.example", "/docs/", "", NULL, NULL, "docs.html"},
    {kUrlSchemeHttp, "www.example.com", NULL, "", NULL, NULL, "www_example_default.html"},
    {kUrlSchemeHttp, "h.example", "/", "a%20b.txt", NULL, NULL, "a b.txt"},
    {kUrlSchemeHttp, "h.example", "/", "a:b", NULL, NULL, "a-b"},
    {kUrlSchemeHttp, "h.example", "/", "a|b", NULL, NULL, "a-b"},
    {kUrlSchemeHttp, "h.example", "/", "%D0%B0.txt", NULL, NULL, "\xD0\xB0.txt"},
    {kUrlSchemeRtmp, "h.example", "app", "clip", NULL, NULL, "clip.flv"},
    {kUrlSchemeRtmp, "h.example", "app", "clip.FLV", NULL, NULL, "clip.FLV"},
    // Names from the address that would leave the folder, open a device or be changed by Windows.
    {kUrlSchemeHttp, "h.example", "/", "..%5C..%5Cboot.ini", NULL, NULL, "..-..-boot.ini"},
    {kUrlSchemeHttp, "h.example", "/", "CON.txt", NULL, NULL, "_CON.txt"},
    {kUrlSchemeHttp, "h.example", "/", "lpt1", NULL, NULL, "_lpt1"},
    {kUrlSchemeHttp, "h.example", "/", "name.txt.%20.", NULL, NULL, "name.txt"},
    {kUrlSchemeHttp, "h.example", "/", "a%01b.txt", NULL, NULL, "a_b.txt"},
    // Server-sent names pass the same sanitiser.
    {kUrlSchemeHttp, "h.example", "/", "x", NULL, "report|2024.pdf", "report-2024.pdf"},
    {kUrlSchemeHttp, "h.example", "/", "x", NULL, "..\\..\\evil.exe", "..-..-evil.exe"},
    {kUrlSchemeHttp, "h.example", "/", "x", NULL, "nul.zip", "_nul.zip"},
    {kUrlSchemeHttp, "h.example", "/", "x", NULL, "..", "default.html"},
    {kUrlSchemeHttp, "h.example", "/", "x", NULL, "tab\there.txt", "tab_here.txt"},
    {kUrlSchemeHttp, "h.example", "/", "x", NULL, "a*b?.doc", "a-b-.doc"},
};

TEST_F(LocalNameTest, DefaultNameTable)
{
    for (const NameCase& c : kNameCases) {
        SCOPED_TRACE(std::string(c.file) + " / " + (c.disposition ? c.disposition : ""));
        SessionManager download;
        ASSERT_EQ(0, download.SetURL(c.scheme, c.server, c.path, c.file, -1));
        if (c.contentType)
            download.url.set_contentType(c.contentType);
        if (c.disposition)
            download.url.dispositionName = c.disposition;
        EXPECT_EQ(std::string("C:\\Downloads\\") + c.expected, DefaultName(download));
    }
}

TEST_F(LocalNameTest, ServerNameInUtf8)
{
    SessionManager d;
    d.SetURL(kUrlSchemeHttp, "h.example", "/", "get", -1);
    d.url.dispositionName = "\xD0\xB0 b%41.txt";
    d.url.dispositionNameUtf8 = 1;
    EXPECT_EQ("C:\\Downloads\\\xD0\xB0 bA.txt", DefaultName(d));
    // Bytes that are no UTF-8 stay in the code page they came in.
    d.url.dispositionName = "\xFF\xFE.txt";
    EXPECT_EQ(std::string::npos, DefaultName(d).find('?'));
}

TEST_F(LocalNameTest, DisplayNameTable)
{
    SessionManager d;
    d.SetURL(kUrlSchemeHttp, "h.example", "/", "", -1);
    WideString out;
    d.GetDisplayFileName(out);
    EXPECT_STREQ(L"h.example", out.GetText());
    d.url.set_fileName("a.zip");
    d.GetDisplayFileName(out);
    EXPECT_STREQ(L"a.zip", out.GetText());
    d.url.set_localFileNameW(L"C:\\x\\chosen.zip");
    d.GetDisplayFileName(out);
    EXPECT_STREQ(L"chosen.zip", out.GetText());
}

TEST_F(LocalNameTest, CachedExtensionReplacesOrIsAppended)
{
    const struct {
        const char* file;
        const char* cached;
        const char* expected;
    } cases[] = {
        {"page.php", "html", "page.html"},
        {"page.php", ".htm", "page.htm"},
        {"page.HTML", "html", "page.HTML"},
        {"readme", "txt", "readme.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        SessionManager download;
        download.SetURL(kUrlSchemeHttp, "h.example", "/", c.file, -1);
        download.url.cachedExtension = c.cached;
        EXPECT_EQ(std::string("C:\\Downloads\\") + c.expected, DefaultName(download));
    }
}

class ZipCategory : public CategoryFolders {
public:
    bool FindByExtension(const char* extension, WideString& folder, int& categoryId) override
    {
        if (_stricmp(extension, "zip") != 0)
            return false;
        folder = L"D:\\Archives";
        categoryId = 7;
        return true;
    }
};

TEST_F(LocalNameTest, CategoryFolderOfTheExtension)
{
    ZipCategory tree;
    SessionManager download;
    download.SetURL(kUrlSchemeHttp, "h.example", "/", "pack.zip", -1);
    WideString path;
    ASSERT_EQ(0, download.GetDefaultlocalName(&tree, path, 1));
    EXPECT_EQ("D:\\Archives\\pack.zip", Narrow(path.GetText()));
    EXPECT_EQ(7u, download.url.categoryID);

    SessionManager other;
    other.SetURL(kUrlSchemeHttp, "h.example", "/", "notes.txt", -1);
    ASSERT_EQ(0, other.GetDefaultlocalName(&tree, path, 1));
    EXPECT_EQ("C:\\Downloads\\notes.txt", Narrow(path.GetText()));
    EXPECT_EQ(0u, other.url.categoryID);
}

TEST_F(LocalNameTest, LongFoldersCutTheNameOrRefuseIt)
{
    // The whole path stays within 259 characters; the name keeps its last characters.
    const struct {
        int folderLength;
        bool finalBackslash;
        int result;
        const char* name;
    } cases[] = {
        {250, true, 0, "12345.zip"},   // 249 characters and "\": 9 left
        {250, false, 0, "2345.zip"},   // the separator takes one of them
        {258, false, 30078, ""},       // not even one: an error, never an empty name
        {259, false, 30078, ""},
        {258, true, 0, "p"},        // one character is still a name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folderLength);
        std::string folder = "C:\\" + std::string(c.folderLength - 3 - (c.finalBackslash ? 1 : 0), 'f');
        if (c.finalBackslash)
            folder += "\\";
        ASSERT_EQ((size_t)c.folderLength, folder.size());
        WriteSettingString("LocalPath", folder.c_str());
        SessionManager download;
        download.SetURL(kUrlSchemeHttp, "h.example", "/", "abcdefghij12345.zip", -1);
        WideString path;
        int rc = download.GetDefaultlocalName(NULL, path, 1);
        EXPECT_EQ(c.result, rc);
        if (rc == 0) {
            std::string full = Narrow(path.GetText());
            EXPECT_LE(full.size(), 259u);
            EXPECT_EQ(c.name, full.substr(full.rfind('\\') + 1));
        } else {
            EXPECT_TRUE(path.IsEmpty());
        }
    }
}

TEST_F(LocalNameTest, ExtensionFollowsTheContentType)
{
    const struct {
        const char* addressFile;
        const char* path;
        const char* contentType;
        int result;
        const char* expected;
    } cases[] = {
        {"page.zip", "C:\\Downloads\\page.zip", "text/html", 0, "C:\\Downloads\\page.htm"},
        {"page.zip", "C:\\Downloads\\page.zip", "application/zip", 1, "C:\\Downloads\\page.zip"},
        {"page.zip", "C:\\Downloads\\page.zip", NULL, 1, "C:\\Downloads\\page.zip"},
        // An inner disc-image extension keeps the name, also on a numbered copy of it.
        {"disk.img.zip", "C:\\Downloads\\disk.img.zip", "text/html", 1, "C:\\Downloads\\disk.img.zip"},
        {"disk.img.zip", "C:\\Downloads\\disk.img_2.zip", "text/html", 1, "C:\\Downloads\\disk.img_2.zip"},
        {"file.exe", "C:\\Downloads\\file_2.exe", "text/html", 0, "C:\\Downloads\\file_2.htm"},
        // A query in the address: the inner extension tells nothing.
        {"disk.img.zip?x=1", "C:\\Downloads\\disk.img.zip", "text/html", 0, "C:\\Downloads\\disk.img.htm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        SessionManager download;
        download.SetURL(kUrlSchemeHttp, "h.example", "/", c.addressFile, -1);
        WideString path(c.path);
        EXPECT_EQ(c.result, download.FixExtensionByContentType(NULL, c.contentType, path));
        EXPECT_EQ(c.expected, Narrow(path.GetText()));
    }
}

TEST(LocalFileNameTest, SanitiserTable)
{
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"plain.txt", L"plain.txt"},   {L"a/b\\c.txt", L"a-b-c.txt"}, {L"x<y>z\"q", L"x-y-z-q"},
        {L"end. . .", L"end"},          {L"  lead.txt", L"lead.txt"},  {L"CON", L"_CON"},
        {L"com9.log", L"_com9.log"},    {L"Aux .txt", L"_Aux .txt"},   {L"COM\x00B9.txt", L"_COM\x00B9.txt"},
        {L"console.txt", L"console.txt"}, {L"..", L""},                {L".", L""},
        {L"bell\x07.txt", L"bell_.txt"}, {L"star*.bin", L"star-.bin"},
        // Direction controls from a server's name never reach the disk or the completion dialog.
        {L"x\x202E" L"fdp.exe", L"xfdp.exe"}, {L"\x2066" L"a\x2069.txt", L"a.txt"}, {L"\x200F" L"b.zip", L"b.zip"},
        {L"c\x202A\x202B\x202C\x202D.doc\x200E", L"c.doc"},
    };
    for (const auto& c : cases) {
        WideString name(c.in);
        SanitizeLocalFileName(name);
        EXPECT_STREQ(c.out, name.GetText()) << Narrow(c.in);
    }
}

TEST(LocalFileNameTest, DecodeUtf8Table)
{
    const struct {
        const char* bytes;
        int result;
        int used;
        const wchar_t* text;
    } cases[] = {
        {"abc", 0, 3, L"abc"},
        {"\xD0\xB0", 0, 2, L"\x0430"},
        {"\xE2\x82\xAC", 0, 3, L"\x20AC"},
        {"\xF0\x9F\x98\x80", 0, 4, L"\xD83D\xDE00"},
        {"a\xC0\x80", -1, 1, L"a"},           // overlong
        {"\xED\xA0\x80", -1, 0, L""},         // an encoded surrogate
        {"\xF4\x90\x80\x80", -1, 0, L""},     // above U+10FFFF
        {"\xE2\x82", -2, 0, L""},             // truncated
        {"\x80", -1, 0, L""},                 // continuation without lead
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        wchar_t out[8] = {};
        int count = (int)strlen(c.bytes), capacity = 7;
        EXPECT_EQ(c.result, DecodeUtf8((const BYTE*)c.bytes, count, out, capacity));
        EXPECT_EQ(c.used, count);
        EXPECT_STREQ(c.text, out);
    }
    // A full output ends the conversion without an error.
    wchar_t two[2] = {};
    int count = 3, capacity = 2;
    EXPECT_EQ(0, DecodeUtf8((const BYTE*)"xyz", count, two, capacity));
    EXPECT_EQ(2, count);
    EXPECT_EQ(2, capacity);
}

TEST(LocalFileNameTest, UnescapeOnlyTextsWithPercent)
{
    char text[] = "a%41b";
    CString out("untouched");
    UrlUnescapeToString(text, out);
    EXPECT_STREQ("aAb", out);
    char plain[] = "plain";
    CString kept("untouched");
    UrlUnescapeToString(plain, kept);
    EXPECT_STREQ("untouched", kept);
}

} // namespace
