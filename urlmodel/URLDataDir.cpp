// urlmodel/URLDataDir.cpp
// The download's temporary data folder, its temporary file and log names, and their deletion.
#include "urlmodel/URL.h"
#include "urlmodel/QvErrorHandler.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/SettingsKey.h"
#include "platform/OrxMessageBox.h"
#include "platform/mfc/CException.h"
#include "platform/TextHelpers.h"
#include <direct.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>

namespace {

const char kGrabberProjectsKey[] = "Software\\OrvexData\\GrabberSts\\Projects\\";

// Names of site-grabber files count up during the run.
LONG g_grabberNameCounter = 0;

const char* TextOr(LangTextId id, const char* english)
{
    const char* text = GetFixedText(id);
    return text && *text ? text : english;
}

bool IsFolder(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// 0 when made, else the run-time library's error number.
int MakeFolder(const char* path)
{
    return _mkdir(path) == 0 ? 0 : errno;
}

// A REG_SZ value of at most maxBytes bytes; false when missing, of another type or longer.
bool ReadText(HKEY key, const char* name, DWORD maxBytes, CString& text)
{
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, name, NULL, &type, NULL, &size) != ERROR_SUCCESS || type != REG_SZ || size > maxBytes)
        return false;
    char* buffer = text.GetBuffer((int)size + 1);
    DWORD read = size;
    LONG rc = RegQueryValueExA(key, name, NULL, &type, (BYTE*)buffer, &read);
    buffer[rc == ERROR_SUCCESS && read <= size ? read : 0] = 0;
    text.ReleaseBuffer();
    return rc == ERROR_SUCCESS;
}

void WriteText(HKEY key, const char* name, const char* text)
{
    RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)text, (DWORD)std::strlen(text) + 1);
}

// "Software\OrvexData\GrabberSts\Projects\<project>\<item>\", its parents created in turn.
HKEY CreateGrabberItemKey(long project, long item)
{
    CString paths[3];
    paths[0] = kGrabberProjectsKey;
    paths[1].Format("%s%ld\\", kGrabberProjectsKey, project);
    paths[2].Format("%s%ld\\%ld\\", kGrabberProjectsKey, project, item);
    HKEY key = NULL;
    for (const CString& path : paths) {
        if (key)
            RegCloseKey(key);
        key = NULL;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL, &key,
                            NULL) != ERROR_SUCCESS)
            return NULL;
    }
    return key;
}

HKEY OpenGrabberItemKey(long project, long item)
{
    CString path;
    path.Format("%s%ld\\%ld\\", kGrabberProjectsKey, project, item);
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return NULL;
    return key;
}

// The replaced characters and the Windows rules against control characters and trailing dots or
// blanks.  Done before the name is cut, so the extension that the cut keeps is the real one.
void CleanFileName(CString& name)
{
    for (int i = 0; i < name.GetLength(); ++i) {
        unsigned char c = (unsigned char)name[i];
        if (c < 0x20 || std::strchr(":*?|<>\"\\%/", c))
            name.SetAt(i, '-');
    }
    name.TrimRight(". ");
}

// 30 characters and a short extension.
void CutFileName(CString& name)
{
    if (name.GetLength() <= 30)
        return;
    int dot = name.ReverseFind('.');
    CString extension = dot >= 0 ? name.Mid(dot) : CString();
    name = extension.GetLength() <= 6 && dot >= 0 ? name.Left(30) + extension : name.Left(30);
    name.TrimRight(". ");
}

// No device name, also not once a part number is appended ("COM" + "1").
void AvoidDeviceName(CString& name)
{
    int dot = name.Find('.');
    CString stem = dot >= 0 ? name.Left(dot) : name;
    stem.TrimRight(' ');
    bool partNumberMakesDevice =
        dot < 0 && (stem.CompareNoCase("COM") == 0 || stem.CompareNoCase("LPT") == 0);
    if (IsDeviceName(stem.GetString(), stem.GetLength()) || partNumberMakesDevice)
        name.Insert(0, '_');
}

