// tests/urlmodel/URLRegistryTest.cpp
#include "urlmodel/URL.h"
#include "urlmodel/EncRegValue.h"
#include "urlmodel/QvErrorHandler.h"
#include "foundation/AppGlobals.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <shlwapi.h>
#include <wincrypt.h>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

namespace {

const char kKey[] = "Software\\OrvexData\\12";

std::string Sz(const char* text)
{
    return std::string(text, std::strlen(text) + 1);
}

std::string Dword(DWORD v)
{
    return std::string((const char*)&v, 4);
}

std::string I64(__int64 v)
{
    return std::string((const char*)&v, 8);
}

// Opens a stored protected value with the platform call itself, not with the program's reader.
bool OpenBlob(const std::string& blob, std::string* text)
{
    DATA_BLOB in = {(DWORD)blob.size(), (BYTE*)blob.data()};
    DATA_BLOB out = {0, NULL};
    if (!CryptUnprotectData(&in, NULL, NULL, NULL, NULL, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return false;
    text->assign((const char*)out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
}

// The key's full name as the system's own registry tool takes it ("HKEY_USERS\<sid>\..."): the
// test's HKEY_CURRENT_USER is a scratch key that only this process sees under that name.
std::string SystemKeyName(HKEY key)
{
    typedef LONG(NTAPI * NtQueryKeyFn)(HANDLE, int, PVOID, ULONG, PULONG);
    const int kKeyNameInformation = 3;
    NtQueryKeyFn query = (NtQueryKeyFn)(void*)GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryKey");
    std::vector<BYTE> buffer(4096, 0);
    ULONG size = 0;
    if (!query || query(key, kKeyNameInformation, buffer.data(), (ULONG)buffer.size(), &size) != 0)
        return "";
    ULONG bytes = 0;
    std::memcpy(&bytes, buffer.data(), 4);
    std::wstring name((const wchar_t*)(buffer.data() + 4), bytes / 2);
    const std::wstring root = L"\\REGISTRY\\USER\\";
    if (name.size() <= root.size() || _wcsnicmp(name.c_str(), root.c_str(), root.size()) != 0)
        return "";
    char narrow[2048] = "";
    WideCharToMultiByte(CP_ACP, 0, name.c_str() + root.size(), -1, narrow, sizeof(narrow) - 1, NULL, NULL);
    return std::string("HKEY_USERS\\") + narrow;
}

// Runs a program of the system and waits for it with a deadline; its exit code, or -1.
long RunSystemProgram(std::string commandLine)
{
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(NULL, &commandLine[0], NULL, NULL, FALSE, CREATE_NO_WINDOW, NULL, NULL, &si, &pi))
        return -1;
    DWORD code = (DWORD)-1;
    if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return (long)code;
}

int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// The values of one key in a ".reg" export (UTF-16, "Windows Registry Editor Version 5.00"):
// "name"="text", "name"=dword:xxxxxxxx and "name"=hex(t):xx,xx,... with "\" continuations.
std::map<std::string, std::pair<DWORD, std::string>> ParseRegExport(const std::string& file)
{
    std::map<std::string, std::pair<DWORD, std::string>> values;
    std::string raw;
    if (!orxtest::ReadWholeFile(file, &raw) || raw.size() < 2)
        return values;
    std::wstring text((const wchar_t*)raw.data(), raw.size() / 2);
    if (!text.empty() && text[0] == 0xFEFF)
        text.erase(0, 1);
    std::vector<std::wstring> lines;
    std::wstring line;
    for (size_t i = 0; i <= text.size(); ++i) {
        wchar_t c = i < text.size() ? text[i] : L'\n';
        if (c == L'\r')
            continue;
        if (c != L'\n') {
            line += c;
            continue;
        }
        // A long hex value goes on after a "\" on lines that begin with blanks.
        if (!lines.empty() && !lines.back().empty() && lines.back().back() == L'\\' &&
            lines.back().find(L"=hex") != std::wstring::npos) {
            lines.back().pop_back();
            size_t first = line.find_first_not_of(L' ');
            lines.back() += first == std::wstring::npos ? L"" : line.substr(first);
        } else {
            lines.push_back(line);
        }
        line.clear();
    }
    for (const std::wstring& l : lines) {
        if (l.size() < 4 || l[0] != L'"')
            continue;
        std::wstring name;
        size_t i = 1;
        for (; i < l.size() && l[i] != L'"'; ++i) {
            if (l[i] == L'\\' && i + 1 < l.size())
                ++i;
            name += l[i];
        }
        if (i + 2 >= l.size() || l[i + 1] != L'=')
            continue;
        std::wstring value = l.substr(i + 2);
        DWORD type = 0;
        std::string bytes;
        if (value[0] == L'"') {
            std::wstring t;
            for (size_t k = 1; k < value.size() && value[k] != L'"'; ++k) {
                if (value[k] == L'\\' && k + 1 < value.size())
                    ++k;
                t += value[k];
            }
            char narrow[4096] = "";
            WideCharToMultiByte(CP_ACP, 0, t.c_str(), -1, narrow, sizeof(narrow) - 1, NULL, NULL);
            type = REG_SZ;
            bytes = std::string(narrow, std::strlen(narrow) + 1);
        } else if (value.compare(0, 6, L"dword:") == 0) {
            DWORD v = (DWORD)wcstoul(value.c_str() + 6, NULL, 16);
            type = REG_DWORD;
            bytes = std::string((const char*)&v, 4);
        } else if (value.compare(0, 3, L"hex") == 0) {
            size_t colon = value.find(L':');
            type = REG_BINARY;
            if (value[3] == L'(')
                type = (DWORD)wcstoul(value.c_str() + 4, NULL, 16);
            for (size_t k = colon + 1; k + 1 < value.size(); k += 3) {
                int hi = HexDigit(value[k]), lo = HexDigit(value[k + 1]);
                if (hi < 0 || lo < 0)
                    break;
                bytes += (char)(hi * 16 + lo);
            }
        } else {
            continue;
        }
        char narrowName[256] = "";
        WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, narrowName, sizeof(narrowName) - 1, NULL, NULL);
        values[narrowName] = std::make_pair(type, bytes);
    }
    return values;
}

class URLRegistryTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_userDataFolder = folder.Path().c_str();
        SHDeleteKeyA(HKEY_CURRENT_USER, kKey);
        log.SetLogFileName(folder.Path().c_str(), "file", 12);
        url.log = &log;
    }
    void TearDown() override
    {
        if (key)
            RegCloseKey(key);
        g_userDataFolder.Empty();
    }
    HKEY Key()
    {
        if (!key)
            EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                                                     &key, NULL));
        return key;
    }
    void Put(const char* name, DWORD type, const std::string& data)
    {
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetValueExA(Key(), name, 0, type, (const BYTE*)data.data(), (DWORD)data.size()));
    }
    bool Raw(const char* name, DWORD* type, std::string* data)
    {
        return orxtest::RawReadValue(HKEY_CURRENT_USER, kKey, name, type, data);
    }
    bool Has(const char* name)
    {
        DWORD type;
        std::string data;
        return Raw(name, &type, &data);
    }
    std::string Protected(const char* name)
    {
        DWORD type = 0;
        std::string data, text;
        if (!Raw(name, &type, &data))
            return "<missing>";
        EXPECT_EQ((DWORD)REG_NONE, type) << name;
        EXPECT_TRUE(IsProtectedBlob((const BYTE*)data.data(), (DWORD)data.size())) << name;
        if (!OpenBlob(data, &text))
            return "<not openable>";
        return text;
    }
    std::string LogText()
    {
        std::string text;
        orxtest::ReadWholeFile(folder.File("log_12.log"), &text);
        return text;
    }

    orxtest::ScratchFolder folder{"urlreg"};
    QvErrorHandler log;
    URL url;
    HKEY key = NULL;
};

