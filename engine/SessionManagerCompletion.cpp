// engine/SessionManagerCompletion.cpp
// The end of a run: its status, the move to the chosen name, the virus check, the playlist rule,
// the completion dialog, and the removal of a deleted download's traces.
#include <shlwapi.h>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>
#include "engine/EngineServices.h"
#include "engine/DownloadMessages.h"
#include "engine/CompletionState.h"
#include "engine/DownloadUi.h"
#include "engine/SessionManager.h"
#include "foundation/ElevatedFileOps.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/SettingsKey.h"
#include "platform/mfc/CException.h"
#include "urlmodel/UrlScheme.h"

namespace {

// Whether a started process's handles are the ones the call made: they name the process and
// thread it reports.
bool StartedProcessHandles(const PROCESS_INFORMATION& process)
{
    return process.dwProcessId && process.hProcess && process.hThread &&
           GetProcessId(process.hProcess) == process.dwProcessId && GetThreadId(process.hThread) == process.dwThreadId;
}

std::string Narrow(const wchar_t* text)
{
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, NULL, 0, NULL, NULL);
    std::vector<char> out(n > 0 ? n : 1, 0);
    WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), (int)out.size(), NULL, NULL);
    return out.data();
}

std::wstring SystemText(DWORD error)
{
    wchar_t text[512] = L"";
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, text, 511, NULL);
    return text;
}

bool IsM3u(const wchar_t* path)
{
    const wchar_t* dot = wcsrchr(path, L'.');
    return dot && _wcsicmp(dot, L".m3u") == 0;
}

void SendInfoText(HWND progress, const char* text)
{
    if (!progress)
        return;
    std::string copy(text);  // the receiver reads our own copy, never the shared text
    SendRecordCommand(progress, ID_PRG_INFO_TEXT, kRecordInfoText, copy.c_str());
}

// A folder named by stored data is removed only when it is one of our temporary data folders.
bool IsOwnDataFolder(const char* folder)
{
    return folder && !PathIsRelativeA(folder) && StrStrIA(folder, "\\DwnlData\\") && !std::strstr(folder, "..");
}

std::wstring FolderOf(const std::wstring& path)
{
    size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

} // namespace

void SessionManager::FinishRun()
{
    // Every driver's joined file is cut and decoded before the move (the HTTP driver does it itself
    // first, to fetch a damaged gzip body again; then there is nothing left here).
    if (result == 0 && !cancelled) {
        int finished = FinishTransform();
        if (finished)
            result = finished == kResultBodyDamaged ? (int)kResultCannotDownload : finished;
    }
    // A run that brought its file to the end is complete, whatever stop came after its last byte;
    // a download being removed is never finished.
    if ((stopRequested && result != 0) || cancelled) {
        // A stopped run keeps its progress window open.
        result = kResultStopped;
        url.set_newLastResult(kResultStopped, GetFixedText(20167), id, TRUE);
        log.Write("Cancel by user.\n");
        SetStatus(kStatusStoppedByUser);
    } else {
        if (result == 0) {
            if (FinishSuccess())
                return;  // a playlist handed on as addresses
        } else if (!infoWnd && !noResultMessage) {
            OnDownloadResult(runMode != kRunSilentService && runMode != kRunGrabberLoginPage, 1, NULL);
        }
        if (progressWnd)
            SendMessageA(progressWnd, WM_COMMAND, ID_PRG_CLOSE, 0);
    }
    if (notifyWnd) {
        if (notifyItem == -5) {
            // The receiver takes the object by its key and must not delete it itself: it goes
            // through the deferred list.  Without a key nothing is posted: a raw pointer could be
            // taken from a stale or foreign message.
            KeyedRecords* records = GetKeyedRecords();
            const LPARAM key = records ? records->Put(kRecordGrabberFetch, this) : 0;
            if (key && !PostMessageA(notifyWnd, WM_GR_FETCH_DONE, 0, key))
                records->Take(kRecordGrabberFetch, key);
        } else {
            SendMessageA(notifyWnd, WM_COMMAND, ID_GR_ITEM_DOWNLOAD_DONE, (LPARAM)notifyItem);
        }
    }
}

