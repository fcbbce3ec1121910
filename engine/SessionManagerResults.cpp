// engine/SessionManagerResults.cpp
// What a finished run's result tells the user: its message, hints, the login prompt and questions.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "engine/DownloadMessages.h"
#include "engine/DownloadUi.h"
#include "engine/SessionManager.h"
#include "engine/EngineServices.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "platform/mfc/CException.h"
#include "urlmodel/EncRegValue.h"
#include "urlmodel/HostPatternList.h"
#include "urlmodel/UrlScheme.h"

namespace {

// Fills each "%s" of a local copy of the format in order; "%%" is a percent sign and any other
// conversion stays as it is, so no text can read arguments that are not there.
std::wstring FillText(const char* format, const std::vector<std::wstring>& args)
{
    WideString wide(format ? format : "");
    std::wstring f(wide.GetText()), out;
    size_t next = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] == L'%' && i + 1 < f.size() && f[i + 1] == L's') {
            if (next < args.size())
                out += args[next];
            ++next;
            ++i;
        } else if (f[i] == L'%' && i + 1 < f.size() && f[i + 1] == L'%') {
            out += L'%';
            ++i;
        } else {
            out += f[i];
        }
    }
    return out;
}

std::wstring Wide(const char* text)
{
    WideString w(text ? text : "");
    return w.GetText();
}

struct ResultText {
    int code;
    LangTextId text;
    bool networkMark;
};

// The results with a plain message; the others are built in BuildResultText.
const ResultText kResultTexts[] = {
    {30002, 20175, false}, {30003, 20175, false}, {10060, 20175, false}, {30009, 20019, false},
    {30015, 20019, false}, {30011, 20020, false}, {30018, 20018, false}, {30024, 20031, false},
    {30026, 20057, false}, {30027, 20057, false}, {30028, 20058, false}, {30029, 20059, false},
    {30032, 20019, false}, {30034, 20019, false}, {30036, 20019, false}, {30038, 20019, false},
    {30039, 20019, false}, {30042, 20019, false}, {30045, 20019, false}, {30060, 20019, false},
    {30062, 20019, false}, {30035, 20218, false}, {30040, 20014, false}, {30041, 20015, false},
    {30063, 20015, false}, {30046, 20013, false}, {30047, 20148, false}, {30052, 20148, false},
    {30049, 20161, false}, {30053, 20169, false}, {30077, 20169, false}, {30054, 20172, false},
    {30055, 20174, false}, {30057, 20174, false}, {30061, 20238, false}, {30071, 20786, false},
    {30072, 20073, false}, {30074, 20869, false}, {10013, 20022, true},  {10022, 20019, true},
    {10024, 20030, false}, {10049, 20023, false}, {10050, 20029, false}, {10051, 20027, false},
    {10065, 20027, false}, {10052, 20028, false}, {10054, 20024, false}, {10061, 20021, true},
    {10064, 20025, false}, {11001, 20525, true},  {11002, 20019, false}, {5, 20517, false},
    {23, 20830, false},    {112, 20019, false},   {-2146893052, 20019, false}, {-2146893042, 20019, false},
    {-4, 20019, false},    {kResultPathTooLong, 20019, false},
    {kResultCertificateRefused, 20950, false}, {kResultSsl3OnlyServer, 20951, false},
};

// A reply to a range request that was refused: the server sent no page, so the page texts of the
// hints would mislead.
const char kRangeRefusedText[] = "Cannot download this file. The server did not send the part of the file that was "
                                 "asked for when the download was resumed, so nothing of its reply was written.";

// A broken build sequence whose run set a cause of its own (the join's refusal sets the join's
// text).
bool RunToldItsOwnCause(const char* cause)
{
    if (!cause || !*cause)
        return false;
    const char* joined = GetFixedText(20588);
    const char* fill = std::strchr(joined, '%');
    const size_t fixed = fill ? (size_t)(fill - joined) : std::strlen(joined);
    return std::strncmp(cause, joined, fixed) != 0;
}

