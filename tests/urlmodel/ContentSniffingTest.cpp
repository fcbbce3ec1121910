// tests/urlmodel/ContentSniffingTest.cpp
// Without the outside file-type library (none beside this program) and with a scripted platform
// sniffer (tests/urlmodel/FakeMimeSniffer.h).
#include "urlmodel/ContentSniffing.h"
#include "engine/CContentTypeChecker.h"
#include "urlmodel/URL.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/urlmodel/FakeMimeSniffer.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include "tests/urlmodel/SniffTestSupport.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {

using orxtest::Bytes;

class ContentSniffingTest : public orxtest::SniffFixture {
protected:
    ContentSniffingTest() : SniffFixture("sniff") {}
    void SetUp() override
    {
        orxtest::FreshSettingsKey();
        orxtest::ScriptMimeSniffer(NULL);
        orxtest::RemoveMimeSniffer(false);
    }
    void TearDown() override { orxtest::RemoveMimeSniffer(false); }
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
        EXPECT_EQ(c.expected, CContentTypeChecker::IsHtmlFile(path.c_str()));
    }
    EXPECT_FALSE(CContentTypeChecker::IsHtmlFile(folder.File("missing").c_str()));
}

TEST_F(ContentSniffingTest, ServerPageTypeIsTakenWithoutSniffing)
{
    Arrive("PK\x03\x04 not a page");
    m_url.set_contentType("text/html; charset=utf-8");
    EXPECT_TRUE(m_url.IsHtmlContent());
    EXPECT_EQ(0, orxtest::MimeSnifferCalls());
    EXPECT_EQ(1, m_url.typeChecked);
    EXPECT_EQ(3, m_url.contentClassBinary);
    EXPECT_EQ(1, m_url.isHtml);

    URL zip;
    zip.set_contentType("application/zip");
    EXPECT_FALSE(zip.IsHtmlContent());
    EXPECT_EQ(0, orxtest::MimeSnifferCalls());
}

TEST_F(ContentSniffingTest, SniffAnyTypeChecksEvenAPageType)
{
    Arrive("PK\x03\x04 archive");
    m_url.set_contentType("text/html");
    m_url.cFlags = 0x100;
    m_url.sniffAnyType = 1;
    orxtest::ScriptMimeSniffer(L"application/x-zip-compressed");
    EXPECT_FALSE(m_url.IsHtmlContent());
    EXPECT_EQ(1, orxtest::MimeSnifferCalls());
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
        {L"C:\\dl\\part.ip", 0, false},   // whole entries of the list: "IP" is not "ZIP"
        {L"C:\\dl\\song.p3", 0, false},
        {L"C:\\dl\\disk.r01", 0, true},   // the list's "R0*"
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
        orxtest::ScriptMimeSniffer(L"text/plain");
        EXPECT_EQ(c.expected, m_url.IsHtmlContent());
        EXPECT_EQ(1, m_url.typeChecked);
    }
}

// A file of a few bytes that the sniffer calls text is still the file it was named: the few bytes
// cannot show a page in place of it.
TEST_F(ContentSniffingTest, AFewBytesCalledTextAreNoPage)
{
    const struct {
        std::string bytes;
        bool page;
    } cases[] = {{"a", false}, {std::string("\0\xff", 2), false}, {"fifteen bytes.", false},
                 {"sixteen bytes ok", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        m_url.typeChecked = 0;
        std::string path = m_folder.File("small.bin");
        orxtest::WriteWholeFile(path, c.bytes);
        m_url.set_localFileName(path.c_str());
        m_url.set_localFileNameW(L"C:\\dl\\small.bin");
        m_url.set_contentType("application/octet-stream");
        orxtest::ScriptMimeSniffer(L"text/plain");
        EXPECT_EQ(c.page, m_url.IsHtmlContent());
    }
}

TEST_F(ContentSniffingTest, FlvHeaderIsRecognisedWhereTheSnifferSeesBytes)
{
    orxtest::ScriptMimeSniffer(L"application/octet-stream");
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
    orxtest::RemoveMimeSniffer(true);
    Arrive("<html><head><title>Login</title>");
    EXPECT_TRUE(Sniff());
    EXPECT_EQ(1, m_url.typeChecked);
    EXPECT_TRUE(m_url.checkedContentType.IsEmpty());
    Arrive("\x89PNG\r\n");
    EXPECT_FALSE(Sniff());
}

TEST_F(ContentSniffingTest, NoLibraryBesideTheProgramMeansNone)
{
    // Whatever the settings say: only the program's own folder counts.
    orxtest::SetStringValue("Software\\OrvexData", "ExePath", (m_folder.Path() + "OrxApp.exe").c_str());
    orxtest::WriteWholeFile(m_folder.File("orxftype.dll"), "not a library");
    LoadFileTypeLibrary();
    EXPECT_EQ(nullptr, GetOrxFileType());
    EXPECT_EQ(nullptr, GetOrxExtensionForMimeType());
    EXPECT_EQ(nullptr, GetModuleHandleA("orxftype.dll"));
}

// The name is split by hand: a name longer than the run-time's split buffers kept its folder.
TEST_F(ContentSniffingTest, HtmlExtensionReplacesTheTargetsOwn)
{
    const std::wstring longName(300, L'n');
    const std::wstring longFolder = L"C:\\dl\\" + std::wstring(250, L'f') + L"\\";
    const struct {
        std::wstring before;
        std::wstring after;
    } cases[] = {
        {L"C:\\dl\\page.php", L"C:\\dl\\page.html"},
        {L"D:\\x y\\noext", L"D:\\x y\\noext.html"},
        {L"C:\\dl.d\\noext", L"C:\\dl.d\\noext.html"},
        {L"C:\\dl\\a.tar.gz", L"C:\\dl\\a.tar.html"},
        {L"C:\\dl\\.htaccess", L"C:\\dl\\.htaccess.html"},
        {L"C:/dl/page.asp", L"C:/dl/page.html"},
        {L"C:\\dl\\" + longName + L".php", L"C:\\dl\\" + longName + L".html"},
        {longFolder + L"page.php", longFolder + L"page.html"},
        {L"C:\\dl\\", L"C:\\dl\\"},  // no name: nothing to change
        {L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before.begin(), c.before.end()).substr(0, 40));
        m_url.set_localFileNameW(c.before.c_str());
        EXPECT_EQ(0, m_url.SetHtmlExtension());
        EXPECT_EQ(c.after, std::wstring(m_url.localFileNameW.GetText()));
    }
    m_url.set_localFileNameW(L"C:\\dl\\page.php");
    m_url.SetHtmlExtension();
    EXPECT_STREQ(".html", m_url.extension);
}

} // namespace
