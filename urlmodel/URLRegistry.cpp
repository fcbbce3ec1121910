// urlmodel/URLRegistry.cpp
#include "urlmodel/URL.h"
#include "urlmodel/EncRegValue.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/UH.h"
#include "urlmodel/UrlReencode.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/RegValueSnapshot.h"
#include "platform/mfc/CException.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

const DWORD kDefaultTextBuffer = 2048;
const int kMaxResultText = 2047;

void FormatKeyPath(char* out, size_t size, long id)
{
    std::snprintf(out, size, "Software\\OrvexData\\%ld", id);
}

void WriteSz(HKEY key, const char* name, const char* text)
{
    if (!text)
        text = "";
    RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)text, (DWORD)std::strlen(text) + 1);
}

void WriteDword(HKEY key, const char* name, DWORD value)
{
    RegSetValueExA(key, name, 0, REG_DWORD, (const BYTE*)&value, sizeof(value));
}

void WriteI64(HKEY key, const char* name, __int64 value)
{
    RegSetValueExA(key, name, 0, REG_NONE, (const BYTE*)&value, sizeof(value));
}

// Exactly size bytes; false when the value is missing or of another length.
bool ReadFixed(const RegValueSnapshot& values, const char* name, void* out, DWORD size)
{
    std::vector<BYTE> data(size + 1, 0);
    DWORD got = size + 1;  // one byte more tells a longer value from a fitting one
    if (values.Query(name, NULL, data.data(), &got) != ERROR_SUCCESS || got != size)
        return false;
    std::memcpy(out, data.data(), size);
    return true;
}

bool ReadDword(const RegValueSnapshot& values, const char* name, DWORD& value)
{
    return ReadFixed(values, name, &value, sizeof(value));
}

// A text of at most bufferSize - 1 bytes; the buffer is zeroed so an unterminated value still ends.
bool ReadText(const RegValueSnapshot& values, const char* name, DWORD bufferSize, CString& text)
{
    std::vector<char> data(bufferSize + 1, 0);
    DWORD got = bufferSize;
    if (values.Query(name, NULL, (BYTE*)data.data(), &got) != ERROR_SUCCESS)
        return false;
    text = data.data();
    return true;
}

DWORD TextBufferSize(const RegValueSnapshot& values)
{
    DWORD longest = 0;
    if (values.LongestData(longest) != ERROR_SUCCESS)
        return kDefaultTextBuffer;
    return longest + 1;
}

// "%.15s %.4s" of the run-time library's time text: month, day, clock, then the year.
void StampNow(char* field, size_t size)
{
    time_t now = time(NULL);
    const char* text = ctime(&now);
    if (!text || std::strlen(text) < 24) {
        field[0] = 0;
        return;
    }
    std::snprintf(field, size, "%.15s %.4s", text + 4, text + 20);
}

// text null: the field was never set (or its stored form could not be opened when it was read),
// so a stored blob that cannot be opened here is kept rather than replaced by an empty text.
void WriteSecret(HKEY key, const EncValueName& name, const char* text)
{
    if (!text && IsUnopenableEncRegValue(key, name.protectedName)) {
        RegDeleteValueA(key, name.plain);
        return;
    }
    WriteEncRegValue(key, name.plain, name.protectedName, text ? text : "", FALSE);
}

void DeleteSecret(HKEY key, const EncValueName& name)
{
    RegDeleteValueA(key, name.plain);
    if (!IsUnopenableEncRegValue(key, name.protectedName))
        RegDeleteValueA(key, name.protectedName);
}

// Stored addresses are requested again, so they never carry "user:password@": the owner page's
// login moves to its own values (when it has none yet), the initial request's is in U0_u and
// U0_EncP already.  True when a field changed.
bool TakeLoginsOutOfAddresses(CString& ownerPage, CString& ownerUser, CString& ownerPassword, CString& url0)
{
    CString login;
    CString page = RemoveAddressLogin(ownerPage, &login);
    CString first = RemoveAddressLogin(url0);
    bool changed = page != ownerPage || first != url0;
    CString user, password;
    if (page != ownerPage && ownerUser.IsEmpty() && SplitUserPassword(login, user, password)) {
        UnescapeUrlInPlace(user.GetBuffer(user.GetLength()));
        user.ReleaseBuffer();
        UnescapeUrlInPlace(password.GetBuffer(password.GetLength()));
        password.ReleaseBuffer();
        ownerUser = user;
        ownerPassword = password;
    }
    ownerPage = page;
    url0 = first;
    return changed;
}