// True when the finished file was a playlist whose addresses were handed on: nothing more follows.
bool SessionManager::FinishSuccess()
{
    bool moveNeeded = !url.localFileNameW.IsEmpty() && !url.movedToTarget;
    if (moveNeeded) {
        // Complete only once it has been moved.
        RenameLocalFile(1);
        return false;
    }
    if (url.movedToTarget)
        RemoveLogAfterMove();  // a move a killed run finished before it was written down
    const int finalStatus = itemDownload && downloaded <= 0 ? kStatusStopped : kStatusComplete;
    if (finalStatus == kStatusComplete)
        ForgetStoredResult();
    SetStatus(finalStatus);
    ClearCompletion();
    if ((grabberProject && grabberItemId) || itemDownload)
        log.DeleteLogFile();
    if (!url.movedToTarget)
        return false;
    if (runMode == kRunOrdinary)
        VirusChecking(url.localFileNameW.GetText(), progressWnd, &log);
    if (IsM3u(url.localFileNameW.GetText()) && NdDlMP3OOM3U())
        return true;
    if (runMode == kRunOrdinary && !unattended && ReadSettingDword("ComplDlgShowing", 1)) {
        // The window's own thread takes it out of the tray and brings it up once.
        if (progressWnd)
            SendMessageA(progressWnd, WM_COMMAND, ID_PRG_SHOW_COMPLETED, 0);
        OpenFileOrFolder();
    }
    return false;
}

// A run that completes leaves no result of an earlier run (a stop, a failure) in the record: it is
// gone before the record says complete.
void SessionManager::ForgetStoredResult()
{
    result = 0;
    if (id && (url.regKey || url.OpenQvRegSubKey(id)))
        RegDeleteValueA(url.regKey, "dwnlrs");
}

// After the move: the log goes unless logs are kept, and the emptied data folder with it.
void SessionManager::RemoveLogAfterMove()
{
    if ((grabberProject && grabberItemId) || itemDownload) {
        log.DeleteLogFile();
    } else if (id && ReadSettingDword("bSaveLogs", 0) != 1) {
        log.DeleteLogFile();
        if (IsOwnDataFolder(url.localPath))
            RemoveDirectoryA(url.localPath);
    }
}

// Moves source to the wide local name; an existing target is replaced only once the move has
// succeeded, so a failed move never loses it.  The move of a finished download is the last step of
// its completion record: "moving" and the set-aside name are stored before it, "moved" after.
bool SessionManager::MoveToTarget(const WideString& source)
{
    const wchar_t* target = url.localFileNameW.GetText();
    const bool tracked = m_finish.step != kStepNone;
    HKEY key = tracked ? OpenCompletionKey() : NULL;
    std::wstring earlier;  // set aside by an attempt that was cut off
    if (key)
        ReadCompletionAside(key, &earlier);
    if (tracked) {
        m_finish.step = kStepMoving;
        if (key)
            WriteCompletionRecord(key, m_finish);
        CompletionPoint("move: begin");
    }
    std::wstring backup;
    if (FileExistsElevated(target, 1)) {
        // The old file steps aside under a name no file has, never over another file.
        for (int n = 0; n < 100 && backup.empty(); ++n) {
            std::wstring name = std::wstring(target) + L".orxold" + (n ? std::to_wstring(n) : std::wstring());
            if (!FileExistsElevated(name.c_str(), 1))
                backup = name;
        }
        if (backup.empty()) {
            if (key)
                RegCloseKey(key);
            SetLastError(ERROR_ALREADY_EXISTS);
            return false;
        }
        if (key && earlier.empty())
            WriteCompletionAside(key, backup);
        if (!MoveFileElevated(target, backup.c_str(), 1)) {
            DWORD error = GetLastError();
            if (key) {
                if (earlier.empty())
                    DeleteCompletionAside(key);
                RegCloseKey(key);
            }
            SetLastError(error);
            return false;
        }
        CompletionPoint("move: set aside");
    }
    bool moved = MoveFileElevated(source.GetText(), target, 1) != 0;
    DWORD error = GetLastError();
    if (moved && tracked) {
        CompletionPoint("moved");
        m_finish.step = kStepMoved;
        if (key)
            WriteCompletionRecord(key, m_finish);
    }
    if (!backup.empty()) {
        if (moved && DeleteFileElevated(backup.c_str(), 1)) {
            CString line;
            line.Format("Delete old file %s\n", Narrow(target).c_str());
            log.Write(line);
        } else if (!moved && MoveFileElevated(backup.c_str(), target, 1) && key && earlier.empty()) {
            DeleteCompletionAside(key);
        }
    }
    if (key)
        RegCloseKey(key);
    SetLastError(error);
    return moved;
}