bool IsExpiredAddressResult(int result)
{
    return result == 30018 || result == 30053 || result == 30054 || result == 30072;
}

} // namespace

void SessionManager::FormatSize(__int64 bytes, CString& out)
{
    int b = (int)(bytes % 1024), k = (int)((bytes / 1024) % 1024), m = (int)((bytes / 1048576) % 1024);
    __int64 g = bytes / 1073741824;
    char separator[8] = "";
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 4) <= 0 || !separator[0])
        std::strcpy(separator, ",");
    separator[3] = 0;
    if (g > 0 || m > 999)
        out.Format("%d%s%03d  %s", (int)g, separator, m * 1000 / 1024, GetFixedText(20576));
    else if (m > 0 || k > 999)
        out.Format("%d%s%03d  %s", m, separator, k * 1000 / 1024, GetFixedText(20577));
    else if (k > 0)
        out.Format("%d%s%03d  %s", k, separator, b * 1000 / 1024, GetFixedText(20578));
    else
        out.Format("%d  %s", b, GetFixedText(20579));
}

void SessionManager::BuildResultText(WideString& text)
{
    bool rtmp = NormalizeUrlScheme(url.scheme) == kUrlSchemeRtmp;
    std::wstring message;
    const char* logPath = log.GetLogPath();
    if (result == kResultSizeUnknown) {
        // The size goes in as text: the copy's "%I64d" (or "%ld") becomes "%s".
        CString format(GetFixedText(20156));
        if (format.Find("%I64d") >= 0)
            format.Replace("%I64d", "%s");
        else
            format.Replace("%ld", "%s");
        WideString display;
        GetDisplayFileName(display);
        CString size, bytes;
        FormatSize(downloaded, size);
        bytes.Format("%I64d", downloaded);
        message = FillText(format, {display.GetText(), Wide(size), Wide(bytes), url.localFileNameW.GetText()});
    } else if (result == kResultBuildSequenceBroken && RunToldItsOwnCause(log.GetExitMessage())) {
        // A server whose file does not fit the size it stated: the run's cause is the message, not
        // the join's broken parts.
        message = Wide(GetFixedText(20019));
    } else if (result == kResultBuildSequenceBroken) {
        message = FillText(GetFixedText(20588), {Wide(logPath)});
    } else if (result == 11004) {
        message = FillText("%s\r\n\r\n%s", {Wide(GetFixedText(20155)), Wide(GetFixedText(20586))});
        url.networkError = 1;
    } else {
        const ResultText* found = NULL;
        for (const ResultText& r : kResultTexts)
            if (r.code == result)
                found = &r;
        if (found) {
            message = Wide(GetFixedText(found->text));
            if (found->networkMark)
                url.networkError = 1;
            if (result == 112) {
                char system[512] = "";
                FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, 112, 0, system,
                               sizeof(system), NULL);
                log.SetExitMessage(system);
            }
        } else if (rtmp) {
            message = Wide(GetFixedText(20019));
        } else if (result == -1) {
            message = FillText(GetFixedText(20916), {Wide(logPath), Wide(errorLog.GetPath())});
        } else {
            message = FillText(GetFixedText(20917), {Wide(logPath)});
        }
    }
    text = message.c_str();
}