void WriteExtraText(HKEY key, const char* name, const CString& value)
{
    if (!value.IsEmpty())
        WriteSz(key, name, value);
}

// An older record's addresses rewritten without their logins, so none stays in the clear.
void WriteExtraText(RegValueSnapshot& values, const char* name, const CString& value)
{
    if (!value.IsEmpty())
        values.Set(name, REG_SZ, (const BYTE*)value.GetString(), (DWORD)std::strlen(value.GetString()) + 1);
}

void StoreAddressesWithoutLogin(RegValueSnapshot& values, const URL& url)
{
    WriteExtraText(values, "owWPage", url.owWPage);
    WriteExtraText(values, "Url0", url.Url0);
    WriteExtraText(values, "owWPUser", url.owWPUser);
    if (!url.owWPEncPwd.IsEmpty())
        SetEncRegValue(values, "owWPEncPwd", url.owWPEncPwd);
}

void ReadExtraText(const RegValueSnapshot& values, const char* name, DWORD bufferSize, CString& field)
{
    CString text;
    if (ReadText(values, name, bufferSize, text))
        field = text;
}

void ReadFlag(const RegValueSnapshot& values, const char* name, BYTE& flag)
{
    DWORD value = 0;
    if (ReadDword(values, name, value))
        flag = value ? 1 : 0;
}

} // namespace

bool URL::EnsureKey(long id)
{
    if (!id)
        return false;
    return regKey != NULL || OpenQvRegSubKey(id);
}

bool URL::OpenQvRegSubKey(long id)
{
    if (regKey) {
        RegCloseKey(regKey);
        regKey = NULL;
    }
    char path[64];
    FormatKeyPath(path, sizeof(path), id);
    LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, (LPSTR) "", REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              NULL, &regKey, NULL);
    if (rc == ERROR_SUCCESS)
        return true;
    regKey = NULL;
    char line[128];
    std::snprintf(line, sizeof(line), "Error %ld opening registry key in URL::OpenQvRegSubKey()\r\n", (long)rc);
    WriteLog(line);
    if (errorLog)
        errorLog->Write(line, 1);
    else
        GlobalErrorLog().Write(line, 1);
    return false;
}

