// engine/SessionManagerRecord.cpp
// A download's id, its registry record as the controller reads and writes it, and the move of a
// grabber item's partial data into a record of its own.
#include <cstdio>
#include <cstring>
#include <vector>
#include "engine/DownloadUi.h"
#include "engine/SessionManager.h"
#include "engine/TargetChange.h"
#include "foundation/RegValueSnapshot.h"
#include "foundation/SettingsKey.h"
#include "platform/mfc/CException.h"
#include "urlmodel/EncRegValue.h"
#include "urlmodel/UrlScheme.h"

namespace {

bool ReadDword(const RegValueSnapshot& values, const char* name, DWORD& value)
{
    DWORD size = sizeof(value), type = 0, v = 0;
    if (values.Query(name, &type, (BYTE*)&v, &size) != ERROR_SUCCESS || size != sizeof(v))
        return false;
    value = v;
    return true;
}

bool ReadFixed(const RegValueSnapshot& values, const char* name, void* out, DWORD size)
{
    DWORD got = size;
    std::vector<BYTE> data(size);
    if (values.Query(name, NULL, data.data(), &got) != ERROR_SUCCESS || got != size)
        return false;
    std::memcpy(out, data.data(), size);
    return true;
}

// A text value into the zero-filled buffer; false when missing.
bool ReadText(const RegValueSnapshot& values, const char* name, std::vector<char>& buffer)
{
    std::fill(buffer.begin(), buffer.end(), 0);
    DWORD size = (DWORD)buffer.size() - 1;
    DWORD type = 0;
    if (values.Query(name, &type, (BYTE*)buffer.data(), &size) != ERROR_SUCCESS)
        return false;
    buffer[buffer.size() - 1] = 0;
    return true;
}

void WriteSz(HKEY key, const char* name, const char* text)
{
    RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)text, (DWORD)std::strlen(text) + 1);
}

void WriteDword(HKEY key, const char* name, DWORD value)
{
    RegSetValueExA(key, name, 0, REG_DWORD, (const BYTE*)&value, sizeof(value));
}

HKEY OpenKey(const char* path)
{
    HKEY key = NULL;
    return RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS ? key : NULL;
}

void CopyItemName(HKEY from, HKEY to, const char* name)
{
    char text[261] = "";
    DWORD size = 260;
    if (RegQueryValueExA(from, name, NULL, NULL, (BYTE*)text, &size) == ERROR_SUCCESS && text[0]) {
        text[260] = 0;
        WriteSz(to, name, text);
    }
}

bool RecordExists(long id)
{
    char path[48];
    std::snprintf(path, sizeof(path), "Software\\OrvexData\\%ld", id);
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The first id after the counter whose record is not there.  The counter may lag behind the
// records (lost, or the records came from elsewhere), and a new download must never write into
// another's record.  Taken ids lie mostly in one run: the search doubles its step past them, then
// halves it between the last taken id found and the first free one.
long NextFreeId(DWORD counter)
{
    const __int64 kLastId = 0x7FFFFFFF;
    // A counter past the ids reads as none.
    __int64 taken = counter < kLastId ? (__int64)counter : 0;
    if (!RecordExists((long)(taken + 1)))
        return (long)(taken + 1);
    ++taken;
    __int64 free = 0;
    for (__int64 step = 1; !free; step *= 2) {
        if (taken + step > kLastId)
            return 0;
        if (RecordExists((long)(taken + step)))
            taken += step;
        else
            free = taken + step;
    }
    while (free - taken > 1) {
        const __int64 middle = taken + (free - taken) / 2;
        if (RecordExists((long)middle))
            taken = middle;
        else
            free = middle;
    }
    return (long)free;
}

// Every value of `from` (names of at most 7 characters, 16-byte records) into `to`.
bool CopyChunkRecords(HKEY from, HKEY to)
{
    for (DWORD i = 0;; ++i) {
        char name[16];
        DWORD nameSize = sizeof(name);
        BYTE data[16];
        DWORD dataSize = sizeof(data);
        LONG rc = RegEnumValueA(from, i, name, &nameSize, NULL, NULL, data, &dataSize);
        if (rc == ERROR_NO_MORE_ITEMS)
            return true;
        if (rc != ERROR_SUCCESS || nameSize > 7 || dataSize != 16)
            return false;
        if (RegSetValueExA(to, name, 0, REG_NONE, data, 16) != ERROR_SUCCESS)
            return false;
    }
}

} // namespace

