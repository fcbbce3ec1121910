// tests/engine/ChunksListJoinTest.cpp
#include "dialogs/MainWndPayloads.h"
#include "engine/ChunkFile.h"
#include "engine/ChunksList.h"
#include "engine/CompletionState.h"
#include "engine/DiskSpace.h"
#include "engine/SessionRecords.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "tests/support/EngineTransfer.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <random>

using namespace orxtest;

namespace {

long g_nextId = 900;

// A disk that fills up after a number of bytes.
__int64 g_bytesLeft = -1;
BOOL FullDiskWrite(HANDLE file, const void* data, DWORD length, DWORD* written)
{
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
    // Only the completion record is left in the key, and only the working file in the folder.
    EXPECT_EQ(1, ChListKey(id).ValueCount());
    CompletionRecord record;
    ASSERT_TRUE(ReadCompletionRecord(ChListKey(id).Key(), &record));
    EXPECT_EQ((DWORD)kStepJoined, record.step);
    EXPECT_EQ(300000, record.size);
    EXPECT_EQ(2u, Snapshot(folder.Path(), id).size());
}

std::vector<__int64> g_reported;
LRESULT CALLBACK RecordingProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && LOWORD(wParam) == ID_ASSEMBLE_PROGRESS) {
        // The count travels by its key; -1 marks a message that named no record.
        const __int64* count = static_cast<const __int64*>(PayloadTable::Peek(kPayloadAssembled, lParam));
        g_reported.push_back(count ? *count : -1);
    }
    return DefWindowProcA(w, message, wParam, lParam);
}

// The window is told of the join's progress now and then and at the end of every part, not after
// every block: a message per block, answered by the window's thread, took longer than the copy.
TEST_F(JoinTest, TheWindowSeesTheEndOfEveryPartAndNotEveryBlock)
{
    const __int64 size = 12 * 1048576;
    auto t = Transferred(size);
    std::vector<__int64> partEnds;
    __int64 end = 0;
    for (ChunksListItem* p = t->list->head; p; p = p->next) {
        __int64 partSize = 0;
        GetFileSizeByName(p->fileName, &partSize);
        end += partSize;
        partEnds.push_back(end);
    }
    ASSERT_EQ(size, end);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "OrxJoinProgressRecorder";
    RegisterClassA(&wc);
    HWND window = CreateWindowA(wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, wc.hInstance, NULL);
    ASSERT_TRUE(window != NULL);
    t->list->progressWnd = &window;
    g_reported.clear();
    const DWORD began = GetTickCount();
    ASSERT_EQ(0, t->Join());
    const DWORD took = GetTickCount() - began;
    t->list->progressWnd = NULL;
    DestroyWindow(window);
    EXPECT_EQ(Crc32OfFile(source), Crc32OfFile(work));
    ASSERT_FALSE(g_reported.empty());
    for (size_t i = 1; i < g_reported.size(); ++i)
        EXPECT_LE(g_reported[i - 1], g_reported[i]);
    for (__int64 partEnd : partEnds)
        EXPECT_NE(std::find(g_reported.begin(), g_reported.end(), partEnd), g_reported.end()) << partEnd;
    // 24 blocks of 512 KiB: one report per part and one per 100 ms besides.
    EXPECT_LE(g_reported.size(), partEnds.size() + 1 + took / 100);
}

// The join works where the working file lies; the file's own name (an old file there included) and
// the download's log are the controller's business, after the join.
TEST_F(JoinTest, TheJoinLeavesTheTargetNameAndTheLogAlone)
{
    ASSERT_TRUE(OpenGlobalOrxRegKey());
    WriteSettingDword("bSaveLogs", 0);
    std::string target = folder.File("old.avi");
    WriteWholeFile(target, "the user's old file");
    std::string logPath = folder.File("movie_1.log");
    auto t = Transferred(100000);
    t->log.SetLogPath(logPath.c_str());
    t->log.Write("a line\n");
    ASSERT_EQ(0, t->Join());
    std::string old;
    ReadWholeFile(target, &old);
    EXPECT_EQ("the user's old file", old);
    EXPECT_EQ(Crc32OfFile(source), Crc32OfFile(work));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(logPath.c_str()));
    DeleteFileA(logPath.c_str());
    RegDeleteValueA(g_orxRegKey, "bSaveLogs");
}

