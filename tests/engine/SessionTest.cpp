// tests/engine/SessionTest.cpp
#include "dialogs/MainWndPayloads.h"
#include "engine/Session.h"
#include "engine/CContentTypeChecker.h"
#include "engine/DiskSpace.h"
#include "engine/EngineClock.h"
#include "scheduler/SpeedLimiterSettings.h"
#include "foundation/FixedText.h"
#include "platform/MessageBoxSeam.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/EngineTransfer.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <climits>
#include <vector>

using namespace orxtest;

namespace {

class FixedClock : public EngineClock {
public:
    __int64 ms = 1000000;
    __int64 NowMs() override { return ms; }
};

class TestSession : public Session {
public:
    void SendAllConnInfo() override {}
    void Stop() override { stop = 1; }
    int getFile() override { return 0; }
};

struct Seen {
    WPARAM id;
    __int64 a = 0, b = 0;
    int c = 0;
    std::string text;
    LPARAM key = 0;
};

__int64 g_free = -1;
bool FreeSpace(const char*, __int64* freeBytes)
{
    *freeBytes = g_free;
    return g_free >= 0;
}

class SessionTest : public ::testing::Test {
protected:
    FixedClock clock;
    ScratchFolder folder{"ses"};
    MessageRecorder progress, owner, info;
    HWND progressHandle, ownerHandle, infoHandle;
    std::vector<Seen> progressSeen, ownerSeen;
    std::vector<int> ownerAnswers;  // reply words the owner gives to 5057, in turn
    URL url;
    QvErrorHandler log;
    std::unique_ptr<TestSession> session;
    SpeedLimiterSettings limiter;  // the application's settings, installed by the cases that use them

    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        SetEngineClockForTests(&clock);
        progressHandle = progress.Handle();
        ownerHandle = owner.Handle();
        infoHandle = info.Handle();
        progress.OnMessage = [this](UINT m, WPARAM w, LPARAM l) -> LRESULT {
            Seen s{w};
            s.key = l;
            if (m == WM_COMMAND && w == ID_PRG_SESSION_INFO) {
                auto* r = (SessionInfo*)PayloadTable::Peek(kPayloadSessionInfo, l);
                if (r)
                    s.a = r->fileSize, s.b = r->downloaded, s.c = r->speed;
                else
                    s.text = "(no record)";
            } else if (m == WM_COMMAND && w == ID_PRG_INFO_TEXT) {
                const char* text = (const char*)PayloadTable::Peek(kPayloadInfoText, l);
                s.text = text ? text : "(no record)";
            } else if (m == WM_COMMAND && w == ID_PRG_FILE_SIZE) {
                auto* size = (const __int64*)PayloadTable::Peek(kPayloadProgressSize, l);
                s.a = size ? *size : -1;
            } else {
                s.a = l;
            }
            progressSeen.push_back(s);
            return 0;
        };
        owner.OnMessage = [this](UINT m, WPARAM w, LPARAM l) -> LRESULT {
            Seen s{w};
            if (m == WM_COMMAND && w == ID_TRANSFER_INFO) {
                auto* r = (TransferInfo*)PayloadTable::Peek(kPayloadTransferInfo, l);
                s.a = r->downloadId, s.b = r->downloaded, s.c = r->speed;
            } else if (m == WM_COMMAND && w == ID_QUOTA_REPORT) {
                auto* r = (QuotaReport*)PayloadTable::Peek(kPayloadQuotaReport, l);
                s.a = r->bytes, s.c = r->reply;
                if (!ownerAnswers.empty()) {
                    r->reply = ownerAnswers.front();
                    ownerAnswers.erase(ownerAnswers.begin());
                }
            }
            ownerSeen.push_back(s);
            return 0;
        };
        url.set_localFileName(folder.File("f.bin").c_str());
        url.set_fileName("f.bin");
        session = std::make_unique<TestSession>();
        session->url = &url;
        session->log = &log;
        session->progressWnd = &progressHandle;
        session->ownerWnd = &ownerHandle;
    }

    void TearDown() override
    {
        session.reset();
        SetEngineClockForTests(nullptr);
        SetDiskFreeHookForTests(nullptr);
        SpeedLimiterSettingsPtr = nullptr;
    }

    std::vector<Seen> Of(const std::vector<Seen>& all, WPARAM id)
    {
        std::vector<Seen> out;
        for (const Seen& s : all)
            if (s.id == id)
                out.push_back(s);
        return out;
    }