int SessionManager::SetDescription(const char* text)
{
    try {
        if (url.set_description(text)) {
            log.Write("Not enough memory during call to SetDescription()!\n");
            return 30011;
        }
        if (id && (url.regKey || url.OpenQvRegSubKey(id)))
            WriteSz(url.regKey, url.wideDescription ? "WDescription" : "Description", text ? text : "");
        return 0;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    log.Write("Unknown error during SessionManager::SetDescription()\n");
    return -1;
}

void SessionManager::SetCategory(DWORD categoryId)
{
    url.categoryID = categoryId;
    if (id && (url.regKey || url.OpenQvRegSubKey(id))) {
        WriteDword(url.regKey, "categoryID", categoryId);
        WriteDword(url.regKey, "CISBU", url.CISBU ? 1 : 0);
    }
}

void SessionManager::SaveGrabberProjectId()
{
    if (id && (url.regKey || url.OpenQvRegSubKey(id)))
        WriteDword(url.regKey, "gpID", (DWORD)grabberProject);
}

long SessionManager::CreateNewId(int keepSize, int makeFolder)
{
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData\\maxID", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key,
                        NULL) != ERROR_SUCCESS)
        return id;
    DWORD last = 0;
    ReadDword(RegValueSnapshot(key), "maxID", last);
    const long next = NextFreeId(last);
    if (!next) {
        RegCloseKey(key);
        return id;
    }
    id = next;
    if (makeFolder) {
        const RunQuestionScope questions(unattended != 0, NULL, &progressWnd, &ownerWnd);
        url.MakeDataDir(id, 0, 0);
    }
    WriteDword(key, "maxID", (DWORD)id);
    RegCloseKey(key);
    url.SaveToReg(id, keepSize ? fileSize : 0);
    url.set_dateAdded(id);
    if ((url.lastResult && *url.lastResult) || result)
        url.set_newLastResult(result, url.lastResult, id, FALSE);
    if (!makeFolder && url.localFileName && url.localPath) {
        if (!url.regKey && !url.OpenQvRegSubKey(id))
            return id;
        if (*url.localFileName)
            WriteSz(url.regKey, "LocalFileName", url.localFileName);
        if (*url.localPath)
            WriteSz(url.regKey, "LocalPath", url.localPath);
        if (*log.GetLogPath())
            WriteSz(url.regKey, "LogFileName", log.GetLogPath());
        if (downloaded > 0)
            RegSetValueExA(url.regKey, "Downloaded", 0, REG_NONE, (const BYTE*)&downloaded, sizeof(downloaded));
    }
    if (keepSize && downloaded > 0 && (url.regKey || url.OpenQvRegSubKey(id)))
        RegSetValueExA(url.regKey, "Downloaded", 0, REG_NONE, (const BYTE*)&downloaded, sizeof(downloaded));
    return id;
}

void SessionManager::LoadValues(RegValueSnapshot& key)
{
    DWORD value = 0;
    url.scheme = ReadDword(key, "TPswitch", value) ? NormalizeUrlScheme(value) : (DWORD)kUrlSchemeHttp;
    status = ReadDword(key, "Status", value) && value == kStatusComplete ? kStatusComplete : kStatusStopped;
    url.port = ReadDword(key, "Port", value) ? value : UrlSchemeDefaultPort(url.scheme);
    __int64 size = 0;
    fileSize = ReadFixed(key, "FileSize", &size, sizeof(size)) ? size : 0;
    if (url.scheme == kUrlSchemeRtmp && fileSize == 0) {
        double seconds = 0;
        if (ReadFixed(key, "Duration", &seconds, sizeof(seconds)))
            url.duration = (__int64)seconds;
        if (ReadFixed(key, "dwnlDuration", &size, sizeof(size)))
            mediaDuration = size;
    }
    downloaded = ReadFixed(key, "Downloaded", &size, sizeof(size)) ? size : 0;
    speed = ReadDword(key, "Speed", value) ? (int)value : 0;
    url.cFlags = ReadDword(key, "cFlags", value) ? value : 0;
    if (ReadDword(key, "gpID", value))
        grabberProject = (long)value;
}

