// options/FirstRunSettingsCheck.cpp
#include "options/FirstRunSettingsCheck.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/SettingsKey.h"
#include "options/CAllControlsSheet.h"
#include "options/CConnectionCheckDlg.h"
#include "options/COptProxy.h"
#include "options/OptionsSheet.h"
#include "platform/OrxMessageBox.h"
#include "platform/mfc/CException.h"
#include "scheduler/CDUP.h"

int ProgramVersionChanged = 0;

namespace {

bool g_quietStart = false;

const UINT kQuestionFlags = MB_YESNO | MB_ICONQUESTION | MB_TOPMOST | MB_SETFOREGROUND;
// HttpProxy is compared over this many bytes.
const int kProxyHostBytes = 256;

bool IsLocalHost(const CString& host)
{
    return host.Left(8) == "127.0.0." || host.Left(6) == "0.0.0." || host.CompareNoCase("localhost") == 0;
}

// A value of IE's that a settings text may carry: no control characters (a port or a host that
// ends up in a request line).
bool IsPlainText(const CString& text)
{
    for (int i = 0; i < text.GetLength(); ++i)
        if (static_cast<unsigned char>(text[i]) < 0x20)
            return false;
    return true;
}

// IE's proxy of the other protocol, when it names one.
void TakeIEProxy(const char* prefix, const char* useName, const char* hostName, const char* portName)
{
    CString host, port;
    if (!COptProxy::ReadIEProxy(prefix, host, port, NULL) || !IsPlainText(host) || !IsPlainText(port))
        return;
    WriteSettingDword(useName, 1);
    if (!host.IsEmpty())
        WriteSettingString(hostName, host);
    if (!port.IsEmpty())
        WriteSettingString(portName, port);
}

// Every step returns quietly after a fault; the log names it.
template <class Step>
void Guarded(const char* where, Step step)
{
    try {
        step();
        return;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    CString text;
    text.Format("Unknown error during FirstRunSettingsCheck::%s()\n", where);
    GlobalErrorLog().Write(text, 1);
}

// A DWORD of the settings key; a value of another type or size counts as missing.
bool ReadDword(const char* name, DWORD* value)
{
    DWORD type = 0, size = sizeof(*value);
    return g_orxRegKey &&
           RegQueryValueExA(g_orxRegKey, name, NULL, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
           type == REG_DWORD && size == sizeof(*value);
}

// A text of the settings key cut to limit bytes; empty when missing or not text.
CString ReadLimitedText(const char* name, int limit)
{
    char buffer[kProxyHostBytes + 1] = "";
    DWORD type = 0, size = kProxyHostBytes;
    if (!g_orxRegKey || limit > kProxyHostBytes ||
        RegQueryValueExA(g_orxRegKey, name, NULL, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return CString();
    buffer[size < static_cast<DWORD>(limit) ? size : limit] = '\0';
    return buffer;
}

// The offer itself: IE's HTTP proxy when it is on and not the computer's own, unless it is ours
// already; Yes takes the three protocols' proxies and shows the sheet's Proxy page.
void AskIEProxy()
{
    CString host, port;
    DWORD enable = 0;
    if (!COptProxy::ReadIEProxy("http=", host, port, &enable) || !enable || host.IsEmpty())
        return;
    if (IsLocalHost(host) || !IsPlainText(host) || !IsPlainText(port))
        return;
    CString current = ReadLimitedText("HttpProxy", kProxyHostBytes);
    if (!current.IsEmpty() && current.CompareNoCase(host) == 0)
        return;
    if (OrxMessageBox(NULL, GetFixedText(20533), GetFixedText(20534), kQuestionFlags) != IDYES)
        return;
    WriteSettingDword("UseHttpProxy", 1);
    WriteSettingString("HttpProxy", host);
    if (!port.IsEmpty())
        WriteSettingString("HttpPort", port);
    TakeIEProxy("ftp=", "UseFtpProxy", "FtpProxy", "FtpPort");
    TakeIEProxy("https=", "UseHttpsProxy", "HttpsProxy", "HttpsPort");
    RunSingleOptionsPage(GetFixedText(134), CAllControlsSheet::kProxyPage, NULL);
}

} // namespace

void FirstRunSettingsCheck::SetQuietStart(bool quiet)
{
    g_quietStart = quiet;
}

bool FirstRunSettingsCheck::IsQuietStart()
{
    return g_quietStart;
}

int FirstRunSettingsCheck::IsDone()
{
    DWORD done = 0;
    return ReadDword("FSSettingsChecked", &done) && done != 0 ? 1 : 0;
}

void FirstRunSettingsCheck::SetDone()
{
    if (!g_quietStart)
        WriteSettingDword("FSSettingsChecked", 1);
}

void FirstRunSettingsCheck::OfferIEProxy()
{
    if (!g_quietStart)
        Guarded("OfferIEProxy", &AskIEProxy);
}

void FirstRunSettingsCheck::OfferDialUpOptions()
{
    Guarded("OfferDialUpOptions", [] {
        CDUP* dialUp = GetDialUpManager();
        if (g_quietStart || !dialUp || !dialUp->useDialUp)
            return;
        if (OrxMessageBox(NULL, GetFixedText(20535), GetFixedText(20534), kQuestionFlags) == IDYES)
            RunSingleOptionsPage(GetFixedText(134), CAllControlsSheet::kDialUpPage, NULL, dialUp);
    });
}

void FirstRunSettingsCheck::RunConnectionCheck(int mode, int* first, int* second)
{
    int results[2] = {0, 0};
    if (!g_quietStart) {
        Guarded("RunConnectionCheck", [&] {
            CConnectionCheckDlg dialog(NULL);
            dialog.firstRun = mode;
            dialog.DoModal();
            results[0] = dialog.result;
            results[1] = dialog.secondResult;
        });
    }
    if (first)
        *first = results[0];
    if (second)
        *second = results[1];
}

int FirstRunSettingsCheck::CheckConnection()
{
    int result = -1;
    Guarded("CheckConnection", [&] {
        CConnectionCheckDlg dialog(NULL);
        dialog.automatic = 1;
        dialog.firstRun = 1;
        dialog.DoModal();
        result = dialog.result;
    });
    return result;
}
