// tests/integration/CUrlExporterTest.cpp
// Link list files byte for byte: records and text, written and read back, hostile ones refused.
#include "integration/CUrlExporter.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// An array whose downloads go with it.
struct Links {
    CSessionsArray array;
    ~Links()
    {
        for (int i = 0; i < array.GetSize(); ++i)
            delete array.GetDownload(i);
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
};

class CUrlExporterTest : public testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_folder.File(name.c_str());
        orxtest::WriteWholeFile(path, bytes);
        return path;
    }
    orxtest::ScratchFolder m_folder{"lists"};
};

// The address keeps the login's user name and never its password; cookies and request data
// only when asked.
TEST_F(CUrlExporterTest, RecordsAreWrittenByteForByte)
{
    Links links;
    ASSERT_EQ(0, links.array.AddUrl("http://alice:s3cret@files.test/a.zip", "http://files.test/", "sid=42", "k=v",
                                    NULL, NULL, 0, NULL, NULL, NULL, NULL));
    ASSERT_EQ(1, links.array.AddUrl("ftp://mirror.test/pub/b.iso", NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL,
                                    NULL, NULL));
    const struct {
        bool secrets;
        std::string file;
    } cases[] = {
        {false, "<\r\nhttp://alice@files.test/a.zip\r\nreferer: http://files.test/\r\n>\r\n"
                "<\r\nftp://mirror.test/pub/b.iso\r\n>\r\n"},
        {true, "<\r\nhttp://alice@files.test/a.zip\r\nreferer: http://files.test/\r\ncookie: sid=42\r\npd: k=v\r\n>\r\n"
               "<\r\nftp://mirror.test/pub/b.iso\r\n>\r\n"},
    };
    const std::string path = m_folder.File("list.ef2");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secrets);
        CUrlExporter out(Wide(path).c_str(), true);
        ASSERT_TRUE(out.IsOpen());
        EXPECT_TRUE(out.WriteInELFFile(*links.array.GetDownload(0), c.secrets));
        EXPECT_TRUE(out.WriteInELFFile(*links.array.GetDownload(1), c.secrets));
        ASSERT_TRUE(out.Commit());
        std::string data;
        ASSERT_TRUE(orxtest::ReadWholeFile(path, &data));
        EXPECT_EQ(c.file, data);
    }
}

// A record whose texts would come back otherwise is left out; the others are written.
TEST_F(CUrlExporterTest, NoRecordIsWrittenThatReadsBackWrong)
{
    Links links;
    ASSERT_EQ(0, links.array.AddUrl("http://files.test/a.zip", NULL, "a=1\r\nSet: x", NULL, NULL, NULL, 0, NULL, NULL,
                                    NULL, NULL));
    ASSERT_EQ(1, links.array.AddUrl("http://files.test/b.zip", NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL,
                                    NULL));
    SessionManager& body = *links.array.GetDownload(1);
    body.url.SetPostData("line1\r\n>\r\nline2", 15);
    body.url.hasPostData = 1;
    ASSERT_EQ(2, links.array.AddUrl("http://files.test/c.zip", NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL,
                                    NULL));
    SessionManager& zero = *links.array.GetDownload(2);
    zero.url.SetPostData("a\0b", 3);
    zero.url.hasPostData = 1;
    ASSERT_EQ(3, links.array.AddUrl("http://files.test/d.zip", NULL, "ok=1", NULL, NULL, NULL, 0, NULL, NULL, NULL,
                                    NULL));
    const std::string path = m_folder.File("list.ef2");
    CUrlExporter out(Wide(path).c_str(), true);
    const bool written[] = {false, false, false, true};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(written[i], out.WriteInELFFile(*links.array.GetDownload(i), true)) << i;
    // Without the secrets the same downloads carry nothing that could break a record.
    EXPECT_TRUE(out.WriteInELFFile(*links.array.GetDownload(0), false));
    ASSERT_TRUE(out.Commit());
    std::string data;
    ASSERT_TRUE(orxtest::ReadWholeFile(path, &data));
    EXPECT_EQ("<\r\nhttp://files.test/d.zip\r\ncookie: ok=1\r\n>\r\n<\r\nhttp://files.test/a.zip\r\n>\r\n", data);
}

// The old list stays until the new one is complete.
TEST_F(CUrlExporterTest, AWrittenListReplacesTheOldOneOnlyWhenComplete)
{
    const std::string path = Write("list.txt", "old\r\n");
    {
        CUrlExporter out(Wide(path).c_str(), true);
        EXPECT_TRUE(out.WriteLine("http://files.test/a.zip"));
        std::string data;
        ASSERT_TRUE(orxtest::ReadWholeFile(path, &data));
        EXPECT_EQ("old\r\n", data);
    }  // not committed
    std::string data;
    ASSERT_TRUE(orxtest::ReadWholeFile(path, &data));
    EXPECT_EQ("old\r\n", data);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((path + ".new").c_str()));
    CUrlExporter out(Wide(path).c_str(), true);
    EXPECT_TRUE(out.WriteLine("http://files.test/a.zip"));
    ASSERT_TRUE(out.Commit());
    ASSERT_TRUE(orxtest::ReadWholeFile(path, &data));
    EXPECT_EQ("http://files.test/a.zip\r\n", data);
}

