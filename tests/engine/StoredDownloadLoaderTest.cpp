// tests/engine/StoredDownloadLoaderTest.cpp
#include "engine/StoredDownloadLoader.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/RegTreeDump.h"
#include "foundation/SettingsKey.h"
#include "urlmodel/URL.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

long IdOfName(const char* name)
{
    if (!name || name[0] < '1' || name[0] > '9')
        return 0;
    for (const char* c = name; *c; ++c)
        if (*c < '0' || *c > '9')
            return 0;
    return std::atol(name);
}

std::string RecordPath(const std::string& name)
{
    return std::string(kOrxSettingsKeyPath) + "\\" + name;
}

bool RecordExists(const std::string& name)
{
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, RecordPath(name).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

DWORD ReadDword(const std::string& name, const char* value)
{
    DWORD data = 0xFFFFFFFF, size = sizeof(data);
    RegGetValueA(HKEY_CURRENT_USER, RecordPath(name).c_str(), value, RRF_RT_REG_DWORD, NULL, &data, &size);
    return data;
}

class StoredDownloadLoaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.IsActive());
        ASSERT_TRUE(OpenGlobalOrxRegKey());
    }
    void TearDown() override
    {
        if (programKey)
            RegCloseKey(programKey);
    }
    // A record with a few of its values, as the start benchmark writes them; without Host when
    // host is null.
    void Record(const std::string& name, const char* file, const char* host = "files.example")
    {
        HKEY key = NULL;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, RecordPath(name).c_str(), 0, NULL, 0,
                                                 KEY_ALL_ACCESS, NULL, &key, NULL));
        if (host)
            RegSetValueExA(key, "Host", 0, REG_SZ, (const BYTE*)host, (DWORD)std::strlen(host) + 1);
        RegSetValueExA(key, "FileName", 0, REG_SZ, (const BYTE*)file, (DWORD)std::strlen(file) + 1);
        RegSetValueExA(key, "Description", 0, REG_SZ, (const BYTE*)"kept", 5);
        RegCloseKey(key);
    }
    HKEY ProgramKey()
    {
        EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kOrxSettingsKeyPath, 0, KEY_READ, &programKey));
        return programKey;
    }
    // Every download the loader gives, in order, with null for a record that gave none.
    std::vector<std::unique_ptr<SessionManager>> TakeAll(StoredDownloadLoader& loader)
    {
        std::vector<std::unique_ptr<SessionManager>> taken;
        loader.WaitUntilLoaded();
        std::unique_ptr<SessionManager> download;
        while (loader.TakeNext(download))
            taken.push_back(std::move(download));
        EXPECT_TRUE(loader.Done());
        return taken;
    }

    orxtest::ScratchRegistry scratch;
    HKEY programKey = NULL;
};

// Both roads: the records read at once from the registry's dump, and key by key.
class StoredDownloadLoaderRoadTest : public StoredDownloadLoaderTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        StoredDownloadLoaderTest::SetUp();
        SetRegTreeDumpEnabledForTests(GetParam());
    }
    void TearDown() override
    {
        SetRegTreeDumpEnabledForTests(true);
        StoredDownloadLoaderTest::TearDown();
    }
};

INSTANTIATE_TEST_SUITE_P(Roads, StoredDownloadLoaderRoadTest, testing::Values(true, false));

// Each record's download comes in the registry's order, loaded as from its key; a key that is not
// a download's gives none, and so does a record without Host, which its load deletes without
// moving any other record out of the load.
TEST_P(StoredDownloadLoaderRoadTest, EveryRecordComesInTheRegistrysOrderLoadedAsFromItsKey)
{
    for (int id = 1; id <= 300; ++id)
        Record(std::to_string(id), ("file" + std::to_string(id) + ".zip").c_str(), id % 50 == 7 ? nullptr : "h.example");
    Record("abc", "named.zip");
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        char name[32];
        DWORD length = sizeof(name);
        if (RegEnumKeyExA(ProgramKey(), index, name, &length, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        names.push_back(name);
    }
    StoredDownloadLoader loader(programKey, &IdOfName, nullptr);
    std::vector<std::unique_ptr<SessionManager>> taken = TakeAll(loader);
    ASSERT_EQ(names.size(), taken.size());
    int downloads = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const long id = IdOfName(names[i].c_str());
        const bool hostless = id % 50 == 7;
        ASSERT_EQ(id && !hostless, taken[i] != nullptr);
        if (hostless)
            EXPECT_FALSE(RecordExists(names[i]));
        if (!taken[i])
            continue;
        ++downloads;
        EXPECT_EQ(id, taken[i]->id);
        EXPECT_STREQ(("file" + names[i] + ".zip").c_str(), taken[i]->url.fileName);
        EXPECT_STREQ("h.example", taken[i]->url.serverName);
        EXPECT_STREQ("kept", taken[i]->url.description);
        EXPECT_EQ(NULL, taken[i]->url.regKey);
        EXPECT_EQ(0u, ReadDword(names[i], "Status"));
    }
    EXPECT_EQ(294, downloads);
}