int SessionManager::LoadTexts(RegValueSnapshot& key)
{
    DWORD longest = 0;
    key.LongestData(longest);
    std::vector<char> buffer(longest + 2);
    char* text = buffer.data();
    int rc = url.set_fileName(ReadText(key, "FileName", buffer) ? text : "");
    if (rc)
        return rc;
    if (!ReadText(key, "Host", buffer))
        return kResultRecordUnreadable;
    if ((rc = url.set_serverName(text)) != 0)
        return rc;
    if ((rc = url.set_serverPath(ReadText(key, "Path", buffer) ? text : NULL)) != 0)
        return rc;
    if ((rc = url.set_userName(ReadText(key, "User", buffer) ? text : "anonymous")) != 0)
        return rc;
    CString secret;
    bool hasPassword = ReadEncRegValue(key, kRecordPasswordValue.plain, kRecordPasswordValue.protectedName, secret) == 1;
    if ((rc = url.set_password(hasPassword ? secret.GetString() : GetAnonymousPassword().GetString())) != 0)
        return rc;
    ForgetKeptLogin(url);
    DWORD loginPort = 0, loginScheme = 0;
    if (ReadText(key, "LoginHost", buffer) && *text && ReadDword(key, "LoginPort", loginPort) &&
        ReadDword(key, "LoginTP", loginScheme)) {
        // The login belongs to another address than the record's: it goes only where it may.
        url.loginHost = text;
        url.loginPort = loginPort;
        url.loginScheme = NormalizeUrlScheme(loginScheme);
        url.loginUser = url.userName;
        url.loginPassword = url.password;
        SettleKeptLogin(url);
    }
    if (ReadText(key, "LastModified", buffer) && (rc = url.set_LastModified(text, 0)) == 30011)
        return rc;
    if (ReadText(key, "mdtm", buffer))
        url.set_MDTM(text, 0);
    if (ReadText(key, "lastResult", buffer) && url.set_newLastResult(result, text, 0, FALSE) == 30011)
        return 30011;
    DWORD value = 0;
    if (ReadDword(key, "dwnlrs", value))
        result = (int)value;
    if (ReadText(key, "lastTryDate", buffer))
        std::snprintf(url.lastTryDate, sizeof(url.lastTryDate), "%.47s", text);
    if (ReadText(key, "dateAdded", buffer))
        std::snprintf(url.dateAdded, sizeof(url.dateAdded), "%.47s", text);
    if (ReadEncRegValue(key, kRecordCookieValue.plain, kRecordCookieValue.protectedName, secret) == 1) {
        if (url.scheme == kUrlSchemeRtmp)
            url.ParseRtmpParams(secret);
        else if ((rc = url.set_Cookie(secret.IsEmpty() ? NULL : secret.GetString())) != 0)
            return rc;
    }
    if (ReadEncRegValue(key, kRecordBodyValue.plain, kRecordBodyValue.protectedName, secret) == 1) {
        url.postDataText = secret;
        url.SetPostData(secret.GetString(), (DWORD)secret.GetLength());
        url.hasPostData = 1;
        url.isPost = 1;
        if (secret.IsEmpty())
            url.postKeepEmpty = 1;
    }
    if (ReadText(key, "PDCType", buffer))
        url.postDataType = text;
    if (ReadText(key, "UA", buffer))
        url.userAgent = text;
    if (ReadText(key, "Referer", buffer) && (rc = url.set_Referer(*text ? text : NULL)) != 0)
        return rc;
    if (ReadText(key, "LocalFileName", buffer) && (rc = url.set_localFileName(text)) != 0)
        return rc;
    return 0;
}

int SessionManager::LoadUrlFromReg(long recordId, QueueMembership* mainQueue)
{
    return LoadUrlFromReg(recordId, mainQueue, nullptr);
}