TEST_F(CUrlExporterTest, RecordFilesAreReadUpToWhatIsNoRecord)
{
    const std::string a = "<\r\nhttp://files.test/a.zip\r\nreferer: http://files.test/\r\ncookie: s=1\r\npd: k=v\r\n>\r\n";
    const std::string b = "<\r\nftp://mirror.test/b.iso\r\n>\r\n";
    const struct {
        const char* why;
        std::string file;
        bool ok;
        std::vector<std::string> addresses;
    } cases[] = {
        {"two records", a + b, true, {"http://files.test/a.zip", "ftp://mirror.test/b.iso"}},
        {"text after the last record", a + "trailing words\r\n" + b, true, {"http://files.test/a.zip"}},
        {"an empty file", "", true, {}},
        {"no record at all", "http://files.test/a.zip\r\n", false, {}},
        {"an address that cannot be parsed", "<\r\nhttp://\r\n>\r\n" + b, true, {"ftp://mirror.test/b.iso"}},
        {"a record without its line end", "<" + b.substr(3), false, {}},
        {"an empty record", "<\r\n>\r\n" + b, false, {}},
        {"the file ends inside a record", b + "<\r\nhttp://files.test/cut", true, {"ftp://mirror.test/b.iso"}},
        {"a record longer than the bound", "<\r\nhttp://files.test/x\r\npd: " + std::string(1024 * 1024, 'x') + "\r\n>\r\n",
         false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string path = Write("in.ef2", c.file);
        CUrlExporter in(Wide(path).c_str(), false);
        Links links;
        EXPECT_EQ(c.ok, in.ReadFromOXLFile(links.array));
        EXPECT_EQ(c.addresses, links.Addresses());
    }
    const std::string path = Write("in.oxl", a);
    CUrlExporter in(Wide(path).c_str(), false);
    Links links;
    ASSERT_TRUE(in.ReadFromOXLFile(links.array));
    ASSERT_EQ(1, links.array.GetSize());
    const URL& url = links.array.GetDownload(0)->url;
    EXPECT_STREQ("http://files.test/", url.referer);
    EXPECT_STREQ("s=1", url.cookie);
    EXPECT_EQ(std::string("k=v"), std::string(reinterpret_cast<const char*>(url.postData), url.postDataLength));
}

TEST_F(CUrlExporterTest, TextFilesGiveEveryAddressInThem)
{
    // 1023 bytes fill the buffer at a time: this address runs across the first refill.
    const std::string across = std::string(1000, ' ') + "http://files.test/" + std::string(40, 'x') + ".zip\r\n";
    const struct {
        const char* why;
        std::string file;
        std::vector<std::string> addresses;
    } cases[] = {
        {"one a line", "http://files.test/a.zip\r\nftp://m.test/b.iso\nmms://s.test/c.asf\r\n",
         {"http://files.test/a.zip", "ftp://m.test/b.iso", "mms://s.test/c.asf"}},
        {"in an attribute's quotes", "<a href=\"https://files.test/a.zip\">x</a> <b src='http://files.test/b.gif'>",
         {"https://files.test/a.zip", "http://files.test/b.gif"}},
        {"after a long line without one", std::string(300, 'w') + "http://files.test/a.zip",
         {"http://files.test/a.zip"}},
        {"across a refill of the buffer", across, {"http://files.test/" + std::string(40, 'x') + ".zip"}},
        {"ended by a zero byte", std::string("http://files.test/a.zip\0tail", 28), {"http://files.test/a.zip"}},
        {"a tab ends it", "http://files.test/a.zip\tmore", {"http://files.test/a.zip"}},
        {"rtmp is not a list scheme", "rtmp://media.test/live/s\r\n", {}},
        {"an address longer than 2000 characters ends reading",
         "http://files.test/a.zip\r\nhttp://files.test/" + std::string(2100, 'y') + "\r\nhttp://files.test/c.zip\r\n",
         {"http://files.test/a.zip"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string path = Write("in.txt", c.file);
        CUrlExporter in(Wide(path).c_str(), false);
        Links links;
        EXPECT_TRUE(in.ReadFromTextFile(links.array));
        EXPECT_EQ(c.addresses, links.Addresses());
    }
    CUrlExporter missing(Wide(m_folder.File("missing.txt")).c_str(), false);
    Links links;
    EXPECT_FALSE(missing.ReadFromTextFile(links.array));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(m_folder.File("missing.txt").c_str()));
}

} // namespace