    std::string Value(long id, const char* name, DWORD* type)
    {
        std::string data;
        RawReadValue(HKEY_CURRENT_USER, ("Software\\OrvexData\\" + std::to_string(id)).c_str(), name, type, &data);
        return data;
    }
};

// The rates shown are the rates measured: 1000 bytes in 200 ms are 5000 bytes a second, in the
// window's rate and in the long rate its time left comes from (a tenth more was once added).
TEST_F(SessionTest, ShortWindowSpeedIsReportedAsMeasured)
{
    session->fileSize = 100000;
    session->downloaded = 1000;
    session->cycleBytes = 1000;
    clock.ms += 200;
    session->CalcSpeed(false, false);
    auto reports = Of(progressSeen, ID_PRG_SESSION_INFO);
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(100000, reports[0].a);
    EXPECT_EQ(1000, reports[0].b);
    EXPECT_EQ(5000, reports[0].c);
    auto transfer = Of(ownerSeen, ID_TRANSFER_INFO);
    ASSERT_EQ(1u, transfer.size());
    EXPECT_EQ(1000, transfer[0].b);
    EXPECT_EQ(5000, transfer[0].c);
    EXPECT_EQ(5000, session->maxSpeed);
    EXPECT_EQ(5000, session->longSpeed);
    // Within 100 ms of the last report nothing is sent.
    clock.ms += 50;
    session->CalcSpeed(false, false);
    EXPECT_EQ(1u, Of(progressSeen, ID_PRG_SESSION_INFO).size());
}

TEST_F(SessionTest, LimiterCapsTheReportedSpeed)
{
    limiter.maxSpeed = 2000;
    SpeedLimiterSettingsPtr = &limiter;
    session->downloaded = session->cycleBytes = 1000;
    clock.ms += 200;
    session->CalcSpeed(false, true);
    EXPECT_EQ(2000, session->speed);
}

TEST_F(SessionTest, CycleEndReportsTheVolumeAndWritesCounters)
{
    ASSERT_EQ(0, session->SetDownlID(31, 1, 0, 0, -1, NULL));
    ownerSeen.clear();
    session->downloaded = session->cycleBytes = 50;  // 50 bytes in 2.6 s: slower than 100 bytes/s
    clock.ms += 2600;
    session->CalcSpeed(false, false);
    auto quota = Of(ownerSeen, ID_QUOTA_REPORT);
    ASSERT_EQ(1u, quota.size());
    EXPECT_EQ(50, quota[0].a);
    EXPECT_EQ(0, quota[0].c);
    DWORD type = 0;
    std::string downloaded = Value(31, "Downloaded", &type);
    __int64 fifty = 50;
    EXPECT_EQ(std::string((const char*)&fifty, 8), downloaded);
    EXPECT_EQ((DWORD)REG_NONE, type);
    EXPECT_TRUE(Value(31, "Speed", &type).empty());
    session->downloaded += 5000;
    session->cycleBytes = 5000;
    clock.ms += 2600;
    session->CalcSpeed(false, false);
    EXPECT_EQ(4u, Value(31, "Speed", &type).size());
    EXPECT_EQ((DWORD)REG_DWORD, type);
}

TEST_F(SessionTest, FinalCycleIsMarkedAndAHeldDownloadWaits)
{
    session->downloaded = session->cycleBytes = 700;
    ownerAnswers = {-1, -1, 0};
    session->CalcSpeed(true, false);
    auto quota = Of(ownerSeen, ID_QUOTA_REPORT);
    ASSERT_EQ(3u, quota.size());
    EXPECT_EQ(700, quota[0].a);
    EXPECT_EQ(-5, quota[0].c);
    EXPECT_EQ(0, quota[1].a);
    EXPECT_EQ(1, quota[1].c);
    EXPECT_EQ(1, quota[2].c);
}

TEST_F(SessionTest, LimiterChoiceIsKeptPerDownloadOnlyWhenRemembered)
{
    ASSERT_EQ(0, session->SetDownlID(36, 1, 0, 0, -1, NULL));
    DWORD type;
    session->SetSpeedLimiter(true);
    session->SaveSpeedLimiterMode();
    EXPECT_TRUE(Value(36, "bUseSpeedLimiter", &type).empty());
    limiter.rememberExceptions = 1;
    SpeedLimiterSettingsPtr = &limiter;
    session->SaveSpeedLimiterMode();
    DWORD on = kLimiterOn;
    EXPECT_EQ(std::string((const char*)&on, 4), Value(36, "bUseSpeedLimiter", &type));
    TestSession other;
    other.url = &url;
    ASSERT_EQ(0, other.SetDownlID(36, 1, 0, 0, -1, NULL));
    EXPECT_TRUE(other.IsSpeedLimiterOn());
    other.speedLimiterMode = kLimiterFollowGlobal;
    other.SaveSpeedLimiterMode();
    EXPECT_TRUE(Value(36, "bUseSpeedLimiter", &type).empty());
    EXPECT_FALSE(other.IsSpeedLimiterOn());
    limiter.limiterOn = 1;
    SpeedLimiterSettingsPtr = &limiter;
    EXPECT_TRUE(other.IsSpeedLimiterOn());
}

