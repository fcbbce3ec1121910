// grabber/engine/Gr.cpp
#include "grabber/engine/Gr.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/SettingsKey.h"
#include "grabber/engine/GrabberProjectCatalog.h"
#include "grabber/engine/GrabberProjectList.h"
#include "grabber/engine/GrMessages.h"
#include "platform/OrxMessageBox.h"
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// The id last handed out since the program started.
long g_lastProjectId = 0;

void LogLine(const char* format, long value)
{
    char line[160];
    std::snprintf(line, sizeof(line), format, value);
    GlobalErrorLog().Write(line, 1);
}

} // namespace

#ifdef ORX_TEST_SEAMS
void SetLastProjectIdForTests(long id)
{
    g_lastProjectId = id;
}
#endif

void Gr::HandBackProjectId(long id)
{
    if (id == g_lastProjectId && g_lastProjectId > 0)
        --g_lastProjectId;
}

Gr::Gr()
    : categories(NULL),
      otherRootShown(0),
      mainRootShown(0),
      wizardWnd(NULL),
      siteWnd(NULL),
      mainWnd(NULL),
      useAuthorization(0),
      useManualLogin(0),
      denyLogout(0),
      logoutUrlHasWildcard(0),
      isSPC(0),
      scheduledRun(0),
      projectId(1),
      inCatalog(false),
      sp(0),
      ff(0),
      fd(0),
      fp(0),
      fe(0),
      helpersStarted(0),
      downloadsStarted(0),
      downloadsEnded(0),
      closing(0),
      discardProject(0),
      passSuspended(0),
      pumping(0),
      runFinished(0),
      exploreWasActive(0),
      downloadWasActive(0),
      checkForChanges(0),
      scheduleRedownload(0),
      scheduleCheckChanges(0),
      projectSaved(0),
      packOnClose(1),
      paused(0),
      exploreQueueActive(0),
      downloadQueueActive(0),
      firstExploreCandidate(0),
      firstRetryCandidate(0),
      diskCheckCounter(0),
      parseSlotFree(1),
      asyncThread(NULL),
      helperThread(NULL),
      asyncWnd(NULL),
      helperWnd(NULL),
      savedW2KLpk(1),
      m_holdsBrowserSettings(false),
      m_loadResult(0),
      m_diskFullTold(false)
{
    folderTable.reserve(kFolderTableGrowth);
    SetPID();
    CoInitialize(NULL);
    HoldBrowserSettings();
    GetWW();
}

Gr::~Gr()
{
    // Nothing is freed while a window's thread may still run a handler on this engine.
    try {
        Teardown();
        // The run's cache file and the copies it kept are of no use to a later engine.
        linkTable.cache.Clear();
    } catch (...) {
        GrLogUnk("destr");
    }
    ReleaseBrowserSettings();
    CoUninitialize();
}

void Gr::SetPID()
{
    long id = 1;
    HKEY key = NULL;
    LONG result =
        RegCreateKeyExA(HKEY_CURRENT_USER, kGrabberStsKey, 0, NULL, 0, KEY_READ | KEY_WRITE, NULL, &key, NULL);
    if (result != ERROR_SUCCESS) {
        LogLine("Gr SetPID:RegCrKey failed, err=%ld\n", result);
    } else {
        DWORD type = 0, value = 0, size = sizeof(value);
        result = RegQueryValueExA(key, "maxProjectID", NULL, &type, reinterpret_cast<BYTE*>(&value), &size);
        if (result == ERROR_SUCCESS && type == REG_DWORD && value < 0x7FFFFFFF)
            id = static_cast<long>(value) + 1;
        else if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND)
            LogLine("Gr SetPID:RegQVE failed, err=%ld\n", result);
        RegCloseKey(key);
    }
    if (g_lastProjectId >= id)
        id = g_lastProjectId + 1;
    // A registry value older than the catalog (a reset, a restored profile) must not hand out the id
    // of a project still listed: its traces would be deleted below.
    GrabberProjectCatalog& catalog = GetGrabberProjectCatalog();
    if (catalog.filePath.IsEmpty())
        catalog.Load();
    for (int i = 0; i < catalog.GetCount(); ++i)
        if (catalog.GetAt(i).id >= id && catalog.GetAt(i).id < 0x7FFFFFFF)
            id = catalog.GetAt(i).id + 1;
    g_lastProjectId = id;
    projectId = id;
    DelSpRK(id);
    GetGrabberProjectList().DeleteScheduleFile(id);
}

