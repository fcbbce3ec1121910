// tests/scheduler/GrScheduleTest.cpp
#include "scheduler/GrSchedule.h"
#include "foundation/FixedText.h"
#include "platform/MessageBoxSeam.h"
#include "scheduler/ScheduleRule.h"
#include "tests/support/SchedulerTestClock.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <string>

namespace {

using orxtest::FixedNow;
using orxtest::g_now;
using orxtest::Le32;

class GrScheduleTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        m_previousClock = SetSchedulerClock(FixedNow);
    }
    void TearDown() override { SetSchedulerClock(m_previousClock); }

    orxtest::ScratchFolder m_folder{"gsd"};
    SchedulerClock m_previousClock = nullptr;
};

GrSchedule Sample()
{
    GrSchedule s;
    s.action = 2;
    s.period = 75;
    s.startTime = 0x0A0B0C0D;
    s.startDay = 0x01020304;
    s.stopTime = 0x11121314;
    s.weekdayMask = 0x41;
    s.projectId = 12;
    s.oneTime = 0;
    s.repeat = 1;
    s.openFileWhenDone = 1;
    s.hangUpModem = 0;
    s.exitWhenDone = 1;
    s.turnOffComputer = 0;
    s.force = 1;
    s.onceAt = 0;
    s.startEnabled = 1;
    s.stopEnabled = 1;
    s.fileToOpen = "C:\\run\\a.exe";  // 12 characters
    s.filePath = "C:\\elsewhere\\project12.gsd";
    return s;
}

TEST_F(GrScheduleTest, ConstructedEmpty)
{
    GrSchedule s;
    EXPECT_EQ(-1, s.projectId);
    EXPECT_EQ(0, s.action);
    EXPECT_EQ(0, s.lastStart);
    EXPECT_STREQ("", s.fileToOpen);
    EXPECT_STREQ("", s.filePath);
}

TEST_F(GrScheduleTest, WritesTheFileByteForByte)
{
    std::string expected = Le32(2) + Le32(75) + Le32(44) + Le32(0x0A0B0C0D) + Le32(0x01020304) +
                           Le32(0x11121314) + Le32(0x41) + Le32(12);
    expected += std::string("\x00\x01\x01\x00\x01\x00\x01\x00\x01\x01", 10) + std::string(2, '\0');
    expected += std::string("C:\\run\\a.exe", 12) + std::string(256, '\0');
    ASSERT_EQ(312u, expected.size());
    std::string path = m_folder.File("project12.gsd");
    ASSERT_TRUE(Sample().Write(path.c_str()));
    std::string written;
    ASSERT_TRUE(orxtest::ReadWholeFile(path, &written));
    EXPECT_EQ(expected, written);
    EXPECT_EQ(0, written[56]);
}

TEST_F(GrScheduleTest, ReadsBackEveryStoredFieldButThePath)
{
    std::string path = m_folder.File("project12.gsd");
    ASSERT_TRUE(Sample().Write(path.c_str()));
    GrSchedule read;
    read.filePath = path.c_str();
    ASSERT_TRUE(read.Read(path.c_str()));
    EXPECT_EQ(Sample().ToBytes(), read.ToBytes());
    EXPECT_STREQ(path.c_str(), read.filePath);

    GrSchedule empty = Sample();
    empty.fileToOpen = "";
    std::string bytes = empty.ToBytes();
    GrSchedule kept;
    kept.fileToOpen = "keep.txt";
    ASSERT_TRUE(kept.FromBytes(bytes.data(), bytes.size()));
    EXPECT_STREQ("keep.txt", kept.fileToOpen);
}

TEST_F(GrScheduleTest, DamagedFilesLeaveTheFieldsAsTheyWere)
{
    std::string good = Sample().ToBytes();
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"shorter than the header", good.substr(0, 43)},
        {"header only", good.substr(0, 44)},
        {"text offset past the end", good.substr(0, 8) + Le32(400) + good.substr(12)},
        {"text offset inside the header", good.substr(0, 8) + Le32(8) + good.substr(12)},
        {"text without terminator", good.substr(0, 44 + 12)},
        {"far too long", good + std::string(70000, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = m_folder.File("project1.gsd");
        ASSERT_TRUE(orxtest::WriteWholeFile(path, c.bytes));
        GrSchedule s;
        std::string before = s.ToBytes();
        EXPECT_FALSE(s.Read(path.c_str()));
        EXPECT_EQ(before, s.ToBytes());
    }
}

TEST_F(GrScheduleTest, AFailedWriteKeepsTheOldFileAndSaysSo)
{
    std::string path = m_folder.File("project3.gsd");
    ASSERT_TRUE(Sample().Write(path.c_str()));
    ASSERT_TRUE(CreateDirectoryA((path + ".new").c_str(), NULL));
    std::string caption, text;
    {
        ScopedMessageBoxHandler boxes([&](HWND owner, const char* t, const char* c, UINT flags) {
            EXPECT_EQ(NULL, owner);
            EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING), flags & MB_ICONMASK);
            text = t;
            caption = c;
            return IDOK;
        });
        EXPECT_FALSE(GrSchedule().Write(path.c_str()));
    }
    EXPECT_EQ("Saving grabber project", caption);
    EXPECT_EQ(0u, text.find("Cannot open the file \"" + path + "\"\r\n\r\n"));
    std::string after;
    ASSERT_TRUE(orxtest::ReadWholeFile(path, &after));
    EXPECT_EQ(Sample().ToBytes(), after);
    RemoveDirectoryA((path + ".new").c_str());
}

TEST_F(GrScheduleTest, PeriodicProjectRepeatsUntilItsStopTime)
{
    GrSchedule s;
    s.startEnabled = 1;
    s.stopEnabled = 1;
    s.repeat = 1;
    s.period = 60;
    s.weekdayMask = 127;
    s.startTime = TimeTo32(MakeLocalTime(2005, 1, 1, 8, 0));
    s.stopTime = TimeTo32(MakeLocalTime(2005, 1, 1, 10, 30));
    std::vector<int> started;
    for (int minute = 7 * 60; minute < 12 * 60; ++minute) {
        g_now = MakeLocalTime(2026, 12, 21, minute / 60, minute % 60);
        if (s.IsTimeToStart())
            started.push_back(minute);
        EXPECT_EQ(minute == 10 * 60 + 30, s.IsTimeToStop()) << minute;
    }
    EXPECT_EQ((std::vector<int>{8 * 60, 9 * 60, 10 * 60}), started);
}

// Only the low byte of the mask names weekdays; a zero period never divides.
TEST_F(GrScheduleTest, MaskLowByteAndZeroPeriod)
{
    GrSchedule s;
    s.startEnabled = 1;
    s.weekdayMask = 0x100;
    s.startTime = TimeTo32(MakeLocalTime(2005, 1, 1, 8, 0));
    g_now = MakeLocalTime(2026, 12, 21, 8, 0);
    EXPECT_FALSE(s.IsTimeToStart());
    s.weekdayMask = 0x101;  // Monday
    EXPECT_TRUE(s.IsTimeToStart());
    s.repeat = 1;
    s.period = 0;
    g_now = MakeLocalTime(2026, 12, 21, 9, 0);
    EXPECT_FALSE(s.IsTimeToStart());
}

} // namespace