TEST_F(SessionTest, SameInfoTextIsSentOnce)
{
    session->InfMsg("Connecting...", 1);
    session->InfMsg("Connecting...", 1);
    session->InfMsg("Other", 0);
    auto texts = Of(progressSeen, ID_PRG_INFO_TEXT);
    ASSERT_EQ(2u, texts.size());
    EXPECT_EQ("Connecting...", texts[0].text);
}

// The progress window's records go as keys of the process's table that name them for the length
// of the call only: no message carries the address of a record of the worker.
TEST_F(SessionTest, ProgressRecordsTravelAsKeysForTheCallOnly)
{
    session->fileSize = 100000;
    session->downloaded = session->cycleBytes = 1000;
    clock.ms += 200;
    session->CalcSpeed(false, false);
    session->InfMsg("Receiving data...", 0);
    session->set_fileSize(5000000000LL, false);
    const struct {
        WPARAM id;
        PayloadKind kind;
        __int64 a;
        const char* text;
    } expected[] = {
        {ID_PRG_SESSION_INFO, kPayloadSessionInfo, 100000, ""},
        {ID_PRG_INFO_TEXT, kPayloadInfoText, 0, "Receiving data..."},
        {ID_PRG_FILE_SIZE, kPayloadProgressSize, 5000000000LL, ""},
    };
    ASSERT_EQ(3u, progressSeen.size());
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].id, progressSeen[i].id);
        EXPECT_EQ(expected[i].a, progressSeen[i].a);
        EXPECT_EQ(expected[i].text, progressSeen[i].text);
        EXPECT_EQ(nullptr, PayloadTable::Peek(expected[i].kind, progressSeen[i].key));
    }
    EXPECT_EQ(1000, progressSeen[0].b);
    EXPECT_NE(reinterpret_cast<LPARAM>(&session->sessionInfo), progressSeen[0].key);
}

TEST_F(SessionTest, ResumeCapabilityIsSentOnChangeOnly)
{
    session->set_rest_cpbl(kResumeUnknown);
    session->set_rest_cpbl(kResumeSupported);
    session->set_rest_cpbl(kResumeSupported);
    session->set_rest_cpbl(kResumeNotSupported);
    auto sent = Of(progressSeen, ID_PRG_RESUME_CAPABILITY);
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(1, sent[0].a);
    EXPECT_EQ(0, sent[1].a);
}