// Before the records are all loaded, those not taken yet are searched as the array is: the same
// download of an address (lowest id), taken out of the order and loaded at once and given no
// second time, and the names of those not complete.
TEST_P(StoredDownloadLoaderRoadTest, RecordsNotTakenYetAreSearchedAndOneIsTakenOutOfOrder)
{
    for (int id = 1; id <= 300; ++id) {
        const std::string name = std::to_string(id);
        Record(name, ("file" + name + ".zip").c_str(), "h.example");
        HKEY key = NULL;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, RecordPath(name).c_str(), 0, KEY_ALL_ACCESS, &key));
        RegSetValueExA(key, "Path", 0, REG_SZ, (const BYTE*)"/pub/", 6);
        const DWORD complete = 3;
        if (id == 151)
            RegSetValueExA(key, "Status", 0, REG_DWORD, (const BYTE*)&complete, sizeof(complete));
        RegCloseKey(key);
        URL url;
        const std::wstring local = id == 151 ? L"C:\\dl\\done.zip" : L"C:\\dl\\file" + std::to_wstring(id % 150) + L".zip";
        ASSERT_EQ(0, url.set_localFileNameW(local.c_str()));
        url.SaveLocalNameW(id);
    }
    StoredDownloadLoader loader(ProgramKey(), &IdOfName, nullptr);
    EXPECT_TRUE(loader.HoldsLocalName(L"c:\\DL\\FILE7.zip"));   // 7 and 157
    EXPECT_FALSE(loader.HoldsLocalName(L"C:\\dl\\file1.zip.part"));
    EXPECT_FALSE(loader.HoldsLocalName(L"C:\\dl\\done.zip"));  // complete: its name may be given again
    SameDownloadRule rule;
    ASSERT_TRUE(rule.Set("http://h.example/pub/file200.zip", 0, L"C:\\dl", L""));
    ASSERT_EQ(200, loader.FindSame(rule));
    std::unique_ptr<SessionManager> found = loader.TakeById(200);
    ASSERT_TRUE(found);
    EXPECT_EQ(200, found->id);
    EXPECT_STREQ("file200.zip", found->url.fileName);
    EXPECT_EQ(0, loader.FindSame(rule));
    SameDownloadRule elsewhere;
    ASSERT_TRUE(elsewhere.Set("http://h.example/pub/file201.zip", 0, L"C:\\other", L""));
    EXPECT_EQ(0, loader.FindSame(elsewhere));
    std::vector<std::unique_ptr<SessionManager>> taken = TakeAll(loader);
    int downloads = 0;
    for (const auto& d : taken) {
        ASSERT_TRUE(!d || d->id != 200);
        downloads += d ? 1 : 0;
    }
    EXPECT_EQ(299, downloads);
    EXPECT_FALSE(loader.HoldsLocalName(L"C:\\dl\\file7.zip"));  // every one taken
}

// A record without queueID is in the main queue when the copy of its members holds its id, as the
// loader reads the queue without asking it.
TEST_F(StoredDownloadLoaderTest, TheMainQueuesCopyDecidesTheQueueOfARecordWithoutOne)
{
    for (const char* name : {"4", "5", "6"})
        Record(name, "q.zip");
    StoredDownloadLoader loader(ProgramKey(), &IdOfName,
                                std::make_unique<QueueMembersCopy>(std::vector<long>{9, 5, 2}));
    std::vector<std::unique_ptr<SessionManager>> taken = TakeAll(loader);
    ASSERT_EQ(3u, taken.size());
    const struct {
        const char* name;
        long queueId;
    } cases[] = {{"4", 0}, {"5", 1}, {"6", 0}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_TRUE(taken[i] != nullptr);
        EXPECT_EQ(cases[i].queueId, taken[i]->queueId);
        EXPECT_EQ((DWORD)cases[i].queueId, ReadDword(cases[i].name, "queueID"));
    }
}

// The window may end the load at any time: the threads stop and the downloads not taken go.  The
// loader keeps a program key handle of its own.
TEST_F(StoredDownloadLoaderTest, ALoadEndedEarlyStopsItsThreads)
{
    for (int id = 1; id <= 300; ++id)
        Record(std::to_string(id), "a.zip");
    HKEY callers = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kOrxSettingsKeyPath, 0, KEY_READ, &callers));
    std::unique_ptr<StoredDownloadLoader> loader(new StoredDownloadLoader(callers, &IdOfName, nullptr));
    RegCloseKey(callers);
    std::unique_ptr<SessionManager> first;
    const DWORD start = GetTickCount();
    while (!loader->TakeNext(first) && GetTickCount() - start < 30000)
        Sleep(1);
    ASSERT_TRUE(first != nullptr);
    EXPECT_FALSE(loader->Done());
    loader.reset();
    EXPECT_EQ(1, first->id);
}

// No program key: nothing to load, and the load is done at once.
TEST_F(StoredDownloadLoaderTest, WithoutAProgramKeyTheLoadIsDoneAtOnce)
{
    StoredDownloadLoader loader(NULL, &IdOfName, nullptr);
    std::unique_ptr<SessionManager> download;
    EXPECT_FALSE(loader.TakeNext(download));
    EXPECT_TRUE(loader.Done());
    loader.WaitUntilLoaded();
}

} // namespace
