// tests/integration/PendingFileOperationsTest.cpp
#include "integration/CBrowsersIntegrator.h"
#include "foundation/AppGlobals.h"
#include "foundation/WindowsVersion.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <string>

namespace {

const char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const char kPending[] = "PendingFileRenameOperations";

std::string Multi(std::initializer_list<const char*> strings)
{
    std::string out;
    for (const char* s : strings)
        out += std::string(s) + '\0';
    return out;
}

class PendingFileOperationsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "MachineStandIn", 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                                                 &machine, NULL));
        SetIntegrationMachineRootForTests(machine);
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(machine, kSessionManager, 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                                                 &session, NULL));
        SetWindowsFolderForTests(folder.Path().substr(0, folder.Path().size() - 1).c_str());
        nt = g_isNtFamily;
    }
    void TearDown() override
    {
        g_isNtFamily = nt;
        SetWindowsFolderForTests(nullptr);
        SetIntegrationMachineRootForTests(NULL);
        RegCloseKey(session);
        RegCloseKey(machine);
    }
    std::string ReadList(DWORD* type)
    {
        char data[4096];
        DWORD size = sizeof(data);
        if (RegQueryValueExA(session, kPending, NULL, type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS)
            return "<none>";
        return std::string(data, size);
    }
    std::string WinInit()
    {
        std::string text;
        return orxtest::ReadWholeFile(folder.File("WinInit.Ini"), &text) ? text : "<none>";
    }

    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder folder{"pend"};
    HKEY machine = NULL, session = NULL;
    bool nt = true;
};

// Only pairs that delete this very file go: renames of it stay, a rename whose destination is the
// file and that stands last is no delete, and a list that is not pairs is left alone.
TEST_F(PendingFileOperationsTest, CancelsOnlyPendingDeletesOfTheFile)
{
    g_isNtFamily = true;
    const char* const ours = "\\??\\C:\\Orx\\OrxApp.exe";
    const struct {
        const char* label;
        DWORD type;
        std::string before;
        std::string after;
    } cases[] = {
        {"delete among others", REG_MULTI_SZ, Multi({"\\??\\C:\\a", "", ours, "", "\\??\\C:\\b", "!\\??\\C:\\c", ""}),
         Multi({"\\??\\C:\\a", "", "\\??\\C:\\b", "!\\??\\C:\\c", ""})},
        {"two deletes, other case", REG_MULTI_SZ, Multi({ours, "", "\\??\\c:\\orx\\ORXAPP.EXE", "", ""}), Multi({""})},
        {"rename kept", REG_MULTI_SZ, Multi({ours, "!\\??\\C:\\Orx\\New.exe", ""}),
         Multi({ours, "!\\??\\C:\\Orx\\New.exe", ""})},
        {"destination last", REG_MULTI_SZ, Multi({"\\??\\C:\\t.exe", ours, ""}), Multi({"\\??\\C:\\t.exe", ours, ""})},
        {"longer name", REG_MULTI_SZ, Multi({"\\??\\C:\\Orx\\OrxApp.exe.old", "", ""}),
         Multi({"\\??\\C:\\Orx\\OrxApp.exe.old", "", ""})},
        {"odd list", REG_MULTI_SZ, Multi({ours, "", "\\??\\C:\\x"}), Multi({ours, "", "\\??\\C:\\x"})},
        {"not a list", REG_BINARY, Multi({ours, "", ""}), Multi({ours, "", ""})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RegSetValueExA(session, kPending, 0, c.type, reinterpret_cast<const BYTE*>(c.before.data()),
                       static_cast<DWORD>(c.before.size()));
        CBrowsersIntegrator::CancelPendingDelete("C:\\Orx\\OrxApp.exe");
        DWORD type = 0;
        EXPECT_EQ(c.after, ReadList(&type));
        EXPECT_EQ(c.type, type);
    }
    RegDeleteValueA(session, kPending);
    CBrowsersIntegrator::CancelPendingDelete("C:\\Orx\\OrxApp.exe");
    DWORD type = 0;
    EXPECT_EQ("<none>", ReadList(&type));
}

// At start the deletes of the program's own files in the system, program and data folders go; a
// delete of another file in the program folder stays.
TEST_F(PendingFileOperationsTest, OwnPendingDeletesAreCancelledAtStart)
{
    g_isNtFamily = true;
    char system[MAX_PATH] = "";
    ASSERT_NE(0u, GetSystemDirectoryA(system, MAX_PATH));
    const CString savedFolder = g_programFolder, savedData = g_userDataFolder;
    const bool savedKnown = g_programFolderKnown;
    g_programFolder = "C:\\Orx\\";
    g_programFolderKnown = true;
    g_userDataFolder = "C:\\Data\\";
    const std::string drivers = std::string("\\??\\") + system + "\\drivers\\";
    const std::string list = Multi({(drivers + "orxtdi.sys").c_str(), "", (drivers + "orxwfp.sys").c_str(), "",
                                    "\\??\\C:\\Orx\\OrxApp.exe", "", "\\??\\C:\\Orx\\orxbrbtn64.dll", "",
                                    "\\??\\C:\\Orx\\Other.dll", "", "\\??\\C:\\Data\\orxmzcc3\\chrome.manifest", "",
                                    "\\??\\C:\\Data\\orxmzcc3\\components2\\orxmzcc.dll", "", ""});
    RegSetValueExA(session, kPending, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list.data()),
                   static_cast<DWORD>(list.size()));
    CBrowsersIntegrator::CancelOwnPendingDeletes();
    g_programFolder = savedFolder;
    g_programFolderKnown = savedKnown;
    g_userDataFolder = savedData;
    DWORD type = 0;
    EXPECT_EQ(Multi({"\\??\\C:\\Orx\\Other.dll", "", ""}), ReadList(&type));
}