// True when the target's folder was missing and its levels were made (as far as they could be).
bool SessionManager::CreateTargetFolder()
{
    std::wstring folder = FolderOf(url.localFileNameW.GetText());
    if (folder.empty() || FileExistsElevated(folder.c_str(), 1))
        return false;
    log.Write("Folder does not exist! Creating...\n");
    std::wstring path = folder + L"\\";
    for (size_t i = 3; i < path.size(); ++i) {
        if (path[i] != L'\\')
            continue;
        std::wstring level = path.substr(0, i);
        if (FileExistsElevated(level.c_str(), 1) || CreateDirectoryElevated(level.c_str(), 1))
            continue;
        CString line;
        line.Format("Can not create folder %s, error = %ld\n", Narrow(level.c_str()).c_str(), (long)GetLastError());
        log.Write(line);
        break;
    }
    return true;
}

void SessionManager::RenameLocalFile(int showCompletion)
{
    try {
        if (itemDownload && showCompletion)
            return;
        WideString source;
        if (!m_renameSource.IsEmpty())
            source = m_renameSource;
        else
            source.AssignMultiByte(url.localFileName ? url.localFileName : "", CP_ACP);
        const wchar_t* target = url.localFileNameW.GetText();
        if (_wcsicmp(source.GetText(), target) != 0) {
            bool moved = MoveToTarget(source);
            DWORD error = moved ? 0 : GetLastError();
            if (!moved && CreateTargetFolder()) {
                moved = MoveToTarget(source);
                if (!moved)
                    error = GetLastError();
            }
            if (!moved) {
                CString message;
                std::string from = Narrow(source.GetText()), to = Narrow(target);
                message.Format(GetFixedText(20002), from.c_str(), to.c_str());
                CString line;
                line.Format("%s, errno = %ld\n", message.GetString(), (long)error);
                log.Write(line);
                std::wstring box = std::wstring(WideString(message.GetString()).GetText()) + L"\n\n" +
                                   WideString(GetFixedText(20390)).GetText() + L" " + SystemText(error);
                // The run did not end in its file: not complete, the data stays in the temporary folder.
                url.set_newLastResult((int)error, message, id, FALSE);
                result = (int)error;
                SetStatus(kStatusStopped);
                // Unattended: the failure is in the record; nothing waits on a box.
                AskUser(ownerWnd, box.c_str(), WideString(GetFixedText(20387)).GetText(),
                        MB_OK | MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND, IDOK);
                return;
            }
            CString line;
            line.Format("Rename temp file %s to %s.\n", Narrow(source.GetText()).c_str(), Narrow(target).c_str());
            log.Write(line);
        }
        url.movedToTarget = 1;
        if (m_finish.step != kStepNone)
            m_finish.step = kStepMoved;
        RemoveLogAfterMove();
        ForgetStoredResult();
        SetStatus(kStatusComplete);
        ClearCompletion();
        if (runMode == kRunOrdinary)
            VirusChecking(target, progressWnd, &log);
        if (showCompletion && !(IsM3u(target) && NdDlMP3OOM3U()) && runMode == kRunOrdinary && !unattended &&
            ReadSettingDword("ComplDlgShowing", 1))
            OpenFileOrFolder();
    } catch (CException* e) {
        e->Delete();
        log.Write("Unknown error during SessionManager::RenameLocalFile()\n");
    } catch (...) {
        log.Write("Unknown error during SessionManager::RenameLocalFile()\n");
    }
}

