// tests/grabber/engine/GrabberProjectListTest.cpp
// The schedule list: the schedules of catalogued projects loaded from their files, the start and
// stop commands posted to the main window on the scheduler's clock, files written and deleted.
#include "grabber/engine/GrabberProjectList.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "grabber/engine/GrabberProjectCatalog.h"
#include "scheduler/GrSchedule.h"
#include "scheduler/ScheduleRule.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/SchedulerTestClock.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <windows.h>

namespace {

class GrabberProjectListTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        m_previousClock = SetSchedulerClock(orxtest::FixedNow);
        m_saved = g_userDataFolder;
        g_userDataFolder = (m_folder.Path() + "data\\").c_str();
        ASSERT_EQ(0, m_catalog.Load());
        m_catalog.Append(1, "Both at eight", "C:\\p\\project1.oxk");
        m_catalog.Append(2, "Nine", "C:\\p\\project2.oxk");
        ASSERT_TRUE(CreateFolderLevels(Projects().c_str()));
    }
    void TearDown() override
    {
        g_userDataFolder = m_saved;
        SetSchedulerClock(m_previousClock);
    }
    std::string Projects() const { return m_folder.Path() + "data\\Grabber\\Projects\\"; }
    // A schedule starting (and, with stop, stopping) every day at the hour.
    void WriteSchedule(long id, int startHour, int stopHour)
    {
        GrSchedule s;
        s.projectId = id;
        s.action = 2;
        s.startEnabled = 1;
        s.weekdayMask = 0x7F;
        s.startTime = TimeTo32(MakeLocalTime(2026, 1, 5, startHour, 0));
        s.stopEnabled = stopHour >= 0;
        s.stopTime = TimeTo32(MakeLocalTime(2026, 1, 5, stopHour >= 0 ? stopHour : 0, 0));
        ASSERT_TRUE(s.Write((Projects() + "project" + std::to_string(id) + ".gsd").c_str()));
    }
    std::vector<std::pair<WPARAM, LPARAM>> Check(GrabberProjectList& list, int hour)
    {
        orxtest::g_now = MakeLocalTime(2026, 12, 21, hour, 0);
        m_window.Clear();
        list.CheckSchedules(m_window.Handle());
        m_window.PumpPending();
        std::vector<std::pair<WPARAM, LPARAM>> posted;
        for (const auto& m : m_window.Messages())
            if (m.message == WM_COMMAND)
                posted.push_back({m.wParam, m.lParam});
        return posted;
    }
    bool Exists(const char* name) const
    {
        return GetFileAttributesA((Projects() + name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    orxtest::ScratchFolder m_folder{"grlist"};
    CString m_saved;
    SchedulerClock m_previousClock = nullptr;
    GrabberProjectCatalog m_catalog;
    orxtest::MessageRecorder m_window;
};

typedef std::vector<std::pair<WPARAM, LPARAM>> Posted;

TEST_F(GrabberProjectListTest, OnlyCataloguedProjectsAreLoadedAndChecked)
{
    WriteSchedule(1, 8, 8);
    WriteSchedule(2, 9, -1);
    WriteSchedule(3, 8, -1);  // a project the catalog does not hold
    ASSERT_TRUE(orxtest::WriteWholeFile(Projects() + "broken.gsd", "not a schedule"));
    GrabberProjectList list(&m_catalog);
    EXPECT_TRUE(list.FolderExists());
    EXPECT_EQ(2, list.GetCount());
    ASSERT_NE(nullptr, list.FindById(1));
    EXPECT_EQ(Projects() + "project1.gsd", list.FindById(1)->filePath.GetString());
    EXPECT_EQ(nullptr, list.FindById(3));
    EXPECT_TRUE(Exists("project3.gsd"));  // left where it is
    // Start and stop at one minute: both, start first.
    EXPECT_EQ((Posted{{5188, 1}, {5189, 1}}), Check(list, 8));
    EXPECT_EQ((Posted{{5188, 2}}), Check(list, 9));
    EXPECT_EQ(Posted{}, Check(list, 10));
}

TEST_F(GrabberProjectListTest, SchedulesAreAddedAndRemovedWithTheirFiles)
{
    GrabberProjectList list(&m_catalog);
    EXPECT_EQ(0, list.GetCount());
    GrSchedule* schedule = new GrSchedule;
    schedule->projectId = 2;
    schedule->startEnabled = 1;
    schedule->weekdayMask = 0x7F;
    schedule->startTime = TimeTo32(MakeLocalTime(2026, 1, 5, 11, 0));
    list.Add(schedule);
    EXPECT_EQ(Projects() + "project2.gsd", schedule->filePath.GetString());
    EXPECT_TRUE(Exists("project2.gsd"));
    EXPECT_EQ((Posted{{5188, 2}}), Check(list, 11));
    GrabberProjectList reloaded(&m_catalog);
    ASSERT_NE(nullptr, reloaded.FindById(2));
    list.Remove(7);
    EXPECT_EQ(1, list.GetCount());
    list.Remove(2);
    EXPECT_EQ(0, list.GetCount());
    EXPECT_FALSE(Exists("project2.gsd"));
    WriteSchedule(5, 8, -1);
    list.DeleteScheduleFile(5);
    EXPECT_FALSE(Exists("project5.gsd"));
    EXPECT_EQ(Posted{}, Check(list, 11));
}

TEST_F(GrabberProjectListTest, AFolderThatCannotBeMadeLeavesTheListEmptyAndSilent)
{
    ASSERT_TRUE(orxtest::WriteWholeFile(m_folder.File("file"), "in the way"));
    g_userDataFolder = (m_folder.Path() + "file\\").c_str();
    GrabberProjectList list(&m_catalog);
    EXPECT_FALSE(list.FolderExists());
    EXPECT_EQ(0, list.GetCount());
}

} // namespace
