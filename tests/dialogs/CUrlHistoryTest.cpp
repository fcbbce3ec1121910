// tests/dialogs/CUrlHistoryTest.cpp
// The typed addresses, in the data folder's files and in the old registry form.
#include "dialogs/CUrlHistory.h"
#include "foundation/AppGlobals.h"
#include "tests/support/ScratchFolder.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

bool HistoryValueExists()
{
    DWORD type = 0;
    std::string data;
    return orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData", "UrlHistory", &type, &data);
}

std::vector<std::string> Entries(const CUrlHistory& history)
{
    std::vector<std::string> out;
    for (POSITION pos = history.entries.GetHeadPosition(); pos;)
        out.push_back((const char*)history.entries.GetNext(pos));
    return out;
}

std::string FileOf(const char* name)
{
    std::string data;
    orxtest::ReadWholeFile(std::string((const char*)g_userDataFolder) + name, &data);
    return data;
}

void WriteFileOf(const char* name, const std::string& data)
{
    ASSERT_TRUE(orxtest::WriteWholeFile(std::string((const char*)g_userDataFolder) + name, data));
}

class CUrlHistoryTest : public testing::Test {
protected:
    void SetUp() override
    {
        orxtest::FreshSettingsKey();
        DeleteFileA((std::string((const char*)g_userDataFolder) + "UrlHistory.txt").c_str());
        DeleteFileA((std::string((const char*)g_userDataFolder) + "UrlHistory2.txt").c_str());
    }
};

TEST_F(CUrlHistoryTest, TheFileIsReadAndWrittenInItsExactForm)
{
    // Entries with a line feed each; empty lines are skipped, a last line without one is lost.
    WriteFileOf("UrlHistory.txt", "http://a.example/1.zip\n\nftp://b.example/2.bin\nhttp://c.example/cut");
    {
        CUrlHistory history;
        EXPECT_EQ((std::vector<std::string>{"http://a.example/1.zip", "ftp://b.example/2.bin"}), Entries(history));
        history.OnAddUrl("http://new.example/n.exe");
        history.OnAddUrl("FTP://B.example/2.bin");  // the same address, case aside: moved to the head
    }
    EXPECT_EQ("FTP://B.example/2.bin\nhttp://new.example/n.exe\nhttp://a.example/1.zip\n", FileOf("UrlHistory.txt"));
    CUrlHistory again;
    EXPECT_EQ(3u, Entries(again).size());
}

TEST_F(CUrlHistoryTest, TheOldRegistryFormIsReadOnceThenDeleted)
{
    const struct {
        const char* value;  // null: no value
        std::vector<std::string> entries;
        bool fileRead;
    } cases[] = {
        {"http://r1.example/a|http://r2.example/b||http://r3.example/dropped", {"http://r1.example/a", "http://r2.example/b"},
         false},
        // A value of one byte counts as none: the file is read.
        {"", {"http://file.example/f"}, true},
        {nullptr, {"http://file.example/f"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        WriteFileOf("UrlHistory.txt", "http://file.example/f\n");
        if (c.value)
            orxtest::SetStringValue("Software\\OrvexData", "UrlHistory", c.value);
        {
            CUrlHistory history;
            EXPECT_EQ(c.entries, Entries(history));
            EXPECT_FALSE(HistoryValueExists());
        }
        // Written back in the file's form.
        std::string expected;
        for (const std::string& e : c.entries)
            expected += e + "\n";
        EXPECT_EQ(expected, FileOf("UrlHistory.txt"));
    }
}

TEST_F(CUrlHistoryTest, NoLoginIsEverKept)
{
    WriteFileOf("UrlHistory.txt", "ftp://old:secret@files.example/a.bin\n");
    orxtest::SetStringValue("Software\\OrvexData", "UrlHistory", "");
    {
        CUrlHistory history;
        history.OnAddUrl("http://user:pa55@site.example/p/q.zip?x=1@y");
        history.OnAddUrl("https://plain.example/f");
        EXPECT_EQ((std::vector<std::string>{"https://plain.example/f", "http://site.example/p/q.zip?x=1@y",
                                            "ftp://files.example/a.bin"}),
                  Entries(history));
    }
    std::string written = FileOf("UrlHistory.txt");
    EXPECT_EQ(std::string::npos, written.find("secret"));
    EXPECT_EQ(std::string::npos, written.find("pa55"));
    // The old form too.
    orxtest::SetStringValue("Software\\OrvexData", "UrlHistory", "ftp://u:hidden@h.example/x|");
    {
        CUrlHistory history;
        EXPECT_EQ((std::vector<std::string>{"ftp://h.example/x"}), Entries(history));
    }
    EXPECT_EQ(std::string::npos, FileOf("UrlHistory.txt").find("hidden"));
}

TEST_F(CUrlHistoryTest, AtMostAHundredEntriesTheOldestDropped)
{
    std::string file;
    for (int i = 0; i < 150; ++i)
        file += "http://h.example/" + std::to_string(i) + "\n";
    WriteFileOf("UrlHistory.txt", file);
    CUrlHistory history;
    std::vector<std::string> entries = Entries(history);
    ASSERT_EQ(100u, entries.size());
    EXPECT_EQ("http://h.example/99", entries.back());
    history.OnAddUrl("http://h.example/new");
    entries = Entries(history);
    ASSERT_EQ(100u, entries.size());
    EXPECT_EQ("http://h.example/new", entries.front());
    EXPECT_EQ("http://h.example/98", entries.back());
}

TEST_F(CUrlHistoryTest, LongEntriesSurviveThePiecesTheFileIsReadIn)
{
    // Longer than a piece of 1023 bytes, and one that starts just before a piece's end.
    std::string longOne = "http://long.example/" + std::string(1800, 'a');
    std::string shortOne = "http://s.example/" + std::string(1023 - 17 - 1 - 5, 'b');
    std::string file = shortOne + "\n" + longOne + "\n" + "http://after.example/z\n";
    // A line too long for any address is dropped whole.
    file += "http://huge.example/" + std::string(5000, 'c') + "\nhttp://last.example/l\n";
    WriteFileOf("UrlHistory.txt", file);
    CUrlHistory history;
    EXPECT_EQ((std::vector<std::string>{shortOne, longOne, "http://after.example/z", "http://last.example/l"}),
              Entries(history));
}

TEST_F(CUrlHistoryTest, TheBatchHistoryIsItsOwnFileWithoutTheRegistry)
{
    orxtest::SetStringValue("Software\\OrvexData", "UrlHistory", "http://reg.example/a|");
    WriteFileOf("UrlHistory2.txt", "http://batch.example/img*.jpg\n");
    {
        CUrlHistory2 history;
        EXPECT_EQ((std::vector<std::string>{"http://batch.example/img*.jpg"}), Entries(history));
        history.OnAddUrl("http://batch.example/p*.png");
    }
    EXPECT_EQ("http://batch.example/p*.png\nhttp://batch.example/img*.jpg\n", FileOf("UrlHistory2.txt"));
    EXPECT_TRUE(HistoryValueExists());
}

} // namespace