void SessionManager::OpenFileOrFolder()
{
    try {
        bool rtmp = NormalizeUrlScheme(url.scheme) == kUrlSchemeRtmp;
        int sizeKnown = fileSize > 0 ? 1 : (rtmp ? 1 : 0);
        __int64 bytes = rtmp && fileSize > 0 ? fileSize : downloaded;
        WideString display;
        url.GetDisplayUrl(display);
        HWND parent = progressWnd && IsWindow(progressWnd) ? progressWnd : NULL;
        DownloadUi& ui = GetDownloadUi();
        int choice = ui.ShowCompletion(bytes, sizeKnown, url.localFileNameW.GetText(), display.GetText(), parent);
        const wchar_t* file = url.localFileNameW.GetText();
        wchar_t folder[MAX_PATH] = L"";
        std::wstring program, parameters;
        switch (choice) {
        case kCompletionOpen:
            ui.Launch(NULL, file, L"open");
            break;
        case kCompletionOpenFolder:
            GetWindowsDirectoryW(folder, MAX_PATH);
            program = std::wstring(folder) + L"\\explorer.exe";
            // No "/n,": Wine's Explorer would show the Desktop (as the list's Open folder).
            parameters = std::wstring(L"/select,\"") + file + L"\"";
            ui.Launch(program.c_str(), parameters.c_str(), NULL);
            break;
        case kCompletionOpenWith:
            GetSystemDirectoryW(folder, MAX_PATH);
            program = std::wstring(folder) + L"\\rundll32.exe";
            // OpenAs_RunDLL takes the whole rest of the line as the one file name.
            parameters = std::wstring(folder) + L"\\shell32.dll,OpenAs_RunDLL " + file;
            ui.Launch(program.c_str(), parameters.c_str(), NULL);
            break;
        default:
            break;
        }
    } catch (...) {
    }
}

void SessionManager::VirusChecking(const wchar_t* file, HWND progress, QvErrorHandler* runLog)
{
    try {
        CString program = ReadSettingString("VScannerProgram", "");
        if (program.GetLength() < 5 || program.GetLength() > 260)
            return;
        CString ending = program.Right(4);
        if (ending.CompareNoCase(".exe") && ending.CompareNoCase(".com"))
            return;
        // Started by its full path only: a relative name would be looked up in folders we do not choose.
        if (PathIsRelativeA(program))
            return;
        CString parameters = ReadSettingString("VScannerParameters", " [File]");
        if (parameters.GetLength() > 240)
            parameters = parameters.Left(240);
        int at = parameters.Find("[File]");
        if (at < 0)
            return;
        WideString before(parameters.Left(at).GetString()), after(parameters.Mid(at + 6).GetString());
        std::wstring args = std::wstring(before.GetText()) + L"\"" + file + L"\"" + after.GetText();
        if (args.size() > 520)
            args.resize(520);
        WideString wideProgram(program.GetString());
        std::wstring commandLine = std::wstring(L"\"") + wideProgram.GetText() + L"\" " + args;
        SendInfoText(progress, GetFixedText(20393));
        std::wstring folder = FolderOf(file);
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOWMINNOACTIVE;
        PROCESS_INFORMATION process = {};
        std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
        line.push_back(0);
        // No handles are inherited: the scanner must not hold the sockets and files of other downloads.
        if (CreateProcessW(wideProgram.GetText(), line.data(), NULL, NULL, FALSE, CREATE_NEW_CONSOLE, NULL,
                           folder.empty() ? NULL : folder.c_str(), &startup, &process)) {
            // A file that is no Windows image runs under Wine as a Unix program with no handles,
            // and what comes back then is stale: closing it would close a handle of ours.
            if (StartedProcessHandles(process)) {
                CloseHandle(process.hThread);
                WaitForSingleObject(process.hProcess, INFINITE);
                CloseHandle(process.hProcess);
            }
        } else {
            DWORD error = GetLastError();
            char text[96];
            std::snprintf(text, sizeof(text), "CreateProcess error %ld in SM::VirusChecking()\r\n", (long)error);
            if (runLog)
                runLog->Write(text);
            WideString format(GetFixedText(20225));
            std::wstring message(format.GetText());
            size_t s = message.find(L"%s");
            if (s != std::wstring::npos)
                message.replace(s, 2, SystemText(error));
            AskUser(NULL, message.c_str(), L"Orvex", MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND, IDOK);
        }
        SendInfoText(progress, "Download complete.");
    } catch (...) {
        if (runLog)
            runLog->Write("e_sm3064\n");
    }
}

