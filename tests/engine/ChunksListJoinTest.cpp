// tests/engine/ChunksListJoinTest.cpp
#include "engine/ChunkFile.h"
#include "engine/ChunksList.h"
#include "engine/DiskSpace.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "tests/support/EngineTransfer.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <map>
#include <random>

using namespace orxtest;

namespace {

long g_nextId = 900;

// A disk that fills up after a number of bytes.
__int64 g_bytesLeft = -1;
std::string g_blockOnFull;  // a folder made at this path when the disk fills
BOOL FullDiskWrite(HANDLE file, const void* data, DWORD length, DWORD* written)
{
    if (g_bytesLeft == 0 && !g_blockOnFull.empty())
        CreateDirectoryA(g_blockOnFull.c_str(), NULL);
    if (g_bytesLeft < 0)
        return WriteFile(file, data, length, written, NULL);
    DWORD n = g_bytesLeft < (__int64)length ? (DWORD)g_bytesLeft : length;
    BOOL ok = WriteFile(file, data, n, written, NULL);
    g_bytesLeft -= *written;
    if (ok && n < length) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return ok;
}

__int64 g_freeBytes = -1;
bool SmallDisk(const char*, __int64* freeBytes)
{
    *freeBytes = g_freeBytes;
    return g_freeBytes >= 0;
}

// Names and contents of every file of the folder, and every value of the ChList key.
std::map<std::string, std::string> Snapshot(const std::string& folder, long id)
{
    std::map<std::string, std::string> out;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            std::string data;
            ReadWholeFile(folder + fd.cFileName, &data);
            out[std::string("file ") + fd.cFileName] = data;
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    HKEY key = ChListKey(id).Key();
    for (DWORD i = 0;; ++i) {
        char name[64];
        BYTE data[64];
        DWORD nameLength = sizeof(name), dataLength = sizeof(data), type;
        if (RegEnumValueA(key, i, name, &nameLength, NULL, &type, data, &dataLength) != ERROR_SUCCESS)
            break;
        out[std::string("value ") + name] = std::string((const char*)data, dataLength);
    }
    return out;
}

class JoinTest : public ::testing::Test {
protected:
    ScratchFolder folder{"join"};
    ScratchFolder sourceFolder{"src"};
    long id = ++g_nextId;
    std::string work = folder.File("movie.avi");
    std::string source = sourceFolder.File("movie.avi");

    void SetUp() override { ResetFixedTextsToEnglish(); }

    void TearDown() override
    {
        SetChunkFileWriteHookForTests(NULL);
        SetDiskFreeHookForTests(NULL);
        g_bytesLeft = -1;
        g_freeBytes = -1;
    }

    // A complete transfer of a pattern file over several ranges, not yet joined.
    std::unique_ptr<EngineTransfer> Transferred(__int64 size, unsigned seed = 7)
    {
        WritePatternFile(source, size);
        auto t = std::make_unique<EngineTransfer>(id, work, source, size);
        EXPECT_EQ(0, t->Start(6));
        std::mt19937 random(seed);
        EXPECT_TRUE(t->RunUntil(random, -1, 7000));
        EXPECT_GE(t->list->ItemCount(), 3);
        return t;
    }
};

TEST_F(JoinTest, JoinedFileEqualsTheSource)
{
    auto t = Transferred(300000);
    ASSERT_EQ(0, t->Join());
    EXPECT_EQ(Crc32OfFile(source), Crc32OfFile(work));
    EXPECT_EQ(300000, t->list->realSize);
    EXPECT_EQ(0, ChListKey(id).ValueCount());
    EXPECT_EQ(1u, Snapshot(folder.Path(), id).size());
}

TEST_F(JoinTest, FirstPartMovesToTheTargetInAFolderThatIsMade)
{
    auto t = Transferred(200000);
    std::string target = folder.File("out\\deeper\\movie.avi");
    std::wstring wide(target.begin(), target.end());
    ASSERT_EQ(0, t->Join(wide.c_str()));
    EXPECT_EQ(1, t->moved);
    EXPECT_EQ(Crc32OfFile(source), Crc32OfFile(target));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(work.c_str()));
}

TEST_F(JoinTest, ExistingTargetIsReplaced)
{
    auto t = Transferred(100000);
    std::string target = folder.File("old.avi");
    WriteWholeFile(target, "the user's old file");
    std::wstring wide(target.begin(), target.end());
    ASSERT_EQ(0, t->Join(wide.c_str()));
    EXPECT_EQ(Crc32OfFile(source), Crc32OfFile(target));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((target + ".orxold").c_str()));
}

TEST_F(JoinTest, TargetThatDiffersOnlyInCaseStaysWhereItIs)
{
    auto t = Transferred(100000);
    std::string target = folder.File("MOVIE.AVI");
    std::wstring wide(target.begin(), target.end());
    ASSERT_EQ(0, t->Join(wide.c_str()));
    EXPECT_EQ(0, t->moved);
    EXPECT_EQ(Crc32OfFile(source), Crc32OfFile(work));
}