int SessionManager::LoadUrlFromReg(long recordId, QueueMembership* mainQueue,
                                   std::unique_ptr<RegValueSnapshot> readAhead)
{
    try {
        id = recordId;
        if (readAhead && readAhead->IsLoaded()) {
            if (url.regKey)
                RegCloseKey(url.regKey);
            url.regKey = readAhead->ReleaseKey();
        } else {
            readAhead.reset();
            if (!url.OpenQvRegSubKey(id))
                return -1;
            // Every value of the record at once: most names asked for below are missing from it.
            readAhead.reset(new RegValueSnapshot(url.regKey));
            readAhead->Load();
        }
        RegValueSnapshot& key = *readAhead;
        LoadValues(key);
        int rc = LoadTexts(key);
        if (rc == kResultRecordUnreadable) {
            log.Write("Cannot read data from registry!\n");
            DeleteFromRegistry();
            return rc;
        }
        if (rc)
            return rc;
        bool hasLocalName = url.LoadEncLocalName(key) == 1;
        DWORD longest = 0;
        key.LongestData(longest);
        std::vector<char> buffer(longest + 2);
        if (ReadText(key, "WDescription", buffer)) {
            url.set_description(buffer.data());
            url.wideDescription = 1;
        } else if (ReadText(key, "Description", buffer)) {
            url.set_description(buffer.data());
            url.wideDescription = 0;
        }
        DWORD value = 0;
        if (ReadDword(key, "needER", value))
            url.needER = value;
        // A format check the record says was done is not done again.
        if (ReadDword(key, "fGDFB", value) && value == 3)
            url.fGDFB = 3;
        if (ReadDword(key, "fGDFE", value) && value == 3)
            url.fGDFE = 3;
        if (ReadDword(key, "noSyntRef", value) && value == 1)
            url.noSyntheticReferer = 1;
        url.categoryID = ReadDword(key, "categoryID", value) ? value : 0;
        if (ReadDword(key, "CISBU", value))
            url.CISBU = value ? 1 : 0;
        bool hasQueue = ReadDword(key, "queueID", value);
        if (hasQueue)
            queueId = (long)value;
        url.LoadExtraValuesFromReg(key);
        // A record that already holds its status as that DWORD is not written again: the write
        // would change nothing and costs a registry round trip per download at start.
        DWORD stored = 0, type = 0, size = sizeof(stored);
        bool holdsStatus = key.Query("Status", &type, (BYTE*)&stored, &size) == ERROR_SUCCESS &&
                           type == REG_DWORD && size == sizeof(stored) && stored == (DWORD)status;
        SetStatus(status, !holdsStatus);
        if (!hasLocalName) {
            WideString path;
            GetDefaultlocalName(NULL, path, 1);
            if ((rc = url.set_localFileNameW(path.GetText())) != 0)
                return rc;
        }
        if (!hasQueue && mainQueue) {
            if (mainQueue->Contains(id))
                queueId = 1;
            if (url.regKey || url.OpenQvRegSubKey(id))
                WriteDword(url.regKey, "queueID", (DWORD)queueId);
        }
        if (url.regKey) {
            RegCloseKey(url.regKey);
            url.regKey = NULL;
        }
        return 0;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    log.Write("Unknown error during SessionManager::LoadUrlFromReg()\n");
    return -1;
}

void SessionManager::MoveGrabberChunks(int copyNames)
{
    {
        // The worker looks at the mark under the same lock before it clears busy, so a move asked
        // while it ends is never lost.
        CSingleLock lock(&m_runLock, TRUE);
        if (busy) {
            moveChunksAfterRun = 1;
            return;
        }
    }
    MoveGrabberChunksNow(copyNames);
}

void SessionManager::MoveGrabberChunksNow(int copyNames)
{
    moveChunksAfterRun = 0;
    char item[128], itemList[140], own[96];
    std::snprintf(item, sizeof(item), "Software\\OrvexData\\GrabberSts\\Projects\\%ld\\%ld", grabberProject,
                  grabberItemId);
    std::snprintf(itemList, sizeof(itemList), "%s\\ChList", item);
    std::snprintf(own, sizeof(own), "Software\\OrvexData\\%ld\\ChList", id);
    HKEY from = OpenKey(itemList);
    if (!from) {
        RegDeleteKeyA(HKEY_CURRENT_USER, item);
        return;
    }
    BYTE first[16];
    DWORD size = sizeof(first);
    if (RegQueryValueExA(from, "0", NULL, NULL, first, &size) != ERROR_SUCCESS || size != 16) {
        RegCloseKey(from);
        RegDeleteKeyA(HKEY_CURRENT_USER, itemList);
        RegDeleteKeyA(HKEY_CURRENT_USER, item);
        return;
    }
    HKEY to = NULL;
    if (!id || RegCreateKeyExA(HKEY_CURRENT_USER, own, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &to, NULL) != ERROR_SUCCESS) {
        RegCloseKey(from);
        return;
    }
    bool copied = CopyChunkRecords(from, to);
    RegCloseKey(from);
    RegCloseKey(to);
    if (!copied) {
        // The item keeps its records for another try.
        RegDeleteKeyA(HKEY_CURRENT_USER, own);
        return;
    }
    RegDeleteKeyA(HKEY_CURRENT_USER, itemList);
    if (copyNames) {
        HKEY itemKey = OpenKey(item);
        if (itemKey && (url.regKey || url.OpenQvRegSubKey(id))) {
            CopyItemName(itemKey, url.regKey, "LocalFileName");
            CopyItemName(itemKey, url.regKey, "LocalPath");
            CopyItemName(itemKey, url.regKey, "LogFileName");
        }
        if (itemKey)
            RegCloseKey(itemKey);
    }
    RegDeleteKeyA(HKEY_CURRENT_USER, item);
}