bool SessionManager::NdDlMP3OOM3U()
{
    std::string path = Narrow(url.localFileNameW.GetText());
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char data[2001] = "";
    size_t size = std::fread(data, 1, 2000, f);
    std::fclose(f);
    if (size == 0)
        return false;
    data[size] = 0;
    static const char* const kPrefixes[] = {"http://", "ftp://", "mms://", "https://", "rtmp://"};
    bool address = false;
    for (const char* p : kPrefixes)
        if (_strnicmp(data, p, std::strlen(p)) == 0)
            address = true;
    if (!address)
        return false;
    const char* lf = (const char*)std::memchr(data, '\n', size);
    bool one = !lf || (lf == data + size - 1 && size < 2000);
    WideString name(url.fileName ? url.fileName : "");
    WideString caption(GetFixedText(20222));
    WideString question;
    question.Format(GetFixedText(one ? 20220 : 20221), name.GetText());
    // Unattended: the playlist stays a downloaded file.
    if (AskUser(NULL, question.GetText(), caption.GetText(), MB_YESNO | MB_TOPMOST, IDNO) != IDYES)
        return false;
    if (one) {
        data[std::strcspn(data, "\r\n")] = 0;
        if (!WriteSettingString("LastUrl", data)) {
            GlobalErrorLog().Write("RegSetValueEx err in SM::NdDlMP3OOM3U()\n", 1);
            return false;
        }
        if (progressWnd)
            SendMessageA(progressWnd, WM_COMMAND, ID_PRG_CLOSE, 0);
        if (ownerWnd)
            SendMessageA(ownerWnd, WM_NEW_URL, 0, 0);
        return true;
    }
    if (progressWnd)
        SendMessageA(progressWnd, WM_COMMAND, ID_PRG_CLOSE, 0);
    if (ownerWnd) {
        std::string* copy = new std::string(path);
        KeyedRecords* records = GetKeyedRecords();
        const LPARAM key = records ? records->Put(kRecordPlaylistPath, copy) : 0;
        if (!key)
            delete copy;
        else if (!PostMessageA(ownerWnd, WM_COMMAND, ID_IMPORT_PLAYLIST, key))
            delete static_cast<std::string*>(records->Take(kRecordPlaylistPath, key));
    }
    return true;
}

int SessionManager::CoverUpTheTraces()
{
    try {
        char itemPath[128];
        std::snprintf(itemPath, sizeof(itemPath), "Software\\OrvexData\\GrabberSts\\Projects\\%ld\\%ld\\",
                      grabberProject, grabberItemId);
        CString folder = url.localPath ? url.localPath : "";
        HKEY key = NULL;
        bool ownKey = false;
        if (!folder.IsEmpty() && *log.GetLogPath()) {
            DeleteFileA(log.GetLogPath());
        } else {
            if (id && (url.regKey || url.OpenQvRegSubKey(id))) {
                key = url.regKey;
            } else if (!id && grabberProject && grabberItemId &&
                       RegOpenKeyExA(HKEY_CURRENT_USER, itemPath, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
                ownKey = true;
            }
            DWORD values = 0;
            if (!key || RegQueryInfoKeyA(key, NULL, NULL, NULL, NULL, NULL, NULL, &values, NULL, NULL, NULL, NULL) ||
                values == 0) {
                if (ownKey)
                    RegCloseKey(key);
                return 0;
            }
            char text[261] = "";
            DWORD size = 260;
            if (*log.GetLogPath())
                DeleteFileA(log.GetLogPath());
            else if (RegQueryValueExA(key, "LogFileName", NULL, NULL, (BYTE*)text, &size) == ERROR_SUCCESS && text[0])
                DeleteFileA(text);
            size = 260;
            std::memset(text, 0, sizeof(text));
            if (folder.IsEmpty() && RegQueryValueExA(key, "LocalPath", NULL, NULL, (BYTE*)text, &size) == ERROR_SUCCESS)
                folder = text;
            if (ownKey)
                RegCloseKey(key);
        }
        if (IsOwnDataFolder(folder))
            RemoveDirectoryA(folder);
        if (id) {
            DeleteFromRegistry();
        } else if (grabberProject && grabberItemId) {
            CString list;
            list.Format("%sChList", itemPath);
            RegDeleteKeyA(HKEY_CURRENT_USER, list);
            RegDeleteKeyA(HKEY_CURRENT_USER, CString(itemPath).Left((int)std::strlen(itemPath) - 1));
        }
        return 1;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    log.Write("Unknown error during SessionManager::CoverUpTheTraces()\n");
    return 0;
}