void FillFullRecord(URL& u)
{
    u.scheme = kUrlSchemeHttps;
    u.port = 8443;
    u.set_serverName("files.example.com");
    u.set_serverPath("/pub/dir/");
    u.set_fileName("get.php?id=7");
    u.set_userName("bob");
    u.set_password("p@ss:w0rd");
    u.set_localFileNameW(L"C:\\Downloads\\\x0444\x0430\x0439\x043B.zip");
    u.set_description("my file");
    u.set_LastModified("Tue, 15 Nov 1994 08:12:31 GMT", 0);
    u.userAgent = "TestAgent/1.0";
    u.mdtm = "20240101120000";
    u.set_Referer("http://files.example.com/page.html");
    u.set_Cookie("sid=abc123");
    u.isPost = 1;
    u.postDataText = "a=1&b=2";
    u.postDataType = "application/x-www-form-urlencoded";
    u.categoryID = 4;
    u.CISBU = 1;
    u.bPHSBU = 1;
    u.bRPCHK = 1;
    u.cFlags = 0x148;
    u.bChCnt = 1;
    u.FRCType = "application/zip";
    u.owWPage = "http://files.example.com/page.html";
    u.owWPCookies = "own=1";
    u.owWPUser = "owner";
    u.owWPEncPwd = "ownerpw";
    u.Url0 = "https://files.example.com:8443/pub/dir/get.php?id=7";
    u.U0_PD = "a=1";
    u.U0_c = "sid=first";
    u.U0_u = "bob";
    u.U0_EncP = "firstpw";
    u.U0_PDMT = "text/plain";
    u.FR_FNCD = "real.zip";
    u.FRFileSize = 4999999999LL;
    u.acceptLanguage = "de-DE";
    u.bOUD_Ch = 1;
    u.st_time = 1700000000;
}

struct Value {
    const char* name;
    DWORD type;
    std::string bytes;
};

struct Secret {
    const char* name;
    const char* text;
};