// Step 7: the hints for an address that may have expired.  waitForAddress: 5219 may stand in for
// the message.
void SessionManager::AppendExpiredHints(WideString& text, bool& waitForAddress)
{
    waitForAddress = false;
    if (IsExpiredAddressResult(result)) {
        if (url.FRFileSize == 0)
            return;
        text.Append(L" ");
        text.Append(WideString(GetFixedText(20869)).GetText());
    } else if (result != kResultAddressExpired) {
        return;
    }
    waitForAddress = true;
    if (!url.bOneRqAlw) {
        if (url.st_time < 1 || (long)url.runStartTime - (long)url.st_time > 59) {
            text.Append(L"\r\n\r\n");
            text.Append(WideString(GetFixedText(20877)).GetText());
            return;
        }
        url.set_OneRequestAllowed(id, 1);
    }
    if (rangeReplyRefused) {
        text = WideString(kRangeRefusedText);
        return;
    }
    if (downloaded > 0) {
        text = WideString(GetFixedText(20879));
        return;
    }
    if (url.cFlags & 0x70) {
        if (!url.Url0.IsEmpty())
            GetStsHostList().AddUrlHost(url.Url0);
        else if (url.serverName)
            GetStsHostList().AddHost(url.serverName);
        WideString name = url.dispositionName.IsEmpty() ? WideString() : WideString(url.dispositionName.GetString());
        if (name.IsEmpty())
            GetDisplayFileName(name);
        text = FillText(GetFixedText(20764), {name.GetText()}).c_str();
    } else if (url.bRetAfFR && !StartsImmediately()) {
        text = WideString(GetFixedText(20763));
    } else {
        text = WideString(GetFixedText(20879));
    }
}

bool SessionManager::HandleLoginPrompt(int retry)
{
    CString user, password;
    const char* realm = url.authRealm;
    if (!GetDownloadUi().PromptLogin(UrlSchemePrefix(url.scheme), url.serverName ? url.serverName : "", realm,
                                     progressWnd, user, password))
        return false;
    if (progressWnd)
        SendMessageA(progressWnd, WM_COMMAND, ID_PRG_CLOSE, 0);
    progressWnd = NULL;
    SetLogin(user, password);
    if (id && (url.regKey || url.OpenQvRegSubKey(id))) {
        RegSetValueExA(url.regKey, "User", 0, REG_SZ, (const BYTE*)user.GetString(), (DWORD)user.GetLength() + 1);
        WriteEncRegValue(url.regKey, kRecordPasswordValue.plain, kRecordPasswordValue.protectedName, password, FALSE);
    }
    CString line;
    line.Format("\r\n%s\r\ndownlResult = %ldsetting new login\r\n", GetFixedText(20014), (long)result);
    log.Write(line);
    if (retry && ownerWnd && id)
        PostMessageA(ownerWnd, WM_COMMAND, ID_START_DOWNLOAD, (LPARAM)id);
    SecureZeroMemory(password.GetBuffer(password.GetLength()), password.GetLength());
    password.ReleaseBuffer(0);
    return true;
}

int SessionManager::AskUser(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type, int quietAnswer)
{
    DownloadQuestion question;
    question.owner = owner;
    question.text = text;
    question.caption = caption;
    question.type = type;
    question.quietAnswer = quietAnswer;
    question.quiet = unattended != 0;
    question.stop = &stopRequested;
    return AskDownloadQuestion(question);
}

void SessionManager::ShowResultBox(const WideString& text, const char* caption)
{
    UINT icon = (result == -1 || result == kResultOutOfMemory) ? MB_ICONERROR : MB_ICONWARNING;
    WideString title;
    if (caption)
        title.AssignMultiByte(caption, CP_ACP);
    else
        GetDisplayFileName(title);
    AskUser(NULL, text.GetText(), title.GetText(), MB_OK | icon | MB_TOPMOST | MB_SETFOREGROUND, IDOK);
}

// Step 9: the text goes to the record and the log.
void SessionManager::RecordResult(const WideString& text)
{
    int n = WideCharToMultiByte(CP_ACP, 0, text.GetText(), -1, NULL, 0, NULL, NULL);
    std::vector<char> ansi(n > 0 ? n : 1, 0);
    WideCharToMultiByte(CP_ACP, 0, text.GetText(), -1, ansi.data(), (int)ansi.size(), NULL, NULL);
    url.set_newLastResult(result, ansi.data(), id, FALSE);
    log.Write(ansi.data());
    char line[64];
    std::snprintf(line, sizeof(line), "\r\ndownlResult = %ld\r\n", (long)result);
    log.Write(line);
}