// The last part of the download's file name: a query's last value, else the text after the last
// '?' or '/'.
CString NamePartOf(const char* fileName)
{
    CString name(fileName ? fileName : "");
    if (name.Find('?') >= 0) {
        int question = name.ReverseFind('?');
        int slash = name.ReverseFind('/');
        int equals = name.ReverseFind('=');
        if (equals > question && equals > slash)
            name = name.Mid(equals + 1);
        else if (question > slash)
            name = name.Mid(question + 1);
        else
            name = name.Mid(slash + 1);
    }
    return name;
}

} // namespace

namespace {

FolderFailureNotice volatile g_folderFailureNotice = nullptr;

class DataDirBuilder {
public:
    explicit DataDirBuilder(URL& url) : m_url(url) {}

    // The folder failed: the program error log and a box tell the user.
    void ReportFolderFailure(const char* folder, int error)
    {
        CString text;
        text.Format(TextOr(20386, "Cannot create folder %s, error code = %ld\n"), folder, (long)error);
        if (m_url.errorLog)
            m_url.errorLog->Write(text, 1);
        else
            GlobalErrorLog().Write(text, 1);
        const char* caption = TextOr(20387, "Error");
        if (g_folderFailureNotice)
            g_folderFailureNotice(text, caption);
        else
            OrxMessageBox(NULL, text, caption, MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND);
    }

    void Log(const char* text)
    {
        if (m_url.log)
            m_url.log->Write(text);
    }

    void SetLogName(const CString& folder, const CString& name, long id)
    {
        if (m_url.log)
            m_url.log->SetLogFileName(folder, name, id);
    }

    // Drive and folder of the temporary root, with its final backslash.
    CString TemporaryRoot()
    {
        CString root;
        if (OpenGlobalOrxRegKey()) {
            root = ReadSettingString("TempPath", "");
            if (!root.IsEmpty() && root[root.GetLength() - 1] != '\\')
                root += '\\';
        }
        if (root.IsEmpty() || !IsFolder(root)) {
            if (!g_userDataFolder.IsEmpty() && IsFolder(g_userDataFolder)) {
                root = g_userDataFolder;
                if (g_orxRegKey)
                    WriteSettingString("TempPath", root);
            } else {
                char path[MAX_PATH + 1] = "";
                DWORD n = GetModuleFileNameA(NULL, path, MAX_PATH);
                path[n <= MAX_PATH ? n : MAX_PATH] = 0;
                root = path;
            }
        }
        char drive[_MAX_DRIVE] = "";
        char dir[_MAX_DIR] = "";
        _splitpath(root, drive, dir, NULL, NULL);
        return CString(drive) + dir;
    }

    // DwnlData and the Windows user's folder in it; 0 or 30022.
    int MakeUserFolder(const CString& root, CString& userFolder)
    {
        CString data;
        data.Format("%s%s\\", (LPCSTR)root, "DwnlData");
        int error = MakeFolder(data);
        if (error && error != EEXIST && error != EACCES) {
            ReportFolderFailure(data, error);
            return 30022;
        }
        char user[64] = "";
        DWORD size = sizeof(user);
        if (!GetUserNameA(user, &size))
            user[0] = 0;
        user[sizeof(user) - 1] = 0;
        if (user[0]) {
            userFolder.Format("%s%s\\", (LPCSTR)data, user);
            error = MakeFolder(userFolder);
            if (!error || error == EEXIST || error == EACCES)
                return 0;
        }
        userFolder.Format("%s%s\\", (LPCSTR)data, "default_user");
        error = MakeFolder(userFolder);
        if (error && error != EEXIST && error != EACCES) {
            ReportFolderFailure(userFolder, error);
            return 30022;
        }
        return 0;
    }

private:
    URL& m_url;
};

} // namespace

void SetFolderFailureNotice(FolderFailureNotice notice)
{
    g_folderFailureNotice = notice;
}