// Every plain value of the record FillFullRecord gives, with its type and bytes.
std::vector<Value> FullRecordValues()
{
    std::wstring wide = L"C:\\Downloads\\\x0444\x0430\x0439\x043B.zip";
    for (wchar_t& ch : wide)
        ch = (wchar_t)(ch ^ kScrambleKey);
    std::string scrambled((const char*)wide.c_str(), 2 * (wide.size() + 1));
    return {
        {"Host", REG_SZ, Sz("files.example.com")},
        {"Path", REG_SZ, Sz("/pub/dir/")},
        {"FileName", REG_SZ, Sz("get.php?id=7")},
        {"User", REG_SZ, Sz("bob")},
        {"EncLNFSW", REG_NONE, scrambled},
        {"Description", REG_SZ, Sz("my file")},
        {"LastModified", REG_SZ, Sz("Tue, 15 Nov 1994 08:12:31 GMT")},
        {"UA", REG_SZ, Sz("TestAgent/1.0")},
        {"mdtm", REG_SZ, Sz("20240101120000")},
        {"Referer", REG_SZ, Sz("http://files.example.com/page.html")},
        {"PDCType", REG_SZ, Sz("application/x-www-form-urlencoded")},
        {"TPswitch", REG_DWORD, Dword(2)},
        {"Port", REG_DWORD, Dword(8443)},
        {"categoryID", REG_DWORD, Dword(4)},
        {"CISBU", REG_DWORD, Dword(1)},
        {"bPHSBU", REG_DWORD, Dword(1)},
        {"bRPCHK", REG_DWORD, Dword(1)},
        {"cFlags", REG_DWORD, Dword(0x148)},
        {"FileSize", REG_NONE, I64(5000000000LL)},
        {"bChCnt", REG_DWORD, Dword(1)},
        {"FRCType", REG_SZ, Sz("application/zip")},
        {"owWPage", REG_SZ, Sz("http://files.example.com/page.html")},
        {"owWPUser", REG_SZ, Sz("owner")},
        {"Url0", REG_SZ, Sz("https://files.example.com:8443/pub/dir/get.php?id=7")},
        {"U0_u", REG_SZ, Sz("bob")},
        {"U0_PDMT", REG_SZ, Sz("text/plain")},
        {"FR_FNCD", REG_SZ, Sz("real.zip")},
        {"FRFileSize", REG_NONE, I64(4999999999LL)},
        {"AccLngH", REG_SZ, Sz("de-DE")},
        {"bOUD_Ch", REG_DWORD, Dword(1)},
        {"st_time", REG_NONE, Dword(1700000000)},
    };
}

// The protected values of that record: each a data-protection blob of the text and its terminator.
const Secret kFullRecordSecrets[] = {
    {"EncPassword", "p@ss:w0rd"}, {"EncCookie", "sid=abc123"}, {"EncPD", "a=1&b=2"},
    {"owWPEncCookies", "own=1"},  {"owWPEncPwd", "ownerpw"},   {"U0_EncPD", "a=1"},
    {"U0_Encc", "sid=first"},     {"U0_EncP", "firstpw"},
};

TEST_F(URLRegistryTest, FullRecordRoundTrip)
{
    FillFullRecord(url);
    ASSERT_EQ(1, url.SaveToReg(12, 5000000000LL));

    // Every value with its type and bytes, read straight from the registry.
    const std::vector<Value> values = FullRecordValues();
    for (const Value& v : values) {
        SCOPED_TRACE(v.name);
        DWORD type = 0;
        std::string data;
        ASSERT_TRUE(Raw(v.name, &type, &data));
        EXPECT_EQ(v.type, type);
        EXPECT_EQ(v.bytes, data);
    }
    for (const Secret& s : kFullRecordSecrets) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(Sz(s.text), Protected(s.name));
    }
    for (const char* plain : {"Password", "Cookie", "PD", "owWPCookies", "U0_PD", "U0_c", "WDescription"})
        EXPECT_FALSE(Has(plain)) << plain;

    // No value holds a secret in clear.
    DWORD count = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(Key(), NULL, NULL, NULL, NULL, NULL, NULL, &count, NULL, NULL, NULL,
                                              NULL));
    EXPECT_EQ((DWORD)(values.size() + sizeof(kFullRecordSecrets) / sizeof(kFullRecordSecrets[0])), count);
    for (DWORD i = 0; i < count; ++i) {
        char name[64];
        DWORD nameSize = sizeof(name), type = 0;
        BYTE data[4096];
        DWORD size = sizeof(data);
        ASSERT_EQ(ERROR_SUCCESS, RegEnumValueA(Key(), i, name, &nameSize, NULL, &type, data, &size));
        std::string bytes((const char*)data, size);
        for (const char* secret : {"p@ss:w0rd", "sid=abc123", "a=1&b=2", "own=1", "ownerpw", "firstpw"})
            EXPECT_EQ(std::string::npos, bytes.find(secret)) << name;
    }

    // What the record reads back itself.
    URL back;
    back.LoadExtraValuesFromReg(12);
    EXPECT_STREQ("application/zip", back.FRCType);
    EXPECT_STREQ("http://files.example.com/page.html", back.owWPage);
    EXPECT_STREQ("own=1", back.owWPCookies);
    EXPECT_STREQ("owner", back.owWPUser);
    EXPECT_STREQ("ownerpw", back.owWPEncPwd);
    EXPECT_STREQ("https://files.example.com:8443/pub/dir/get.php?id=7", back.Url0);
    EXPECT_STREQ("a=1", back.U0_PD);
    EXPECT_STREQ("sid=first", back.U0_c);
    EXPECT_STREQ("bob", back.U0_u);
    EXPECT_STREQ("firstpw", back.U0_EncP);
    EXPECT_STREQ("text/plain", back.U0_PDMT);
    EXPECT_STREQ("real.zip", back.FR_FNCD);
    EXPECT_STREQ("de-DE", back.acceptLanguage);
    EXPECT_EQ(4999999999LL, back.FRFileSize);
    EXPECT_EQ(1700000000u, back.st_time);
    EXPECT_EQ(1, back.bOUD_Ch);
    EXPECT_EQ(1, back.bPHSBU);
    EXPECT_EQ(1, back.bRPCHK);
    EXPECT_EQ(1, back.bChCnt);
    EXPECT_EQ(1, back.LoadEncLocalName(Key()));
    EXPECT_STREQ(L"C:\\Downloads\\\x0444\x0430\x0439\x043B.zip", back.localFileNameW.GetText());
    EXPECT_STREQ(".zip", back.extension);
    CString text;
    ASSERT_EQ(1, ReadEncRegValue(Key(), "Password", "EncPassword", text));
    EXPECT_STREQ("p@ss:w0rd", text);
}