int URL::SaveToReg(long id, __int64 fileSize)
{
    try {
        if (!EnsureKey(id))
            return 0;
        HKEY key = regKey;
        WriteSz(key, "Host", serverName);
        if (serverPath)
            WriteSz(key, "Path", serverPath);
        WriteSz(key, "FileName", fileName);
        if (!loginHost.IsEmpty()) {
            // The login stays the download's while its present target may not have it.
            WriteSz(key, "User", loginUser);
            WriteSecret(key, kRecordPasswordValue, loginPassword);
            WriteSz(key, "LoginHost", loginHost);
            WriteDword(key, "LoginPort", loginPort);
            WriteDword(key, "LoginTP", loginScheme);
        } else {
            WriteSz(key, "User", userName ? userName : "anonymous");
            WriteSecret(key, kRecordPasswordValue, password);
            RegDeleteValueA(key, "LoginHost");
            RegDeleteValueA(key, "LoginPort");
            RegDeleteValueA(key, "LoginTP");
        }
        if (!localFileNameW.IsEmpty())
            SaveLocalNameW(id);
        if (description)
            WriteSz(key, wideDescription ? "WDescription" : "Description", description);
        if (lastModified)
            WriteSz(key, "LastModified", lastModified);
        if (!userAgent.IsEmpty())
            WriteSz(key, "UA", userAgent);
        else
            RegDeleteValueA(key, "UA");
        if (!mdtm.IsEmpty())
            WriteSz(key, "mdtm", mdtm);
        if (referer)
            WriteSz(key, "Referer", referer);
        if (NormalizeUrlScheme(scheme) == kUrlSchemeRtmp && rtmpParamsParsed)
            WriteSecret(key, kRecordCookieValue, BuildRtmpParams());
        else
            WriteSecret(key, kRecordCookieValue, cookie);
        if (!postDataText.IsEmpty())
            WriteSecret(key, kRecordBodyValue, postDataText);
        else if (isPost && postKeepEmpty)
            WriteSecret(key, kRecordBodyValue, "");
        else
            DeleteSecret(key, kRecordBodyValue);
        if (!postDataType.IsEmpty())
            WriteSz(key, "PDCType", postDataType);
        else
            RegDeleteValueA(key, "PDCType");
        WriteDword(key, "TPswitch", scheme);
        WriteDword(key, "Port", port);
        WriteDword(key, "categoryID", categoryID);
        WriteDword(key, "CISBU", CISBU ? 1 : 0);
        if (bPHSBU)
            WriteDword(key, "bPHSBU", 1);
        if (bRPCHK)
            WriteDword(key, "bRPCHK", 1);
        WriteDword(key, "cFlags", cFlags);
        if (fileSize > 0)
            WriteI64(key, "FileSize", fileSize);
        if (bChCnt)
            WriteDword(key, "bChCnt", 1);
        return SaveExtraValuesToReg(id);
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    WriteLog("Unknown error during URL::SaveToReg()\n");
    return 0;
}

int URL::SaveExtraValuesToReg(long id)
{
    try {
        if (!EnsureKey(id))
            return 0;
        HKEY key = regKey;
        TakeLoginsOutOfAddresses(owWPage, owWPUser, owWPEncPwd, Url0);
        WriteExtraText(key, "FRCType", FRCType);
        WriteExtraText(key, "owWPage", owWPage);
        if (!owWPCookies.IsEmpty())
            WriteSecret(key, kRecordOwnerCookiesValue, owWPCookies);
        WriteExtraText(key, "owWPUser", owWPUser);
        if (!owWPEncPwd.IsEmpty())
            SetEncRegValue(key, "owWPEncPwd", owWPEncPwd);
        WriteExtraText(key, "Url0", Url0);
        if (!U0_PD.IsEmpty())
            WriteSecret(key, kRecordFirstBodyValue, U0_PD);
        if (!U0_c.IsEmpty())
            WriteSecret(key, kRecordFirstCookieValue, U0_c);
        WriteExtraText(key, "U0_u", U0_u);
        if (!U0_EncP.IsEmpty())
            SetEncRegValue(key, "U0_EncP", U0_EncP);
        WriteExtraText(key, "U0_PDMT", U0_PDMT);
        WriteExtraText(key, "FR_FNCD", FR_FNCD);
        if (FRFileSize > 0)
            WriteI64(key, "FRFileSize", FRFileSize);
        WriteExtraText(key, "AccLngH", acceptLanguage);
        if (bOUD_Ch)
            WriteDword(key, "bOUD_Ch", 1);
        if (st_time > 0)
            RegSetValueExA(key, "st_time", 0, REG_NONE, (const BYTE*)&st_time, sizeof(st_time));
        return 1;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    WriteLog("Unknown error during URL::SaveExtraValuesToReg()\n");
    return 0;
}

void URL::LoadExtraValuesFromReg(long id)
{
    if (!EnsureKey(id))
        return;
    RegValueSnapshot values(regKey);
    LoadExtraValuesFromReg(values);
}

void URL::LoadExtraValuesFromReg(RegValueSnapshot& values)
{
    try {
        __int64 size = 0;
        if (ReadFixed(values, "FRFileSize", &size, sizeof(size))) {
            FRFileSize = size;
        } else if (ReadFixed(values, "FileSize", &size, sizeof(size)) && size > 0) {
            FRFileSize = size;
            values.Set("FRFileSize", REG_NONE, (const BYTE*)&size, sizeof(size));
        }
        DWORD startTime = 0;
        if (ReadFixed(values, "st_time", &startTime, sizeof(startTime)))
            st_time = startTime;

        DWORD bufferSize = TextBufferSize(values);
        CString text;
        ReadExtraText(values, "FRCType", bufferSize, FRCType);
        ReadExtraText(values, "owWPage", bufferSize, owWPage);
        if (ReadEncRegValue(values, kRecordOwnerCookiesValue.plain, kRecordOwnerCookiesValue.protectedName, text))
            owWPCookies = text;
        ReadExtraText(values, "owWPUser", bufferSize, owWPUser);
        if (QueryEncRegValue(values, "owWPEncPwd", text))
            owWPEncPwd = text;
        ReadExtraText(values, "Url0", bufferSize, Url0);
        if (ReadEncRegValue(values, kRecordFirstBodyValue.plain, kRecordFirstBodyValue.protectedName, text))
            U0_PD = text;
        if (ReadEncRegValue(values, kRecordFirstCookieValue.plain, kRecordFirstCookieValue.protectedName, text))
            U0_c = text;
        ReadExtraText(values, "U0_u", bufferSize, U0_u);
        if (QueryEncRegValue(values, "U0_EncP", text))
            U0_EncP = text;
        ReadExtraText(values, "U0_PDMT", bufferSize, U0_PDMT);
        ReadExtraText(values, "FR_FNCD", bufferSize, FR_FNCD);
        ReadExtraText(values, "AccLngH", bufferSize, acceptLanguage);
        if (TakeLoginsOutOfAddresses(owWPage, owWPUser, owWPEncPwd, Url0))
            StoreAddressesWithoutLogin(values, *this);

        ReadFlag(values, "bOneRqAlw", bOneRqAlw);
        ReadFlag(values, "bGICompl", bGICompl);
        ReadFlag(values, "bRetAfFR", bRetAfFR);
        ReadFlag(values, "bOUD_Ch", bOUD_Ch);
        ReadFlag(values, "bPHSBU", bPHSBU);
        ReadFlag(values, "bRPCHK", bRPCHK);
        DWORD value = 0;
        if (ReadDword(values, "bChCnt", value))
            bChCnt = value == 1 ? 1 : 0;
        value = 0;
        ReadDword(values, "exLenToSkip", value);
        exLenToSkip = value;
    } catch (CException* e) {
        e->Delete();
        WriteLog("Unknown error during URL::LoadExtraValuesFromReg()\n");
    } catch (...) {
        WriteLog("Unknown error during URL::LoadExtraValuesFromReg()\n");
    }
}

void URL::KeepOriginalRequest(long id)
{
    if (bOUD_Ch)
        return;
    try {
        if (!postDataText.IsEmpty())
            U0_PD = postDataText;
        else if (postDataLength > 0 && postData)
            U0_PD = (const char*)postData;
        if (cookie && *cookie)
            U0_c = cookie;
        if (userName && *userName)
            U0_u = userName;
        if (password && *password)
            U0_EncP = password;
        if (!postDataType.IsEmpty())
            U0_PDMT = postDataType;
        bOUD_Ch = 1;
        SaveExtraValuesToReg(id);
    } catch (CException* e) {
        e->Delete();
        WriteLog("Unknown error during URL::KeepOriginalRequest()\n");
    } catch (...) {
        WriteLog("Unknown error during URL::KeepOriginalRequest()\n");
    }
}

void URL::SaveRequestFlags(long id)
{
    if (!EnsureKey(id))
        return;
    if (bPHSBU)
        WriteDword(regKey, "bPHSBU", 1);
    if (bRPCHK)
        WriteDword(regKey, "bRPCHK", 1);
}

int URL::set_LastModified(const char* text, long id)
{
    try {
        if (text && *text) {
            if (SetText(lastModified, text, "URL::set_LastModified(): Not enough memory!\n"))
                return 30011;
        } else {
            SetText(lastModified, NULL, NULL);
        }
        if (!id)
            return 0;
        if (!EnsureKey(id))
            return 1;
        WriteSz(regKey, "LastModified", lastModified);
        return 0;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    WriteLog("Unknown error during URL::set_LastModified()\n");
    return -1;
}

int URL::set_MDTM(const char* text, long id)
{
    try {
        mdtm = text ? text : "";
        if (!mdtm.IsEmpty() && EnsureKey(id))
            WriteSz(regKey, "mdtm", mdtm);
        return 0;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    WriteLog("Unk err in URL::set_MDTM()\n");
    return -1;
}

void URL::set_needER(DWORD value, long id)
{
    needER = value;
    if (EnsureKey(id))
        WriteDword(regKey, "needER", value ? 1 : 0);
}

void URL::set_OneRequestAllowed(long id, BYTE flag)
{
    bOneRqAlw = flag ? 1 : 0;
    if (EnsureKey(id))
        WriteDword(regKey, "bOneRqAlw", bOneRqAlw);
}

void URL::set_GIComplFlags(long id, BYTE giFlag, BYTE retFlag)
{
    bGICompl = giFlag ? 1 : 0;
    bRetAfFR = retFlag ? 1 : 0;
    if (EnsureKey(id)) {
        WriteDword(regKey, "bGICompl", bGICompl);
        WriteDword(regKey, "bRetAfFR", bRetAfFR);
    }
}

void URL::set_lastTryDate(long id)
{
    StampNow(lastTryDate, sizeof(lastTryDate));
    SetText(lastResult, NULL, NULL);
    if (EnsureKey(id)) {
        WriteSz(regKey, "lastTryDate", lastTryDate);
        RegDeleteValueA(regKey, "lastResult");
    }
}

void URL::set_dateAdded(long id)
{
    StampNow(dateAdded, sizeof(dateAdded));
    if (EnsureKey(id))
        WriteSz(regKey, "dateAdded", dateAdded);
}

int URL::set_newLastResult(int code, const char* text, long id, BOOL keyExists)
{
    try {
        if (text && text != lastResult) {
            if (SetText(lastResult, text, "URL::set_lastResult(): Not enough memory!\n"))
                return 30011;
        }
        if (!id)
            return 0;
        char path[64];
        FormatKeyPath(path, sizeof(path), id);
        HKEY key = NULL;
        LONG rc = keyExists ? RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key)
                            : RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, (LPSTR) "", REG_OPTION_NON_VOLATILE,
                                              KEY_ALL_ACCESS, NULL, &key, NULL);
        if (rc != ERROR_SUCCESS)
            return 0;
        if (text) {
            CString stored(text);
            if (stored.GetLength() > kMaxResultText)
                stored = stored.Left(kMaxResultText);
            WriteSz(key, "lastResult", stored);
        }
        WriteDword(key, "dwnlrs", (DWORD)code);
        RegCloseKey(key);
        return 0;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    WriteLog("Unknown error during set_newLastResult()\n");
    return -1;
}

void URL::SaveLocalNameW(long id)
{
    if (!EnsureKey(id))
        return;
    int length = localFileNameW.GetLength();
    std::vector<wchar_t> text(localFileNameW.GetText(), localFileNameW.GetText() + length + 1);
    ScrambleWideText(text.data());
    RegSetValueExA(regKey, "EncLNFSW", 0, REG_NONE, (const BYTE*)text.data(), (DWORD)(2 * (length + 1)));
}

int URL::LoadEncLocalName(HKEY key)
{
    RegValueSnapshot direct(key);
    return LoadEncLocalName(direct);
}

int URL::LoadEncLocalName(RegValueSnapshot& values)
{
    // The zeroed buffers are one unit larger than the most that is read, so an unterminated or
    // odd-length value still ends.
    BYTE data[1040 + 2];
    std::memset(data, 0, sizeof(data));
    DWORD size = 1040;
    if (values.Query("EncLNFSW", NULL, data, &size) == ERROR_SUCCESS && size >= 2) {
        wchar_t* text = (wchar_t*)data;
        text[size / 2] = 0;
        if (text[0]) {
            ScrambleWideText(text);
            set_localFileNameW(text);
            return 1;
        }
    }
    char narrow[1040 + 1];
    std::memset(narrow, 0, sizeof(narrow));
    size = 520;
    if (values.Query("EncLNFS", NULL, (BYTE*)narrow, &size) == ERROR_SUCCESS && narrow[0]) {
        ScrambleText(narrow);
        WideString wide;
        wide.AssignMultiByte(narrow, CP_ACP);
        set_localFileNameW(wide.GetText());
        return 1;
    }
    std::memset(narrow, 0, sizeof(narrow));
    size = 1040;
    if (values.Query("LocalNameForSave", NULL, (BYTE*)narrow, &size) == ERROR_SUCCESS && narrow[0]) {
        WideString wide;
        wide.AssignMultiByte(narrow, CP_ACP);
        int length = (int)std::strlen(narrow);
        ScrambleText(narrow);
        values.Set("EncLNFS", REG_NONE, (const BYTE*)narrow, (DWORD)length + 1);
        set_localFileNameW(wide.GetText());
        return 1;
    }
    return 0;
}