int URL::MakeDataDir(long id, long project, long item)
{
    try {
        if (id && LoadLocalNamesFromReg(id) == 0)
            return 0;
        if (!id && project && item && LoadLocalNamesFromReg(project, item) == 0)
            return 0;

        DataDirBuilder builder(*this);
        CString userFolder;
        int result = builder.MakeUserFolder(builder.TemporaryRoot(), userFolder);
        if (result)
            return result;

        CString name;
        if (!id)
            name.Format("%ldf%ld", (long)time(NULL), (long)InterlockedIncrement(&g_grabberNameCounter));
        else
            name = NamePartOf(fileName);
        CleanFileName(name);
        CutFileName(name);
        AvoidDeviceName(name);
        if (name.IsEmpty())
            name.Format("%ld", id);
        int dot = name.ReverseFind('.');
        CString extension = dot >= 0 ? name.Mid(dot) : CString();
        CString stem = dot >= 0 ? name.Left(dot) : name;

        CString folder;
        folder.Format("%s%s_%ld\\", (LPCSTR)userFolder, (LPCSTR)stem, id);
        builder.SetLogName(folder, name, id);
        CString line;
        if (MakeFolder(folder) == 0) {
            line.Format("Folder %s was created.\n", (LPCSTR)folder);
            builder.Log(line);
        } else {
            // Taken by another download (or not makeable): the id alone names folder and file.
            folder.Format("%s%ld\\", (LPCSTR)userFolder, id);
            name.Format("%ld%s", id, (LPCSTR)extension);
            builder.SetLogName(folder, name, id);
            int error = MakeFolder(folder);
            if (!error) {
                line.Format("Folder %s was created.\n", (LPCSTR)folder);
                builder.Log(line);
            } else if (error != EEXIST && error != EACCES) {
                builder.ReportFolderFailure(folder, error);
                return 30022;
            }
        }
        if (set_localPath(folder))
            return 30011;
        CString tempFile = folder + name;
        const char* logName = log ? log->GetLogPath() : "";

        HKEY key = NULL;
        bool ownKey = false;
        if (id) {
            if (EnsureKey(id))
                key = regKey;
        } else if (project || item) {
            key = CreateGrabberItemKey(project, item);
            ownKey = true;
        }
        if (key) {
            WriteText(key, "LocalFileName", tempFile);
            WriteText(key, "LocalPath", folder);
            WriteText(key, "LogFileName", logName);
            if (ownKey)
                RegCloseKey(key);
        }
        return set_localFileName(tempFile);
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    WriteLog("Unknown error during URL::MakeDataDir()\n");
    return -1;
}

namespace {

int LoadLocalNames(URL& url, HKEY key)
{
    CString folder;
    if (!ReadText(key, "LocalPath", 260, folder) || !IsFolder(folder))
        return 1;
    if (url.set_localPath(folder))
        return 1;
    CString file;
    if (!ReadText(key, "LocalFileName", 2048, file) || url.set_localFileName(file))
        return 1;
    CString logName;
    if (!ReadText(key, "LogFileName", 2048, logName))
        return 1;
    if (url.log)
        url.log->SetLogPath(logName);
    return 0;
}

} // namespace

int URL::LoadLocalNamesFromReg(long id)
{
    try {
        if (!EnsureKey(id))
            return 1;
        return LoadLocalNames(*this, regKey);
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    WriteLog("Unknown error during URL::LoadLocalNamesFromReg()\n");
    return -1;
}

int URL::LoadLocalNamesFromReg(long project, long item)
{
    HKEY key = NULL;
    try {
        key = CreateGrabberItemKey(project, item);
        if (!key)
            return 1;
        int result = LoadLocalNames(*this, key);
        RegCloseKey(key);
        return result;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    if (key)
        RegCloseKey(key);
    WriteLog("Unknown error during URL::LoadLocalNamesFromReg()\n");
    return -1;
}

namespace {

#pragma pack(push, 1)
struct ChunkRecord {
    int ID;
    int nextID;
    __int64 startPos;
};
#pragma pack(pop)
static_assert(sizeof(ChunkRecord) == 16, "chunk records are 16 bytes");

// ERROR_SUCCESS with the record, or the registry's error (ERROR_INVALID_DATA for a wrong size).
LONG ReadChunkRecord(HKEY key, const char* name, ChunkRecord& record)
{
    DWORD size = sizeof(record);
    LONG rc = RegQueryValueExA(key, name, NULL, NULL, (BYTE*)&record, &size);
    // Shorter or longer alike: a record of another size is no chunk record.
    if (rc == ERROR_MORE_DATA || (rc == ERROR_SUCCESS && size != sizeof(record)))
        rc = ERROR_INVALID_DATA;
    return rc;
}

void DeleteTempFile(URL& url, const char* path)
{
    CString line;
    line.Format(DeleteFileA(path) ? "Deleting temp file %s\n" : "Could not delete temp file %s\n", path);
    url.WriteLog(line);
}

void DeletePartFile(URL& url, const CString& tempFile, int partId)
{
    CString path;
    path.Format("%s%d", (LPCSTR)tempFile, partId);
    DeleteTempFile(url, path);
}

// Follows the records from "0" by their next IDs; a chain that comes back to a record it has
// visited is damaged and the walk ends there.
void DeletePartFiles(URL& url, HKEY chList, const CString& tempFile)
{
    ChunkRecord record;
    if (ReadChunkRecord(chList, "0", record) != ERROR_SUCCESS)
        return;
    std::set<int> visited;
    visited.insert(0);
    CString name;
    CString line;
    for (int next = record.nextID; next != -1; next = record.nextID) {
        if (!visited.insert(next).second) {
            line.Format("Chunk records loop at record %d. End deleting.\n", next);
            url.WriteLog(line);
            break;
        }
        ChunkRecord alternative;
        name.Format("%da", next);
        if (ReadChunkRecord(chList, name, alternative) == ERROR_SUCCESS)
            DeletePartFile(url, tempFile, alternative.ID);
        name.Format("%d", next);
        LONG rc = ReadChunkRecord(chList, name, record);
        if (rc != ERROR_SUCCESS) {
            line.Format("Error read registry, errCode = %d. End rebuilding.\n", (int)rc);
            url.WriteLog(line);
            break;
        }
        DeletePartFile(url, tempFile, record.ID);
    }
    ChunkRecord alternative;
    if (ReadChunkRecord(chList, "0a", alternative) == ERROR_SUCCESS)
        DeletePartFile(url, tempFile, alternative.ID);
}

} // namespace

void URL::DeleteFileChunks(long id, long project, long item)
{
    HKEY itemKey = NULL;
    HKEY chList = NULL;
    try {
        if (!id && !project && !item) {
            if (localFileName && std::strlen(localFileName) > 3)
                DeleteFileA(localFileName);
            return;
        }
        CString tempFile;
        HKEY key = NULL;
        if (id) {
            if (!EnsureKey(id) || !ReadText(regKey, "LocalFileName", 2048, tempFile)) {
                WriteLog("Can not find in registry old localFileName.\n");
                return;
            }
            key = regKey;
        } else {
            itemKey = OpenGrabberItemKey(project, item);
            if (!itemKey || !ReadText(itemKey, "LocalFileName", 2048, tempFile)) {
                if (itemKey)
                    RegCloseKey(itemKey);
                return;
            }
            key = itemKey;
        }
        DeleteTempFile(*this, tempFile);
        LONG rc = id ? RegCreateKeyExA(key, "ChList", 0, NULL, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL, &chList,
                                       NULL)
                     : RegOpenKeyExA(key, "ChList", 0, KEY_ALL_ACCESS, &chList);
        if (rc == ERROR_SUCCESS)
            DeletePartFiles(*this, chList, tempFile);
        else
            chList = NULL;
    } catch (CException* e) {
        e->Delete();
        WriteLog("Unknown error during URL::DeleteFileChunks()\n");
    } catch (...) {
        WriteLog("Unknown error during URL::DeleteFileChunks()\n");
    }
    if (chList)
        RegCloseKey(chList);
    if (itemKey)
        RegCloseKey(itemKey);
}