TEST_F(URLRegistryTest, FullRecordAsTheSystemsRegistryToolExportsIt)
{
    FillFullRecord(url);
    ASSERT_EQ(1, url.SaveToReg(12, 5000000000LL));
    std::string keyName = SystemKeyName(Key());
    ASSERT_FALSE(keyName.empty());
    std::string file = folder.File("record.reg");
    ASSERT_EQ(0, RunSystemProgram("reg.exe export \"" + keyName + "\" \"" + file + "\" /y"));

    auto exported = ParseRegExport(file);
    const std::vector<Value> values = FullRecordValues();
    EXPECT_EQ(values.size() + sizeof(kFullRecordSecrets) / sizeof(kFullRecordSecrets[0]), exported.size());
    for (const Value& v : values) {
        SCOPED_TRACE(v.name);
        auto found = exported.find(v.name);
        ASSERT_NE(exported.end(), found);
        EXPECT_EQ(v.type, found->second.first);
        EXPECT_EQ(v.bytes, found->second.second);
    }
    for (const Secret& s : kFullRecordSecrets) {
        SCOPED_TRACE(s.name);
        auto found = exported.find(s.name);
        ASSERT_NE(exported.end(), found);
        EXPECT_EQ((DWORD)REG_NONE, found->second.first);
        std::string text;
        ASSERT_TRUE(OpenBlob(found->second.second, &text));
        EXPECT_EQ(Sz(s.text), text);
    }
}

TEST_F(URLRegistryTest, UnopenableSecretsStayUntilTheirFieldIsSet)
{
    std::string blob("\x01\x00\x00\x00\xd0\x8c\x9d\xdf\x01\x15\xd1\x11\x8c\x7a\x00\xc0\x4f\xc2\x97\xeb", 20);
    blob += std::string(48, '\x33');
    const char* names[] = {"EncPassword", "EncCookie", "EncPD"};
    for (const char* name : names)
        Put(name, REG_NONE, blob);

    // Read back they gave nothing, so the fields are unset: saving leaves the stored blobs.
    url.set_serverName("h");
    ASSERT_EQ(1, url.SaveToReg(12, 0));
    for (const char* name : names) {
        SCOPED_TRACE(name);
        DWORD type = 0;
        std::string data;
        ASSERT_TRUE(Raw(name, &type, &data));
        EXPECT_EQ(blob, data);
    }

    // Values the user gives again replace them.
    url.set_password("new");
    url.set_Cookie("c=2");
    url.postDataText = "b=3";
    ASSERT_EQ(1, url.SaveToReg(12, 0));
    EXPECT_EQ(Sz("new"), Protected("EncPassword"));
    EXPECT_EQ(Sz("c=2"), Protected("EncCookie"));
    EXPECT_EQ(Sz("b=3"), Protected("EncPD"));

    // An openable body is still deleted when there is none, as before.
    url.postDataText.Empty();
    ASSERT_EQ(1, url.SaveToReg(12, 0));
    EXPECT_FALSE(Has("EncPD"));
}