void Gr::StoreMaxPID()
{
    HKEY key = NULL;
    const LONG result =
        RegCreateKeyExA(HKEY_CURRENT_USER, kGrabberStsKey, 0, NULL, 0, KEY_READ | KEY_WRITE, NULL, &key, NULL);
    if (result != ERROR_SUCCESS) {
        LogLine("Gr SetPID:RegCrKey failed, err=%ld\n", result);
        return;
    }
    DWORD type = 0, value = 0, size = sizeof(value);
    DWORD stored = static_cast<DWORD>(projectId);
    if (RegQueryValueExA(key, "maxProjectID", NULL, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
        type == REG_DWORD && value > stored)
        stored = value;
    RegSetValueExA(key, "maxProjectID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stored), sizeof(stored));
    RegCloseKey(key);
}

void Gr::DelSpRK(long id)
{
    char path[160];
    std::snprintf(path, sizeof(path), "%s\\Projects\\%ld", kGrabberStsKey, id);
    RegDeleteTreeA(HKEY_CURRENT_USER, path);
    RegDeleteKeyA(HKEY_CURRENT_USER, path);
}

CString Gr::TemporaryFolder()
{
    CString temp = ReadSettingString("TempPath", "");
    const DWORD attributes = temp.IsEmpty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(temp);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        temp = g_programFolder;
    char longPath[MAX_PATH];
    const DWORD length = GetLongPathNameA(temp, longPath, sizeof(longPath));
    if (length > 0 && length < sizeof(longPath))
        temp = longPath;
    if (!temp.IsEmpty() && temp[temp.GetLength() - 1] != '\\')
        temp += '\\';
    return temp;
}

CString Gr::GrabberDataFolder()
{
    return TemporaryFolder() + "GrabberData\\";
}

int Gr::CrTmpF()
{
    const CString data = GrabberDataFolder();
    // An existing folder, or one we may not create but may use, will do.
    if (!CreateDirectoryA(data, NULL) && GetLastError() != ERROR_ALREADY_EXISTS &&
        GetLastError() != ERROR_ACCESS_DENIED)
        return FailFolder(data, GetLastError());
    char user[256];
    DWORD size = sizeof(user);
    CString userFolder = data + "default_user\\";
    if (GetUserNameA(user, &size) && user[0])
        userFolder = data + user + "\\";
    if (!CreateDirectoryA(userFolder, NULL) && GetLastError() != ERROR_ALREADY_EXISTS) {
        userFolder = data + "default_user\\";
        if (!CreateDirectoryA(userFolder, NULL) && GetLastError() != ERROR_ALREADY_EXISTS)
            return FailFolder(userFolder, GetLastError());
    }
    const long now = static_cast<long>(std::time(NULL));
    std::srand(static_cast<unsigned>(now));
    CString run;
    run.Format("%s%lda%ld\\", userFolder.GetString(), now, static_cast<long>(std::rand()));
    if (!CreateDirectoryA(run, NULL) && GetLastError() != ERROR_ALREADY_EXISTS)
        return FailFolder(run, GetLastError());
    tmpFolder = run;
    WideString base;
    base.AssignMultiByte(tmpFolder + "grprdb", CP_ACP);
    itemStore.Open(base.GetText(), false);
    linkTable.cache.Open(base.GetText(), false);
    return 0;
}

int Gr::FailFolder(const char* folder, DWORD error)
{
    CString text;
    text.Format(GetFixedText(20386), folder, static_cast<long>(error));
    GlobalErrorLog().Write(text, 1);
    OrxMessageBox(NULL, text, GetFixedText(20387), MB_OK | MB_ICONWARNING | MB_TOPMOST);
    return kFolderNotCreated;
}
