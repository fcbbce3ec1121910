// tests/engine/SessionManagerFinishTest.cpp
// The steps after the join from the completion record: what a start finds stored is checked
// against the files and only the steps left are done; nothing is fetched again and no finished
// file is ever truncated.
#include <gtest/gtest.h>
#include <zlib.h>
#include <string>
#include "engine/ChListRecord.h"
#include "engine/CompletionState.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "urlmodel/UrlScheme.h"

namespace {

std::string Gzip(const std::string& data)
{
    z_stream z = {};
    deflateInit2(&z, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, (uLong)data.size()) + 32, '\0');
    z.next_in = (Bytef*)data.data();
    z.avail_in = (uInt)data.size();
    z.next_out = (Bytef*)&out[0];
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string Bytes(size_t n)
{
    std::string s;
    for (size_t i = 0; s.size() < n; ++i)
        s += std::to_string(i * 7919 % 100003) + ",";
    s.resize(n);
    return s;
}

class FinishTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        ResetFixedTextsToEnglish();
        WriteSettingString("TempPath", m_temp.Path().c_str());
        WriteSettingString("LocalPath", m_target.Path().c_str());
        WriteSettingDword("ComplDlgShowing", 0);
    }
    void TearDown() override
    {
        SetCompletionPointHookForTests(nullptr);
        for (const char* name : {"TempPath", "LocalPath", "ComplDlgShowing"})
            RegDeleteValueA(g_orxRegKey, name);
    }
    // A download with its record, whose working file holds the bytes given.
    void Prepare(SessionManager& d, const std::string& working)
    {
        ASSERT_EQ(0, d.SetURL(kUrlSchemeHttp, "h.example", "/", "file.bin", -1));
        d.CreateNewId(0, 1);
        ASSERT_NE(nullptr, d.url.localFileName);
        if (!working.empty())
            ASSERT_TRUE(orxtest::WriteWholeFile(d.url.localFileName, working));
        d.url.set_localFileNameW(WideString(Target().c_str()).GetText());
        d.unattended = 1;
    }
    HKEY Key(const SessionManager& d)
    {
        char path[160];
        BuildChListKeyPath(d.id, 0, 0, path);
        HKEY key = NULL;
        RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
        return key;
    }
    void Store(const SessionManager& d, const CompletionRecord& r, const std::wstring& aside = L"")
    {
        HKEY key = Key(d);
        WriteCompletionRecord(key, r);
        if (!aside.empty())
            WriteCompletionAside(key, aside);
        RegCloseKey(key);
    }
    bool Stored(const SessionManager& d, CompletionRecord* r)
    {
        HKEY key = Key(d);
        bool found = ReadCompletionRecord(key, r);
        RegCloseKey(key);
        return found;
    }
    std::string Target() const { return m_target.File("file.bin"); }
    std::string Read(const std::string& path)
    {
        std::string data;
        return orxtest::ReadWholeFile(path, &data) ? data : "<missing>";
    }

    orxtest::ScratchFolder m_temp{"tmp"};
    orxtest::ScratchFolder m_target{"dst"};
    orxtest::ScriptedUi m_ui;
    orxtest::TestDriver m_driver;
};