// HKEY_CURRENT_USER turned into a volatile key for the life of the object: no lasting key can be
// made below it (ERROR_CHILD_MUST_BE_VOLATILE), so the record's key cannot be created.
class VolatileUserRoot {
public:
    VolatileUserRoot()
    {
        // A handle of the scratch key itself, by its full name, to put back at the end.
        HKEY probe = NULL;
        const char kProbe[] = "Software\\OrvexData\\RootProbe";
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kProbe, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &probe, NULL) !=
            ERROR_SUCCESS)
            return;
        std::string name = SystemKeyName(probe);
        RegCloseKey(probe);
        RegDeleteKeyA(HKEY_CURRENT_USER, kProbe);
        const std::string users = "HKEY_USERS\\";
        const size_t tail = std::strlen(kProbe) + 1;
        if (name.size() <= users.size() + tail ||
            _stricmp(name.c_str() + name.size() - tail + 1, kProbe) != 0)
            return;
        name = name.substr(users.size(), name.size() - users.size() - tail);
        if (RegOpenKeyExA(HKEY_USERS, name.c_str(), 0, KEY_ALL_ACCESS, &m_scratch) != ERROR_SUCCESS) {
            m_scratch = NULL;
            return;
        }
        SHDeleteKeyA(m_scratch, "VolatileRoot");
        if (RegCreateKeyExA(m_scratch, "VolatileRoot", 0, NULL, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, NULL,
                            &m_volatile, NULL) != ERROR_SUCCESS)
            return;
        m_active = RegOverridePredefKey(HKEY_CURRENT_USER, m_volatile) == ERROR_SUCCESS;
    }
    ~VolatileUserRoot()
    {
        if (m_active)
            RegOverridePredefKey(HKEY_CURRENT_USER, m_scratch);
        if (m_volatile)
            RegCloseKey(m_volatile);
        if (m_scratch) {
            SHDeleteKeyA(m_scratch, "VolatileRoot");
            RegCloseKey(m_scratch);
        }
    }
    bool IsActive() const { return m_active; }

private:
    HKEY m_scratch = NULL;
    HKEY m_volatile = NULL;
    bool m_active = false;
};

TEST_F(URLRegistryTest, KeyThatCannotBeMadeIsLoggedAndOnlyTheFieldsChange)
{
    url.set_serverName("h");
    {
        VolatileUserRoot root;
        ASSERT_TRUE(root.IsActive());
        EXPECT_FALSE(url.OpenQvRegSubKey(12));
        EXPECT_EQ(NULL, url.regKey);
        EXPECT_EQ(0, url.SaveToReg(12, 100));
        EXPECT_EQ(1, url.set_LastModified("Wed, 01 Jan 2020 00:00:00 GMT", 12));
        EXPECT_STREQ("Wed, 01 Jan 2020 00:00:00 GMT", url.lastModified);
        EXPECT_EQ(0, url.set_newLastResult(30016, "stopped", 12, FALSE));
        EXPECT_STREQ("stopped", url.lastResult);
        url.set_needER(0, 12);
        EXPECT_EQ(0u, url.needER);
    }
    const std::string line = "Error 1021 opening registry key in URL::OpenQvRegSubKey()\r\n";
    std::string expected;
    for (int i = 0; i < 4; ++i)
        expected += line;
    EXPECT_EQ(expected, LogText());
    std::string global;
    orxtest::ReadWholeFile(folder.File("GlobalErrors.log"), &global);
    EXPECT_NE(std::string::npos, global.find(line));
    EXPECT_FALSE(Has("Host"));
}

TEST_F(URLRegistryTest, RtmpParametersAreKeptInTheProtectedCookie)
{
    url.scheme = kUrlSchemeRtmp;
    url.port = 1935;
    url.set_serverName("fms.example");
    url.set_Cookie("ignored=1");
    url.ParseRtmpParams("capabilities=15&audioCodecs=3191&videoCodecs=252&videoFunction=1&duration=3600");
    ASSERT_EQ(1, url.SaveToReg(12, 0));
    EXPECT_EQ(Sz("capabilities=15.000000&audioCodecs=3191.000000&videoCodecs=252.000000&videoFunction=1.000000"
                 "&duration=3600"),
              Protected("EncCookie"));
}

TEST_F(URLRegistryTest, OlderPlainSecretsAreConvertedAndDeleted)
{
    Put("Password", REG_SZ, Sz("plainpw"));
    Put("Cookie", REG_SZ, Sz("c=1"));
    Put("PD", REG_SZ, Sz("q=2"));
    Put("owWPCookies", REG_SZ, Sz("oc=3"));
    Put("U0_PD", REG_SZ, Sz("first=4"));
    Put("U0_c", REG_SZ, Sz("fc=5"));

    url.LoadExtraValuesFromReg(12);
    EXPECT_STREQ("oc=3", url.owWPCookies);
    EXPECT_STREQ("first=4", url.U0_PD);
    EXPECT_STREQ("fc=5", url.U0_c);
    EXPECT_EQ(Sz("oc=3"), Protected("owWPEncCookies"));
    EXPECT_EQ(Sz("first=4"), Protected("U0_EncPD"));
    EXPECT_EQ(Sz("fc=5"), Protected("U0_Encc"));
    for (const char* plain : {"owWPCookies", "U0_PD", "U0_c"})
        EXPECT_FALSE(Has(plain)) << plain;

    // The controller's reader takes these the same way.
    CString text;
    ASSERT_EQ(1, ReadEncRegValue(Key(), "Password", "EncPassword", text));
    EXPECT_STREQ("plainpw", text);
    EXPECT_FALSE(Has("Password"));
    ASSERT_EQ(1, ReadEncRegValue(Key(), "Cookie", "EncCookie", text));
    EXPECT_STREQ("c=1", text);

    // Saving replaces any plain value that is still there.
    Put("Password", REG_SZ, Sz("stale"));
    url.set_password("newpw");
    url.postDataText = "q=2";
    ASSERT_EQ(1, url.SaveToReg(12, 0));
    EXPECT_FALSE(Has("Password"));
    EXPECT_FALSE(Has("PD"));
    EXPECT_EQ(Sz("newpw"), Protected("EncPassword"));
    EXPECT_EQ(Sz("q=2"), Protected("EncPD"));
}