// Step 12: service downloads tell with the program's name; a background check's network error
// brings the update notice, once per user.
void SessionManager::ShowServiceResult(const WideString& text, BYTE showMessages)
{
    if (runMode != kRunOrdinary && !(runMode == kRunServiceQuiet30062 && result == kResultServiceNotReported) &&
        showMessages) {
        UINT icon = (result == -1 || result == kResultOutOfMemory) ? MB_ICONERROR : MB_ICONWARNING;
        WideString service = result == -1 ? WideString(GetFixedText(20168)) : text;
        // A service download asks no questions, but its caller asked for its result.
        DownloadQuestion notice;
        notice.text = service.GetText();
        notice.caption = L"Orvex";
        notice.type = MB_OK | icon | MB_TOPMOST | MB_SETFOREGROUND;
        notice.toldUnattended = noResultMessage == 0;
        notice.quiet = unattended != 0 && !notice.toldUnattended;
        notice.stop = &stopRequested;
        AskDownloadQuestion(notice);
    }
    if (runMode == kRunOrdinary) {
        url.networkError = 0;
    } else if (runMode == kRunSilentService && url.networkError) {
        url.networkError = 0;
        HKEY key = g_orxRegKey;
        if (key && RegQueryValueExA(key, "bHDIShwd", NULL, NULL, NULL, NULL) != ERROR_SUCCESS) {
            WriteSettingDword("bHDIShwd", 1);
            GetDownloadUi().ShowUpdateNotice();
        }
    }
}

void SessionManager::OnDownloadResult(BYTE showMessages, int retryAfterLogin, const char* caption)
{
    try {
        if (stopRequested)
            result = kResultStopped;
        if (result == kResultCachedCopyCurrent) {
            SetStatus(kStatusComplete);
            log.DeleteLogFile();
            return;
        }
        SetStatus(kStatusStopped);
        if (result == kResultStopped) {
            url.set_newLastResult(kResultStopped, GetFixedText(20167), id, TRUE);
            log.Write("Cancel by user.\n");
            SetStatus(kStatusStoppedByUser);
            return;
        }
        bool shown = showMessages && runMode == kRunOrdinary && !unattended;
        if (result == kResultAuthRequired && shown && HandleLoginPrompt(retryAfterLogin))
            return;
        WideString text;
        BuildResultText(text);
        if (ownerWnd)
            SendMessageA(ownerWnd, WM_COMMAND, ID_PLAY_EVENT_SOUND, 0);
        bool waitForAddress = false;
        AppendExpiredHints(text, waitForAddress);
        if (log.GetExitMessage() && *log.GetExitMessage()) {
            text.Append(L"\r\n\r\n");
            text.Append(WideString(GetFixedText(20390)).GetText());
            text.Append(WideString(log.GetExitMessage()).GetText());
        }
        RecordResult(text);
        if (waitForAddress && shown && ownerWnd && id && !url.bOneRqAlw) {
            PostMessageA(ownerWnd, WM_COMMAND, ID_ADDRESS_WAIT_FAILED, (LPARAM)id);
            url.networkError = 0;
            return;
        }
        if (shown && id) {
            if (result == kResultFtpNoResume) {
                WideString display;
                GetDisplayFileName(display);
                // Unattended: no new download is added.
                if (AskUser(NULL, text.GetText(), display.GetText(), MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND,
                            IDNO) == IDYES && ownerWnd)
                    SendMessageA(ownerWnd, WM_COMMAND, ID_ADD_SAME_FILE_FROM_START, (LPARAM)id);
            } else {
                ShowResultBox(text, caption);
                if (result == kResultAddressExpired)
                    url.ShowHostingSiteNotice();
            }
        }
        ShowServiceResult(text, showMessages);
    } catch (CException* e) {
        e->Delete();
        log.Write("e_sm1165\n");
    } catch (...) {
        log.Write("e_sm1165\n");
    }
}