// Each step a kill can leave behind, as the files then lie: the start finishes the file at its
// name and never runs the driver (nothing is fetched again).
TEST_F(FinishTest, AStoredStepIsFinishedWithoutFetchingAgain)
{
    const std::string file = Bytes(70000);
    const std::string packed = Gzip(file);
    const std::string lead = "LEAD-BYTES";
    struct Case {
        const char* name;
        DWORD step;
        std::string working;  // the working file; empty: none
        std::string side;     // "<working>.orxnew"; empty: none
        std::string target;   // at the name; empty: none
        std::string aside;    // an old file set aside by the move; empty: none
        DWORD flags;
        __int64 skipLead;
        __int64 size;
    } cases[] = {
        {"joined", kStepJoined, file, "", "", "", 0, 0, (__int64)file.size()},
        {"joined over an old file", kStepJoined, file, "", "an old file", "", 0, 0, (__int64)file.size()},
        {"joined with leading bytes", kStepJoined, lead + file, "", "", "", 0, (__int64)lead.size(),
         (__int64)(lead.size() + file.size())},
        {"joined gzip", kStepJoined, packed, "", "", "", kCompletionGzip, 0, (__int64)packed.size()},
        {"transformed, not yet replaced", kStepTransformed, packed, file, "", "", 0, 0, (__int64)file.size()},
        {"transformed and replaced", kStepTransformed, file, "", "", "", 0, 0, (__int64)file.size()},
        {"moving, old file set aside", kStepMoving, file, "", "", "the user's old file", 0, 0, (__int64)file.size()},
        {"moving, moved before it was stored", kStepMoving, "", "", file, "the user's old file", 0, 0,
         (__int64)file.size()},
        {"moved", kStepMoved, "", "", file, "", 0, 0, (__int64)file.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileA(Target().c_str());
        SessionManager d;
        Prepare(d, c.working);
        std::string working = d.url.localFileName;
        if (c.working.empty())
            DeleteFileA(working.c_str());
        if (!c.side.empty())
            ASSERT_TRUE(orxtest::WriteWholeFile(TransformedFileName(working.c_str()), c.side));
        if (!c.target.empty())
            ASSERT_TRUE(orxtest::WriteWholeFile(Target(), c.target));
        std::wstring aside;
        if (!c.aside.empty()) {
            ASSERT_TRUE(orxtest::WriteWholeFile(Target() + ".orxold", c.aside));
            aside = WideString((Target() + ".orxold").c_str()).GetText();
        }
        Store(d, {c.step, c.flags, c.size, c.skipLead}, aside);
        const LONG runs = m_driver.runs;
        EXPECT_EQ(0, d.DoDownload(0));
        EXPECT_EQ(runs, m_driver.runs) << "the driver ran";
        EXPECT_EQ(kStatusComplete, d.status);
        EXPECT_TRUE(Read(Target()) == file) << Read(Target()).substr(0, 40);
        EXPECT_EQ("<missing>", Read(working));
        EXPECT_EQ("<missing>", Read(TransformedFileName(working.c_str())));
        EXPECT_EQ("<missing>", Read(Target() + ".orxold"));
        CompletionRecord left;
        EXPECT_FALSE(Stored(d, &left)) << "the record outlived the completion";
        EXPECT_EQ((__int64)file.size(), d.downloaded);
    }
}

// A record the files do not bear out is not trusted: the download goes to its driver, resuming
// from the working file when there is one (record "0" then names it alone).
TEST_F(FinishTest, ARecordTheFilesDoNotBearOutIsDropped)
{
    struct Case {
        const char* name;
        DWORD step;
        std::string working;
        __int64 size;
        bool headRecord;
    } cases[] = {
        {"joined, working file short", kStepJoined, "half of it", 20, true},
        {"joined, working file gone", kStepJoined, "", 20, false},
        {"moved, nothing at the name", kStepMoved, "", 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileA(Target().c_str());
        SessionManager d;
        Prepare(d, c.working);
        if (c.working.empty())
            DeleteFileA(d.url.localFileName);
        Store(d, {c.step, 0, c.size, 0});
        const LONG runs = m_driver.runs;
        m_driver.duringRun = [&](SessionManager& run) {
            HKEY key = Key(run);
            CompletionRecord r;
            ChListRecord head;
            EXPECT_FALSE(ReadCompletionRecord(key, &r));
            EXPECT_EQ(c.headRecord, ReadChListRecord(key, "0", &head) == ERROR_SUCCESS);
            RegCloseKey(key);
        };
        EXPECT_EQ(0, d.DoDownload(0));
        m_driver.duringRun = nullptr;
        EXPECT_EQ(runs + 1, m_driver.runs);
        EXPECT_EQ(m_driver.content, Read(Target()));
    }
}

// A move that fails (the name is held by another program) keeps the finished file and the record;
// the next start only moves it, and the file is never truncated or fetched again.
TEST_F(FinishTest, AFailedMoveThenStartOnlyMovesTheFile)
{
    const std::string file = Bytes(50000);
    SessionManager d;
    Prepare(d, file);
    std::string working = d.url.localFileName;
    Store(d, {kStepJoined, 0, (__int64)file.size(), 0});
    ASSERT_TRUE(orxtest::WriteWholeFile(Target(), "held"));
    HANDLE held = CreateFileA(Target().c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    HANDLE heldWork = CreateFileA(working.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    d.DoDownload(0);
    CloseHandle(heldWork);
    CloseHandle(held);
    EXPECT_NE(kStatusComplete, d.status);
    EXPECT_EQ("held", Read(Target()));
    EXPECT_TRUE(Read(working) == file);
    CompletionRecord r;
    ASSERT_TRUE(Stored(d, &r));
    EXPECT_EQ((__int64)file.size(), r.size);
    EXPECT_EQ(0, m_driver.runs);

    // Start again: only the move is left.
    EXPECT_EQ(0, d.DoDownload(0));
    EXPECT_EQ(0, m_driver.runs);
    EXPECT_EQ(kStatusComplete, d.status);
    EXPECT_TRUE(Read(Target()) == file);
}

// A stop while the file is decoded or cut ends the run within a block and keeps the joined file
// and its record; the next start finishes from there.
TEST_F(FinishTest, AStopWhileTheFileIsFinishedKeepsTheJoinedFile)
{
    const std::string file = Bytes(7 * 1024 * 1024);
    const std::string lead = "0123456789";
    const std::string packed = Gzip(file);
    struct Case {
        const char* name;
        std::string working;
        DWORD flags;
        __int64 skipLead;
    } cases[] = {{"cut", lead + file, 0, (__int64)lead.size()}, {"gzip", packed, kCompletionGzip, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileA(Target().c_str());
        SessionManager d;
        Prepare(d, c.working);
        std::string working = d.url.localFileName;
        Store(d, {kStepJoined, c.flags, (__int64)c.working.size(), c.skipLead});
        static SessionManager* running;
        running = &d;
        SetCompletionPointHookForTests([](const char* point) {
            if (std::string(point) == "transform: begin")
                running->StopDownload();
        });
        EXPECT_EQ(30016, d.DoDownload(0));
        SetCompletionPointHookForTests(nullptr);
        EXPECT_EQ(kStatusStoppedByUser, d.status);
        EXPECT_EQ("<missing>", Read(Target()));
        EXPECT_TRUE(Read(working) == c.working);
        EXPECT_EQ("<missing>", Read(TransformedFileName(working.c_str())));
        CompletionRecord r;
        ASSERT_TRUE(Stored(d, &r));
        EXPECT_EQ((DWORD)kStepJoined, r.step);

        EXPECT_EQ(0, d.DoDownload(0));
        EXPECT_EQ(kStatusComplete, d.status);
        EXPECT_TRUE(Read(Target()) == file);
        EXPECT_EQ(0, m_driver.runs);
    }
}

} // namespace