TEST_F(URLRegistryTest, UnopenableProtectedValueIsLeftAndTheFieldKept)
{
    std::string blob("\x01\x00\x00\x00\xd0\x8c\x9d\xdf\x01\x15\xd1\x11\x8c\x7a\x00\xc0\x4f\xc2\x97\xeb", 20);
    blob += std::string(48, '\x21');
    Put("owWPEncPwd", REG_NONE, blob);
    Put("U0_EncP", REG_NONE, blob);
    url.owWPEncPwd = "in memory";
    url.LoadExtraValuesFromReg(12);
    EXPECT_STREQ("in memory", url.owWPEncPwd);
    EXPECT_TRUE(url.U0_EncP.IsEmpty());
    url.SaveExtraValuesToReg(12);  // an empty field writes nothing over the stored blob
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(Raw("U0_EncP", &type, &data));
    EXPECT_EQ(blob, data);
}

TEST_F(URLRegistryTest, PlainSecretsBesideKeptBlobsAreDeleted)
{
    std::string blob("\x01\x00\x00\x00\xd0\x8c\x9d\xdf\x01\x15\xd1\x11\x8c\x7a\x00\xc0\x4f\xc2\x97\xeb", 20);
    blob += std::string(48, '\x2b');
    Put("EncPassword", REG_NONE, blob);
    Put("Password", REG_SZ, Sz("stale"));
    Put("EncPD", REG_NONE, blob);
    Put("PD", REG_SZ, Sz("q=1"));
    url.set_serverName("h");
    ASSERT_EQ(1, url.SaveToReg(12, 0));  // no password and no body of its own: the blobs stay
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(Raw("EncPassword", &type, &data));
    EXPECT_EQ(blob, data);
    ASSERT_TRUE(Raw("EncPD", &type, &data));
    EXPECT_EQ(blob, data);
    EXPECT_FALSE(Has("Password"));
    EXPECT_FALSE(Has("PD"));
}

struct AddressLoginCase {
    const char* stored;
    const char* kept;
};

// Addresses that are requested again never keep the authority's login; an '@' elsewhere stays.
const AddressLoginCase kAddressLoginCases[] = {
    {"http://bob:pw@owner.example/page.html", "http://owner.example/page.html"},
    {"https://bob:p@ss@owner.example:8443/a?x=a@b", "https://owner.example:8443/a?x=a@b"},
    {"ftp://anonymous@files.example/f", "ftp://files.example/f"},
    {"http://owner.example/x:y@evil.example/f", "http://owner.example/x:y@evil.example/f"},
    {"http://owner.example#a@b", "http://owner.example#a@b"},
    {"not an address@all", "not an address@all"},
};

TEST_F(URLRegistryTest, StoredAddressesCarryNoLogin)
{
    for (const auto& c : kAddressLoginCases) {
        SCOPED_TRACE(c.stored);
        URL u;
        u.owWPage = c.stored;
        u.Url0 = c.stored;
        ASSERT_EQ(1, u.SaveExtraValuesToReg(12));
        EXPECT_STREQ(c.kept, u.owWPage);
        EXPECT_STREQ(c.kept, u.Url0);
        DWORD type = 0;
        std::string data;
        ASSERT_TRUE(Raw("owWPage", &type, &data));
        EXPECT_EQ(Sz(c.kept), data);
        ASSERT_TRUE(Raw("Url0", &type, &data));
        EXPECT_EQ(Sz(c.kept), data);
    }
}

TEST_F(URLRegistryTest, OwnerPageLoginMovesToItsOwnValues)
{
    url.owWPage = "http://own%40er:p%3Aw@owner.example/page.html";
    ASSERT_EQ(1, url.SaveExtraValuesToReg(12));
    EXPECT_STREQ("http://owner.example/page.html", url.owWPage);
    EXPECT_STREQ("own@er", url.owWPUser);
    EXPECT_STREQ("p:w", url.owWPEncPwd);
    EXPECT_EQ(Sz("p:w"), Protected("owWPEncPwd"));

    // A login of its own is not replaced by one from the address.
    SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexData\\13");
    URL other;
    other.owWPUser = "kept";
    other.owWPEncPwd = "keptpw";
    other.owWPage = "http://x:y@owner.example/";
    ASSERT_EQ(1, other.SaveExtraValuesToReg(13));
    EXPECT_STREQ("kept", other.owWPUser);
    EXPECT_STREQ("keptpw", other.owWPEncPwd);
    EXPECT_STREQ("http://owner.example/", other.owWPage);
    SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexData\\13");
}