TEST_F(JoinTest, LeadingBytesAreCutOff)
{
    auto t = Transferred(100000);
    std::string target = folder.File("cut.avi");
    std::wstring wide(target.begin(), target.end());
    ASSERT_EQ(0, t->list->JoinFile(100, &t->moved, wide.c_str()));
    std::string data, all;
    ReadWholeFile(target, &data);
    ReadWholeFile(source, &all);
    EXPECT_EQ(all.substr(100), data);
}

TEST_F(JoinTest, LeadingBytesCoveringTheWholeFirstPartLeaveItOut)
{
    auto t = Transferred(100000);
    __int64 firstSize = 0;
    GetFileSizeByName(work.c_str(), &firstSize);
    std::string target = folder.File("rest.avi");
    std::wstring wide(target.begin(), target.end());
    ASSERT_EQ(0, t->list->JoinFile((DWORD)firstSize, &t->moved, wide.c_str()));
    std::string data, all;
    ReadWholeFile(target, &data);
    ReadWholeFile(source, &all);
    EXPECT_EQ(all.substr((size_t)firstSize), data);
}

TEST_F(JoinTest, LogStaysWhenLogsAreKept)
{
    ASSERT_TRUE(OpenGlobalOrxRegKey());
    struct Case { DWORD keep; bool stays; } cases[] = {{1, true}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep);
        id = ++g_nextId;
        WriteSettingDword("bSaveLogs", c.keep);
        auto t = Transferred(100000);
        std::string logFolder = folder.File("logs");
        CreateDirectoryA(logFolder.c_str(), NULL);
        std::string logPath = logFolder + "\\movie_1.log";
        t->log.SetLogPath(logPath.c_str());
        std::string target = folder.File("kept.avi");
        std::wstring wide(target.begin(), target.end());
        ASSERT_EQ(0, t->Join(wide.c_str()));
        EXPECT_EQ(c.stays, GetFileAttributesA(logPath.c_str()) != INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(c.stays, GetFileAttributesA(logFolder.c_str()) != INVALID_FILE_ATTRIBUTES);
        DeleteFileA(logPath.c_str());
        RemoveDirectoryA(logFolder.c_str());
        DeleteFileA(target.c_str());
    }
}

TEST_F(JoinTest, TargetThatCannotBeReplacedKeepsTheOldFileAndTheJoinedOne)
{
    auto t = Transferred(100000);
    std::string target = folder.File("busy.avi");
    WriteWholeFile(target, "the user's old file");
    HANDLE open = CreateFileA(target.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);  // no sharing
    std::wstring wide(target.begin(), target.end());
    EXPECT_EQ(0, t->Join(wide.c_str()));
    CloseHandle(open);
    EXPECT_EQ(0, t->moved);
    std::string old;
    ReadWholeFile(target, &old);
    EXPECT_EQ("the user's old file", old);
    EXPECT_EQ(Crc32OfFile(source), Crc32OfFile(work));
}

TEST_F(JoinTest, IncompleteRangeKeepsEverything)
{
    auto t = Transferred(300000);
    t->list->head->next->isCmpleted = 0;
    auto before = Snapshot(folder.Path(), id);
    EXPECT_EQ(30064, t->Join());
    EXPECT_EQ(before, Snapshot(folder.Path(), id));
}