TEST_F(SessionTest, ConnectionsNumber)
{
    struct Case { __int64 left; int max; int expected; } cases[] = {
        {10240, 16, 1}, {10241, 16, 1}, {1048576, 8, 8}, {1048576, 16, 16}, {100 << 20, 64, 16}, {30000, 16, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        session->fileSize = c.left;
        session->downloaded = 0;
        session->maxConnections = c.max;
        EXPECT_EQ(c.expected, session->CalcConnectionsNumber());
    }
}

TEST_F(SessionTest, FileSizeOnAFullDiskStopsTheRunAndNamesTheDrive)
{
    ASSERT_EQ(0, session->SetDownlID(32, 1, 0, 0, -1, NULL));
    SetDiskFreeHookForTests(FreeSpace);
    std::vector<std::string> boxes;
    ScopedMessageBoxHandler handler([&](HWND, const char* text, const char*, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    g_free = -1;  // unknown: nothing is said
    session->set_fileSize(5000000000LL, true);
    EXPECT_EQ(0, session->stop);
    EXPECT_TRUE(boxes.empty());
    g_free = 5000000000LL;
    session->set_fileSize(5000000000LL, true);
    EXPECT_EQ(1, session->stop);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_NE(std::string::npos, boxes[0].find("5000000000")) << boxes[0];
    EXPECT_NE(std::string::npos, boxes[0].find(folder.Path().substr(0, 2))) << boxes[0];
    DWORD type;
    __int64 size = 5000000000LL;
    EXPECT_EQ(std::string((const char*)&size, 8), Value(32, "FileSize", &type));
}

// The free-space check of a size holds in 64 bits for any size the peer states; an unattended run
// shows no box (its log says why it stopped), and no mode shows a box of its own on the worker:
// the box is the download interface's.
TEST_F(SessionTest, AFileSizeOverTheFreeSpaceStopsTheRunInEveryMode)
{
    SetDiskFreeHookForTests(FreeSpace);
    orxtest::ScriptedUi ui;
    std::vector<std::string> systemBoxes;
    ScopedMessageBoxHandler handler([&](HWND, const char* text, const char*, UINT) {
        systemBoxes.push_back(text);
        return IDOK;
    });
    const struct {
        const char* name;
        __int64 size, free, stored;
        bool quiet, stops;
    } cases[] = {
        {"short, interactive", 5000000000LL, 5000000000LL, 0, false, true},
        {"short, unattended", 5000000000LL, 5000000000LL, 0, true, true},
        {"room for the size and a tenth", 1000, 1101, 0, false, false},
        {"the stored part needs no room", 1000, 901, 200, true, false},
        {"the largest size, interactive", LLONG_MAX, 1LL << 62, 0, false, true},
        {"the largest size, unattended", LLONG_MAX, 1LL << 62, 0, true, true},
        {"a tenth more is past 64 bits", LLONG_MAX - 5, LLONG_MAX - 1, 0, false, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.asks.clear();
        QvErrorHandler runLog;
        const std::string logPath = folder.File(("size" + std::to_string(++n) + ".log").c_str());
        runLog.SetLogPath(logPath.c_str());
        TestSession s;
        s.url = &url;
        s.log = &runLog;
        s.quiet = c.quiet;
        s.chunks.resumedBytes = c.stored;
        g_free = c.free;
        s.set_fileSize(c.size, true);
        EXPECT_EQ(c.size, s.fileSize);
        EXPECT_EQ(c.stops ? 1 : 0, s.stop);
        EXPECT_EQ(c.stops, s.PartsDriveShort());
        EXPECT_EQ(c.stops && !c.quiet ? 1u : 0u, ui.asks.size());
        if (!ui.asks.empty()) {
            EXPECT_EQ(0u, ui.asks[0].text.find("The size of f.bin is " + std::to_string(c.size) + " bytes."))
                << ui.asks[0].text;
            EXPECT_EQ("Orvex", ui.asks[0].caption);
            EXPECT_EQ((UINT)MB_OK, ui.asks[0].type & MB_TYPEMASK);
        }
        EXPECT_TRUE(systemBoxes.empty());
        std::string text;
        orxtest::ReadWholeFile(logPath, &text);
        EXPECT_EQ(c.stops, text.find("Not enough disk space to store files chunks, canceling download.\n") !=
                               std::string::npos)
            << text;
        EXPECT_EQ(c.stops && c.quiet, text.find("The size of f.bin is " + std::to_string(c.size)) != std::string::npos)
            << text;
    }
}

TEST_F(SessionTest, BindingTellsTheProgressWindow)
{
    ASSERT_EQ(0, session->SetDownlID(33, 1, 0, 0, -1, NULL));
    std::vector<WPARAM> ids;
    for (const Seen& s : progressSeen)
        ids.push_back(s.id);
    std::vector<WPARAM> expected = {ID_PRG_INFO_TEXT, ID_TRANSFER_INFO, ID_TRANSFER_INFO, ID_PRG_INFO_TEXT,
                                    ID_PRG_REDRAW_MISSING};
    EXPECT_EQ(expected, ids);
    EXPECT_EQ("Rebuilding old downloaded file parts...", progressSeen[0].text);
    EXPECT_EQ(1, progressSeen[1].a);
    EXPECT_EQ(0, progressSeen[2].a);
    EXPECT_EQ(ChListKey(33).Raw("0").size(), 0u);  // nothing stored before the first connection
}

std::string Le16(WORD v) { return std::string{(char)(v & 0xFF), (char)(v >> 8)}; }
std::string Le32(DWORD v) { return Le16((WORD)(v & 0xFFFF)) + Le16((WORD)(v >> 16)); }

// A PCM WAV file of 8000 samples per second, 16 bits, mono: 32,000 data bytes last 2 seconds.
std::string TwoSecondWav()
{
    std::string fmt = Le16(1) + Le16(1) + Le32(8000) + Le32(16000) + Le16(2) + Le16(16);
    std::string chunks = "fmt " + Le32((DWORD)fmt.size()) + fmt + "data" + Le32(32000) + std::string(32000, '\0');
    return "RIFF" + Le32((DWORD)chunks.size() + 4) + "WAVE" + chunks;
}

// A stored ZIP archive of one file "a.txt" holding "hello".
std::string OneFileZip()
{
    const std::string name = "a.txt", data = "hello";
    const DWORD crc = 0x3610A686;  // CRC-32 of "hello"
    std::string common = Le16(10) + Le16(0) + Le16(0) + Le16(0) + Le16(0x21) + Le32(crc) + Le32(5) + Le32(5) +
                         Le16((WORD)name.size());
    std::string local = "PK\x03\x04" + common + Le16(0) + name + data;
    std::string central = "PK\x01\x02" + Le16(20) + common + Le16(0) + Le16(0) + Le16(0) + Le16(0) + Le32(0) +
                          Le32(0) + name;
    std::string end = "PK\x05\x06" + Le16(0) + Le16(0) + Le16(1) + Le16(1) + Le32((DWORD)central.size()) +
                      Le32((DWORD)local.size()) + Le16(0);
    return local + central + end;
}

TEST_F(SessionTest, DescriptionFromTheFormatCheck)
{
    ASSERT_EQ(0, session->SetDownlID(34, 1, 0, 0, -1, NULL));
    const std::string wav = TwoSecondWav();
    ASSERT_TRUE(WriteWholeFile(folder.File("f.bin"), wav));
    url.extension = ".wav";
    session->fileSize = (__int64)wav.size();
    url.fGDFB = 2;
    url.set_description("Holiday");
    EXPECT_EQ(0, session->CheckFormat());
    EXPECT_STREQ("Holiday, WAV: 8000 samp per sec, 16 bits per samp, Length: 2 sec", url.description);
    EXPECT_EQ(3u, url.fGDFB);
    DWORD type;
    EXPECT_EQ(4u, Value(34, "fGDFB", &type).size());
}

TEST_F(SessionTest, ZipDirectoryWaitsForEveryRange)
{
    session->infoWnd = &infoHandle;
    ASSERT_TRUE(WriteWholeFile(folder.File("f.bin1"), OneFileZip()));
    url.fGDFE = 2;
    url.extension = ".zip";
    session->endPartFile = _strdup(folder.File("f.bin1").c_str());
    session->chunks.rebuilt = 1;  // no items yet
    session->CheckFormat();
    EXPECT_TRUE(info.CommandIds().empty());
    EXPECT_EQ(2u, url.fGDFE);
    EXPECT_TRUE(url.zipDirectory == nullptr);
    session->chunks.rebuilt = 0;
    session->CheckFormat();
    EXPECT_EQ(std::vector<WPARAM>{(WPARAM)ID_ZIP_PREVIEW_READY}, info.CommandIds());
    EXPECT_EQ(3u, url.fGDFE);
    EXPECT_TRUE(url.zipDirectory != nullptr);  // kept in the record for the zip preview
    free(session->endPartFile);
    session->endPartFile = NULL;
}

TEST_F(SessionTest, PartsRepeatingTheFileStartAreDropped)
{
    std::string work = folder.File("f.bin");
    std::string source = folder.File("src.bin");
    WritePatternFile(source, 100000);
    ChListKey key(35);
    key.Put(0, 1, 0);
    key.Put(1, -1, 50000);
    WriteWholeFile(work, PatternBytes(0, 3000));
    WriteWholeFile(work + "1", PatternBytes(0, 600));  // the server sent the file's start again
    WriteDownloadValues(35, work, 100000);
    session->fileSize = 100000;
    ASSERT_EQ(0, session->SetDownlID(35, 1, 0, 0, -1, NULL));
    FileFeedConnection first;
    first.url = &url;
    first.fileSize = 100000;
    first.end = 99999;
    first.source = source;
    first.downloadedCounter = &session->downloaded;
    ASSERT_EQ(0, session->chunks.InitFirst(&first, work.c_str()));
    ASSERT_EQ(kFileStartSampleSize, url.fileStartSampleLength);
    session->DropChunksMatchingFileStart();
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((work + "1").c_str()));
    EXPECT_EQ("0:-1:0", key.Chain());
    EXPECT_EQ(1, key.ValueCount());
    EXPECT_EQ(99999, first.end);
    // What the first part held before the run still counts: the byte count at the end agrees.
    EXPECT_EQ(3000, session->downloaded);
    first.partFile.Close();
}

} // namespace