TEST_F(URLRegistryTest, OlderRecordsLoseTheLoginsOfTheirAddresses)
{
    Put("owWPage", REG_SZ, Sz("http://bob:pw@owner.example/page.html"));
    Put("Url0", REG_SZ, Sz("ftp://u:p@files.example/f.zip"));
    url.LoadExtraValuesFromReg(12);
    EXPECT_STREQ("http://owner.example/page.html", url.owWPage);
    EXPECT_STREQ("ftp://files.example/f.zip", url.Url0);
    EXPECT_STREQ("bob", url.owWPUser);
    EXPECT_STREQ("pw", url.owWPEncPwd);
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(Raw("owWPage", &type, &data));
    EXPECT_EQ(Sz("http://owner.example/page.html"), data);
    ASSERT_TRUE(Raw("Url0", &type, &data));
    EXPECT_EQ(Sz("ftp://files.example/f.zip"), data);
    ASSERT_TRUE(Raw("owWPUser", &type, &data));
    EXPECT_EQ(Sz("bob"), data);
    EXPECT_EQ(Sz("pw"), Protected("owWPEncPwd"));
}

TEST_F(URLRegistryTest, PostBodyAndFlagRules)
{
    url.set_serverName("h");
    url.isPost = 1;
    url.postKeepEmpty = 1;
    ASSERT_EQ(1, url.SaveToReg(12, 0));
    EXPECT_EQ(Sz(""), Protected("EncPD"));

    url.postKeepEmpty = 0;
    ASSERT_EQ(1, url.SaveToReg(12, 0));
    EXPECT_FALSE(Has("EncPD"));
    EXPECT_FALSE(Has("PD"));

    // A size of 0 leaves the stored size; flags stored as 1 are never cleared here.
    Put("FileSize", REG_NONE, I64(777));
    Put("bPHSBU", REG_DWORD, Dword(1));
    Put("bRPCHK", REG_DWORD, Dword(1));
    url.bPHSBU = url.bRPCHK = 0;
    ASSERT_EQ(1, url.SaveToReg(12, 0));
    DWORD type;
    std::string data;
    ASSERT_TRUE(Raw("FileSize", &type, &data));
    EXPECT_EQ(I64(777), data);
    ASSERT_TRUE(Raw("bPHSBU", &type, &data));
    EXPECT_EQ(Dword(1), data);
    ASSERT_TRUE(Raw("bRPCHK", &type, &data));
    EXPECT_EQ(Dword(1), data);
    EXPECT_TRUE(Has("UA"));
    url.userAgent.Empty();
    url.SaveToReg(12, 0);
    EXPECT_FALSE(Has("UA"));
}

TEST_F(URLRegistryTest, LoadExtraValuesRules)
{
    Put("FileSize", REG_NONE, I64(123456789012LL));
    Put("bChCnt", REG_DWORD, Dword(2));
    Put("bGICompl", REG_DWORD, Dword(0));
    Put("bRetAfFR", REG_DWORD, Dword(7));
    Put("exLenToSkip", REG_DWORD, Dword(128));
    url.bGICompl = 1;
    url.bChCnt = 1;
    url.FRCType = "kept";
    url.LoadExtraValuesFromReg(12);
    EXPECT_EQ(123456789012LL, url.FRFileSize);
    DWORD type;
    std::string data;
    ASSERT_TRUE(Raw("FRFileSize", &type, &data));
    EXPECT_EQ((DWORD)REG_NONE, type);
    EXPECT_EQ(I64(123456789012LL), data);
    EXPECT_EQ(0, url.bChCnt);
    EXPECT_EQ(0, url.bGICompl);
    EXPECT_EQ(1, url.bRetAfFR);
    EXPECT_EQ(128u, url.exLenToSkip);
    EXPECT_STREQ("kept", url.FRCType);
}

TEST_F(URLRegistryTest, StoredLocalNames)
{
    // Oldest plain form: converted to the scrambled 8-bit form, the plain value stays.
    Put("LocalNameForSave", REG_SZ, Sz("C:\\Old\\name.rar"));
    EXPECT_EQ(1, url.LoadEncLocalName(Key()));
    EXPECT_STREQ(L"C:\\Old\\name.rar", url.localFileNameW.GetText());
    EXPECT_TRUE(Has("LocalNameForSave"));
    char expected[] = "C:\\Old\\name.rar";
    ScrambleText(expected);
    DWORD type;
    std::string data;
    ASSERT_TRUE(Raw("EncLNFS", &type, &data));
    EXPECT_EQ((DWORD)REG_NONE, type);
    EXPECT_EQ(std::string(expected, sizeof(expected)), data);
    URL second;
    EXPECT_EQ(1, second.LoadEncLocalName(Key()));
    EXPECT_STREQ(L"C:\\Old\\name.rar", second.localFileNameW.GetText());

    // A wide name without its terminator and of odd length still reads safely.
    wchar_t wide[] = L"D:\\x.7z";
    ScrambleWideText(wide);
    Put("EncLNFSW", REG_NONE, std::string((const char*)wide, 2 * 7 + 1));
    URL third;
    EXPECT_EQ(1, third.LoadEncLocalName(Key()));
    EXPECT_STREQ(L"D:\\x.7z", third.localFileNameW.GetText());

    SHDeleteKeyA(HKEY_CURRENT_USER, kKey);
    RegCloseKey(key);
    key = NULL;
    URL none;
    EXPECT_EQ(0, none.LoadEncLocalName(Key()));
}

