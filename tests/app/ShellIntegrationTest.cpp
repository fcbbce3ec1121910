// tests/app/ShellIntegrationTest.cpp
// The 64-bit system's branch of the shell integration, run in this 32-bit process: the event
// monitor program is started, hidden, from the program's folder, unless it runs already or the
// installer started the program.
#include "app/ShellIntegration.h"
#include "foundation/AppGlobals.h"
#include "foundation/WideString.h"
#include "foundation/WindowsVersion.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <string>

namespace {

std::string RecorderFixture()
{
    char self[MAX_PATH];
    GetModuleFileNameA(NULL, self, MAX_PATH);
    std::string path(self);
    path.resize(path.rfind('\\'));
    return path + "\\app\\module_fixtures\\OrxIntegrator64.exe";
}

class ShellIntegration64Test : public testing::Test {
protected:
    void SetUp() override
    {
        m_savedFolder = g_programFolder;
        m_savedFolderW = g_programFolderW;
        m_savedKnown = g_programFolderKnown;
        m_savedVista = g_isVistaOrLater;
        g_isVistaOrLater = true;
        g_programFolderKnown = true;
    }
    void TearDown() override
    {
        g_programFolder = m_savedFolder.c_str();
        g_programFolderW = m_savedFolderW;
        g_programFolderKnown = m_savedKnown;
        g_isVistaOrLater = m_savedVista;
    }
    // A program folder holding the stand-in of the 64-bit integration program.
    void UseFolder(const orxtest::ScratchFolder& folder)
    {
        ASSERT_TRUE(CopyFileA(RecorderFixture().c_str(), folder.File("OrxIntegrator64.exe").c_str(), FALSE));
        g_programFolder = folder.Path().c_str();
        g_programFolderW.AssignMultiByte(folder.Path().c_str(), CP_ACP);
    }
    static bool Started(const orxtest::ScratchFolder& folder, std::string* record)
    {
        return orxtest::ReadWholeFile(folder.File("started.txt"), record);
    }

    std::string m_savedFolder;
    WideString m_savedFolderW;
    bool m_savedKnown = false;
    bool m_savedVista = false;
};

TEST_F(ShellIntegration64Test, StartsTheEventMonitorOnlyWhenItIsNeeded)
{
    // The installer's start, and a start while the monitor holds its mutex, start nothing.
    orxtest::ScratchFolder installer("i64"), running("r64"), normal("n64");
    UseFolder(installer);
    RunShellIntegration(true, true);
    UseFolder(running);
    HANDLE monitor = CreateMutexA(NULL, FALSE, "Local\\OrxEventMonitor");
    ASSERT_TRUE(monitor != NULL);
    RunShellIntegration(false, true);
    CloseHandle(monitor);

    UseFolder(normal);
    HANDLE change = FindFirstChangeNotificationA(normal.Path().c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
    ASSERT_NE(INVALID_HANDLE_VALUE, change);
    RunShellIntegration(false, true);
    std::string record;
    for (DWORD start = GetTickCount(); !Started(normal, &record) && GetTickCount() - start < 30000;) {
        WaitForSingleObject(change, 30000 - (GetTickCount() - start));
        FindNextChangeNotification(change);
    }
    FindCloseChangeNotification(change);
    ASSERT_FALSE(record.empty());
    std::string folder = normal.Path();
    folder.pop_back();
    char expected[512];
    std::snprintf(expected, sizeof(expected), "-runcm\n%s\n%d\n", folder.c_str(), SW_HIDE);
    EXPECT_EQ(0, _stricmp(expected, record.c_str())) << record;

    // The two earlier calls were made first: had they started the program, it would have been
    // created before this one.
    EXPECT_FALSE(Started(installer, &record)) << record;
    EXPECT_FALSE(Started(running, &record)) << record;
}

} // namespace