TEST_F(JoinTest, PartsThatDoNotMeetKeepEverything)
{
    auto t = Transferred(300000);
    ChunksListItem* second = t->list->head->next;
    HANDLE h = CreateFileA(second->fileName, GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    LARGE_INTEGER at;
    at.QuadPart = 10;
    SetFilePointerEx(h, at, NULL, FILE_END);
    SetEndOfFile(h);  // ten bytes too many
    CloseHandle(h);
    auto before = Snapshot(folder.Path(), id);
    EXPECT_EQ(30064, t->Join());
    EXPECT_EQ(before, Snapshot(folder.Path(), id));
}

TEST_F(JoinTest, FullDiskLosesNothingAndTheNextAttemptFinishes)
{
    for (__int64 allowed : {(__int64)0, (__int64)1, (__int64)40000, (__int64)150001}) {
        SCOPED_TRACE(allowed);
        id = ++g_nextId;
        auto t = Transferred(300000, (unsigned)allowed + 3);
        SetChunkFileWriteHookForTests(FullDiskWrite);
        g_bytesLeft = allowed;
        int rc = t->Join();
        EXPECT_EQ(ERROR_DISK_FULL, rc);
        g_bytesLeft = -1;
        // The stored chain still names every part not yet appended, and the first part ends where
        // the first of them starts, so a resume rebuilds the same file.
        t->Stop();
        EngineTransfer again(id, work, source, 300000);
        ASSERT_EQ(0, again.Start(6));
        std::mt19937 random(1);
        ASSERT_TRUE(again.RunUntil(random, -1, 7000));
        ASSERT_EQ(0, again.Join());
        EXPECT_EQ(Crc32OfFile(source), Crc32OfFile(work));
        SetChunkFileWriteHookForTests(NULL);
    }
}

TEST_F(JoinTest, FirstPartThatCannotGoBackIsJoinedAtTheTargetNextTime)
{
    auto t = Transferred(300000);
    std::string target = folder.File("t.avi");
    std::wstring wide(target.begin(), target.end());
    SetChunkFileWriteHookForTests(FullDiskWrite);
    g_bytesLeft = 0;
    g_blockOnFull = work;  // the first part's name is taken while the part lies at the target
    EXPECT_EQ(ERROR_DISK_FULL, t->Join(wide.c_str()));
    g_blockOnFull.clear();
    g_bytesLeft = -1;
    EXPECT_EQ(1, t->moved);
    RemoveDirectoryA(work.c_str());
    ASSERT_EQ(0, t->Join(wide.c_str()));
    EXPECT_EQ(Crc32OfFile(source), Crc32OfFile(target));
}

TEST_F(JoinTest, FullDiskThenTheSameListJoinsAgain)
{
    auto t = Transferred(300000);
    SetChunkFileWriteHookForTests(FullDiskWrite);
    g_bytesLeft = 70000;
    EXPECT_EQ(ERROR_DISK_FULL, t->Join());
    g_bytesLeft = -1;
    ASSERT_EQ(0, t->Join());
    EXPECT_EQ(Crc32OfFile(source), Crc32OfFile(work));
}

TEST_F(JoinTest, NotEnoughFreeSpaceStopsBeforeThePart)
{
    auto t = Transferred(300000);
    SetDiskFreeHookForTests(SmallDisk);
    g_freeBytes = 100;
    EXPECT_EQ(30047, t->Join());
    std::string message = t->log.GetExitMessage() ? t->log.GetExitMessage() : "";
    EXPECT_NE(std::string::npos, message.find(work.substr(0, 2))) << message;
    g_freeBytes = -1;
    ASSERT_EQ(0, t->Join());
    EXPECT_EQ(Crc32OfFile(source), Crc32OfFile(work));
}

TEST_F(JoinTest, SkippedPacketCountsGoToTheFirstRecord)
{
    auto t = Transferred(300000);
    ChunksListItem* second = t->list->head->next;
    char name[24];
    ChListSkipName(name, second->ID);
    WriteChListDword(t->list->hKey, name, 3);
    WriteChListDword(t->list->hKey, "sk0", 2);
    // Stop the join after that part, while the records still exist.
    SetChunkFileWriteHookForTests(FullDiskWrite);
    __int64 secondSize = 0;
    GetFileSizeByName(second->fileName, &secondSize);
    g_bytesLeft = secondSize;
    EXPECT_EQ(ERROR_DISK_FULL, t->Join());
    DWORD sk0 = 0;
    EXPECT_TRUE(ReadChListDword(ChListKey(id).Key(), "sk0", &sk0));
    EXPECT_EQ(5u, sk0);
    EXPECT_FALSE(ReadChListDword(ChListKey(id).Key(), name, &sk0));
}

TEST_F(JoinTest, JoinPast4GiB)
{
    const __int64 base = 5LL << 30;
    const __int64 size = base + 40000;
    ASSERT_TRUE(MakeSparseFile(source, size, PatternBytes(base + 10000, 30000)));
    EngineTransfer t(id, work, source, size);
    ASSERT_EQ(0, t.Start(2));
    t.conns[0].received = base - 10000;  // as if the first range had come
    ASSERT_EQ(1, t.list->Insert(&t.conns[1], 0, 0, 0));
    const __int64 split = t.conns[1].start;
    ASSERT_GT(split, base + 10000);
    while (t.conns[1].start + t.conns[1].received <= t.conns[1].end)
        ASSERT_GT(t.conns[1].ProcessRecv(0, 1, 0), 0);
    t.conns[0].partFile.Close();
    ASSERT_TRUE(MakeSparseFile(work, split, PatternBytes(split - 4000, 4000)));
    t.list->head->isCmpleted = 1;
    t.list->head->next->isCmpleted = 1;
    ASSERT_EQ(0, t.Join());
    EXPECT_EQ(size, t.list->realSize);
    HANDLE h = CreateFileA(work.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    LARGE_INTEGER at;
    at.QuadPart = split - 4000;
    SetFilePointerEx(h, at, NULL, FILE_BEGIN);
    std::string tail(size - (split - 4000), '\0');
    DWORD got = 0;
    ReadFile(h, &tail[0], (DWORD)tail.size(), &got, NULL);
    CloseHandle(h);
    EXPECT_EQ(PatternBytes(split - 4000, tail.size()), tail);
    DeleteFileA(work.c_str());
    DeleteFileA(source.c_str());
}

} // namespace