// Windows 95/98/Me keep the list in "WinInit.Ini": a replacement goes first in its "[Rename]"
// section (made at the end when missing) and once only.
TEST_F(PendingFileOperationsTest, ReplacementOnWindows98GoesIntoWinInit)
{
    g_isNtFamily = false;
    const std::string line = "C:\\ORX\\ORXMZCC.DLL=C:\\ORX\\NEW.DLL\r\n";
    const struct {
        const char* label;
        const char* before;  // null: no file
        std::string after;
    } cases[] = {
        {"no file", nullptr, "[Rename]\r\n" + line},
        {"no section", "[Other]\r\nA=B\r\n", "[Other]\r\nA=B\r\n[Rename]\r\n" + line},
        {"section", "[Rename]\r\nNUL=C:\\X\r\n[Other]\r\n", "[Rename]\r\n" + line + "NUL=C:\\X\r\n[Other]\r\n"},
        {"already there", "[Rename]\r\nC:\\ORX\\ORXMZCC.DLL=C:\\ORX\\NEW.DLL\r\n",
         "[Rename]\r\nC:\\ORX\\ORXMZCC.DLL=C:\\ORX\\NEW.DLL\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        DeleteFileA(folder.File("WinInit.Ini").c_str());
        if (c.before)
            ASSERT_TRUE(orxtest::WriteWholeFile(folder.File("WinInit.Ini"), c.before));
        EXPECT_TRUE(CBrowsersIntegrator::ScheduleReplaceOnReboot("C:\\ORX\\NEW.DLL", "C:\\ORX\\ORXMZCC.DLL"));
        EXPECT_EQ(c.after, WinInit());
    }
}

// A cancel on Windows 95/98/Me removes the deletes of the file in the "[Rename]" section only.
TEST_F(PendingFileOperationsTest, CancelOnWindows98TouchesOnlyTheRenameSection)
{
    g_isNtFamily = false;
    const struct {
        const char* label;
        const char* before;
        const char* after;
    } cases[] = {
        {"section", "[Rename]\r\nNUL=C:\\ORX\\A.DLL\r\nC:\\K=C:\\L\r\nnul=c:\\orx\\a.dll\r\n[Other]\r\nNUL=C:\\ORX\\A.DLL\r\n",
         "[Rename]\r\nC:\\K=C:\\L\r\n[Other]\r\nNUL=C:\\ORX\\A.DLL\r\n"},
        {"no section", "[Other]\r\nNUL=C:\\ORX\\A.DLL\r\n", "[Other]\r\nNUL=C:\\ORX\\A.DLL\r\n"},
        {"rename kept", "[Rename]\r\nC:\\ORX\\A.DLL=C:\\N\r\n", "[Rename]\r\nC:\\ORX\\A.DLL=C:\\N\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(orxtest::WriteWholeFile(folder.File("WinInit.Ini"), c.before));
        CBrowsersIntegrator::CancelPendingDelete("C:\\ORX\\A.DLL");
        EXPECT_EQ(c.after, WinInit());
    }
}

} // namespace

// Run by ReplaceAfterRestartTest.sh in a Wine prefix of its own, which it then restarts: a file
// held open is replaced, an uninstaller's delete of the program file is cancelled while another
// program's stays, and a replacement written as Windows 98 does goes through "WinInit.Ini".
ORX_TEST_CHILD(schedule_in_scratch_prefix)
{
    const std::string folder = orxtest::ChildArgument();
    HANDLE held = CreateFileA((folder + "orxmzcc.dll").c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (held == INVALID_HANDLE_VALUE)
        return 10;
    g_isNtFamily = true;
    if (!CBrowsersIntegrator::ScheduleReplaceOnReboot((folder + "new.dll").c_str(), (folder + "orxmzcc.dll").c_str()))
        return 11;
    CloseHandle(held);
    if (!MoveFileExA((folder + "OrxApp.exe").c_str(), NULL, MOVEFILE_DELAY_UNTIL_REBOOT) ||
        !MoveFileExA((folder + "other.txt").c_str(), NULL, MOVEFILE_DELAY_UNTIL_REBOOT))
        return 12;
    g_programFolder = folder.c_str();
    g_exePath = (folder + "OrxApp.exe").c_str();
    g_programFolderKnown = true;
    CBrowsersIntegrator::CancelOwnPendingDeletes();
    g_isNtFamily = false;
    if (!CBrowsersIntegrator::ScheduleReplaceOnReboot((folder + "new98.dll").c_str(), (folder + "orx98.dll").c_str()))
        return 13;
    return 0;
}