// Leading bytes that are not the file's come first from the server, and the last range carries as
// many more: the joined file keeps them (its parts are in server offsets, checked end to end) and
// the record names them, for the controller to cut before the move.
TEST_F(JoinTest, LeadingBytesAndGzipAreNamedInTheRecord)
{
    struct Case {
        DWORD lead;
        DWORD flags;
    } cases[] = {{100, 0}, {5000, 0}, {0, kCompletionGzip}, {64, kCompletionGzip}};
    const __int64 size = 100000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lead);
        id = ++g_nextId;
        WritePatternFile(source, size + c.lead);
        EngineTransfer t(id, work, source, size);
        t.url.exLenToSkip = c.lead;
        ASSERT_EQ(0, t.Start(6));
        std::mt19937 random(5);
        ASSERT_TRUE(t.RunUntil(random, -1, 7000));
        ASSERT_GE(t.list->ItemCount(), 3);
        ASSERT_EQ(0, t.Join(c.lead, c.flags));
        EXPECT_EQ(Crc32OfFile(source), Crc32OfFile(work));
        CompletionRecord record;
        ASSERT_TRUE(ReadCompletionRecord(ChListKey(id).Key(), &record));
        EXPECT_EQ(size + c.lead, record.size);
        EXPECT_EQ((__int64)c.lead, record.skipLead);
        EXPECT_EQ(c.flags, record.flags);
    }
}

// Without the leading bytes counted, a last part one lead too long would not fit: nothing is joined.
TEST_F(JoinTest, ALastPartLongerThanTheLeadKeepsEverything)
{
    const __int64 size = 100000;
    WritePatternFile(source, size + 100);
    EngineTransfer t(id, work, source, size);
    t.url.exLenToSkip = 100;
    ASSERT_EQ(0, t.Start(6));
    std::mt19937 random(5);
    ASSERT_TRUE(t.RunUntil(random, -1, 7000));
    auto before = Snapshot(folder.Path(), id);
    EXPECT_EQ(30064, t.Join(40, 0));
    EXPECT_EQ(before, Snapshot(folder.Path(), id));
}

// The observer sees the join begin and end; a stop between parts keeps the chain of the parts not
// yet appended, and the next join on a resumed list finishes the same file.
TEST_F(JoinTest, AStopInsideTheJoinLeavesWhatTheNextRunFinishes)
{
    struct Watch : CompletionObserver {
        int joining = 0, joined = 0, asked = 0, stopAt = 0;
        CompletionRecord record = {};
        void OnJoining() override { ++joining; }
        void OnJoined(const CompletionRecord& r) override
        {
            ++joined;
            record = r;
        }
        bool StopRequested() override { return ++asked >= stopAt; }
    };
    for (int stopAt : {1, 2, 3}) {
        SCOPED_TRACE(stopAt);
        id = ++g_nextId;
        auto t = Transferred(300000, 11u + stopAt);
        ASSERT_GE(t->list->ItemCount(), 4);
        Watch watch;
        watch.stopAt = stopAt;
        t->list->completion = &watch;
        EXPECT_EQ(30016, t->Join());
        EXPECT_EQ(1, watch.joining);
        EXPECT_EQ(0, watch.joined);
        CompletionRecord none;
        EXPECT_FALSE(ReadCompletionRecord(ChListKey(id).Key(), &none));
        t->Stop();
        EngineTransfer again(id, work, source, 300000);
        ASSERT_EQ(0, again.Start(6));
        std::mt19937 random(2);
        ASSERT_TRUE(again.RunUntil(random, -1, 7000));
        EXPECT_EQ(0, again.downloaded - again.list->resumedBytes) << "nothing is fetched again";
        Watch finish;
        finish.stopAt = 1000;
        again.list->completion = &finish;
        ASSERT_EQ(0, again.Join());
        EXPECT_EQ(1, finish.joined);
        EXPECT_EQ(300000, finish.record.size);
        EXPECT_EQ(Crc32OfFile(source), Crc32OfFile(work));
    }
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