TEST_F(URLRegistryTest, StampsResultsAndSingleValueSetters)
{
    CString longText('r', 3000);
    EXPECT_EQ(0, url.set_newLastResult(30016, longText, 12, FALSE));
    EXPECT_EQ(3000, (int)std::strlen(url.lastResult));
    DWORD type;
    std::string data;
    ASSERT_TRUE(Raw("lastResult", &type, &data));
    EXPECT_EQ(Sz(std::string(2047, 'r').c_str()), data);
    ASSERT_TRUE(Raw("dwnlrs", &type, &data));
    EXPECT_EQ(Dword(30016), data);

    url.set_lastTryDate(12);
    EXPECT_EQ(nullptr, url.lastResult);
    EXPECT_FALSE(Has("lastResult"));
    ASSERT_TRUE(Raw("lastTryDate", &type, &data));
    EXPECT_EQ(Sz(url.lastTryDate), data);
    // "Mon DD hh:mm:ss YYYY"
    ASSERT_EQ(20u, std::strlen(url.lastTryDate));
    EXPECT_EQ(':', url.lastTryDate[9]);
    EXPECT_EQ(' ', url.lastTryDate[15]);
    EXPECT_TRUE(url.lastTryDate[16] >= '1' && url.lastTryDate[16] <= '9');
    url.set_dateAdded(12);
    ASSERT_TRUE(Raw("dateAdded", &type, &data));
    EXPECT_EQ(Sz(url.dateAdded), data);

    url.set_needER(0, 12);
    url.set_OneRequestAllowed(12, 5);
    url.set_GIComplFlags(12, 1, 0);
    EXPECT_EQ(0u, url.needER);
    struct Flag {
        const char* name;
        DWORD value;
    } flags[] = {{"needER", 0}, {"bOneRqAlw", 1}, {"bGICompl", 1}, {"bRetAfFR", 0}};
    for (const Flag& f : flags) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(Raw(f.name, &type, &data));
        EXPECT_EQ((DWORD)REG_DWORD, type);
        EXPECT_EQ(Dword(f.value), data);
    }

    EXPECT_EQ(0, url.set_LastModified("Wed, 01 Jan 2020 00:00:00 GMT", 12));
    ASSERT_TRUE(Raw("LastModified", &type, &data));
    EXPECT_EQ(Sz("Wed, 01 Jan 2020 00:00:00 GMT"), data);
    EXPECT_EQ(0, url.set_LastModified("", 0));
    EXPECT_EQ(nullptr, url.lastModified);
    EXPECT_EQ(0, url.set_MDTM("20200101000000", 12));
    ASSERT_TRUE(Raw("mdtm", &type, &data));
    EXPECT_EQ(Sz("20200101000000"), data);
    EXPECT_EQ(0, url.set_MDTM("", 12));  // an empty text clears the field only
    EXPECT_TRUE(url.mdtm.IsEmpty());
    ASSERT_TRUE(Raw("mdtm", &type, &data));
    EXPECT_EQ(Sz("20200101000000"), data);
}

TEST_F(URLRegistryTest, IdZeroAndMissingKeysWriteNothing)
{
    url.set_serverName("h");
    EXPECT_EQ(0, url.SaveToReg(0, 100));
    url.set_needER(0, 0);
    EXPECT_EQ(0, url.set_newLastResult(5, "text", 0, FALSE));
    EXPECT_STREQ("text", url.lastResult);
    // Open-only: a download whose key is gone is not brought back.
    EXPECT_EQ(0, url.set_newLastResult(30016, "cancelled", 12, TRUE));
    HKEY probe = NULL;
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &probe));
}

TEST_F(URLRegistryTest, OriginalRequestIsCapturedOnce)
{
    url.set_Cookie("c=1");
    url.set_userName("u");
    url.set_password("pw");
    url.SetPostData("x=1", 3);
    url.postDataType = "text/plain";
    url.KeepOriginalRequest(12);
    EXPECT_EQ(1, url.bOUD_Ch);
    EXPECT_STREQ("x=1", url.U0_PD);
    EXPECT_EQ(Sz("x=1"), Protected("U0_EncPD"));
    EXPECT_EQ(Sz("pw"), Protected("U0_EncP"));
    DWORD type;
    std::string data;
    ASSERT_TRUE(Raw("U0_u", &type, &data));
    EXPECT_EQ(Sz("u"), data);

    url.set_Cookie("c=2");
    url.KeepOriginalRequest(12);
    EXPECT_STREQ("c=1", url.U0_c);
    EXPECT_EQ(Sz("c=1"), Protected("U0_Encc"));
}

} // namespace
