// tests/urlmodel/SecurityProviderTest.cpp
#include "urlmodel/SecurityProvider.h"
#include "urlmodel/URL.h"
#include "urlmodel/QvErrorHandler.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <string>
#include <vector>

namespace {

OSVERSIONINFOA g_version;
bool g_versionFails = false;

void UseVersion(DWORD platform, DWORD major, DWORD minor)
{
    g_version = OSVERSIONINFOA();
    g_version.dwPlatformId = platform;
    g_version.dwMajorVersion = major;
    g_version.dwMinorVersion = minor;
    g_versionFails = false;
}

// The provider key lives in the scratch registry; the opener can refuse write access.
const char kProviders[] = "Software\\OrxTestSecurityProviders";
bool g_denyWrite = false;
std::vector<REGSAM> g_opened;

} // namespace

// Linked in place of the program's own (urlmodel/SecuritySystemAccess.cpp): the version and the
// rights are the test's.
bool ReadSecurityPlatformVersion(OSVERSIONINFOA& info)
{
    if (g_versionFails)
        return false;
    info = g_version;
    info.dwOSVersionInfoSize = sizeof(info);
    return true;
}

LONG OpenSecurityProvidersKey(REGSAM access, HKEY* key)
{
    g_opened.push_back(access);
    if (access & KEY_SET_VALUE) {
        if (g_denyWrite)
            return ERROR_ACCESS_DENIED;
        return RegCreateKeyExA(HKEY_CURRENT_USER, kProviders, 0, NULL, 0, access, NULL, key, NULL);
    }
    return RegOpenKeyExA(HKEY_CURRENT_USER, kProviders, 0, access, key);
}

namespace {

class SecurityProviderTest : public testing::Test {
protected:
    void SetUp() override
    {
        SHDeleteKeyA(HKEY_CURRENT_USER, kProviders);
        g_denyWrite = false;
        g_opened.clear();
        UseVersion(VER_PLATFORM_WIN32_NT, 6, 1);
        m_log.SetLogPath(m_folder.File("sec.log").c_str());
        m_url.log = &m_log;
    }
    void TearDown() override
    {
        SHDeleteKeyA(HKEY_CURRENT_USER, kProviders);
    }
    std::string LogText()
    {
        std::string data;
        orxtest::ReadWholeFile(m_folder.File("sec.log"), &data);
        return data;
    }
    std::string ProviderList()
    {
        DWORD type = 0;
        std::string data;
        if (!orxtest::RawReadValue(HKEY_CURRENT_USER, kProviders, "SecurityProviders", &type, &data))
            return "<missing>";
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
        if (!data.empty() && data.back() == '\0')
            data.pop_back();
        return data;
    }
    // The table the platform hands out, to compare the copy with.
    static std::vector<void*> PlatformTable()
    {
        HMODULE lib = LoadLibraryA("secur32.dll");
        INIT_SECURITY_INTERFACE_A init =
            reinterpret_cast<INIT_SECURITY_INTERFACE_A>(GetProcAddress(lib, "InitSecurityInterfaceA"));
        void** table = reinterpret_cast<void**>(init());
        std::vector<void*> copy(table, table + 27);
        FreeLibrary(lib);
        return copy;
    }

    orxtest::ScratchFolder m_folder{"sspi"};
    QvErrorHandler m_log;
    URL m_url;
};

TEST_F(SecurityProviderTest, Windows7UsesTheTableAsItIsAndLeavesTheRegistryAlone)
{
    UseVersion(VER_PLATFORM_WIN32_NT, 6, 1);
    ASSERT_TRUE(m_url.CheckRegSecurityProvider());
    EXPECT_TRUE(g_opened.empty());
    EXPECT_EQ(GetModuleHandleA("secur32.dll"), m_url.securityLibrary);
    std::vector<void*> platform = PlatformTable();
    for (int i = 1; i < 27; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(platform[i], m_url.securityTable[i]);
    }
    EXPECT_NE(nullptr, m_url.securityTable[25]);
    char expected[128];
    std::snprintf(expected, sizeof(expected), "EM = 0x%x, 0x%x,\r\nDM = 0x%x, 0x%x.\r\n",
                  (unsigned)(UINT_PTR)platform[25], (unsigned)(UINT_PTR)platform[18], (unsigned)(UINT_PTR)platform[26],
                  (unsigned)(UINT_PTR)platform[19]);
    EXPECT_EQ(expected, LogText());
    m_url.FreeSecurityLibrary();
    EXPECT_EQ(nullptr, m_url.securityLibrary);
    EXPECT_EQ(nullptr, m_url.securityTable[25]);
    EXPECT_EQ(nullptr, m_url.pAcquireCredentialsHandleA);
}

// Both names come from the system folder, whatever the program's or the current folder holds.
TEST_F(SecurityProviderTest, LibrariesComeFromTheSystemFolder)
{
    char system[MAX_PATH];
    ASSERT_NE(0u, GetSystemDirectoryA(system, MAX_PATH));
    const struct {
        DWORD platform;
        DWORD major;
        bool check;
        const char* name;
    } cases[] = {
        {VER_PLATFORM_WIN32_NT, 6, true, "secur32.dll"},
        {VER_PLATFORM_WIN32_NT, 4, true, "security.dll"},
        {VER_PLATFORM_WIN32_NT, 6, false, "security.dll"},
        {VER_PLATFORM_WIN32_WINDOWS, 4, false, "secur32.dll"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.check ? " check" : " functions"));
        UseVersion(c.platform, c.major, 0);
        URL url;
        ASSERT_TRUE(c.check ? url.CheckRegSecurityProvider() : url.LoadSecurityFunctions());
        char loaded[MAX_PATH];
        ASSERT_NE(0u, GetModuleFileNameA(url.securityLibrary, loaded, MAX_PATH));
        EXPECT_EQ(0, lstrcmpiA((std::string(system) + "\\" + c.name).c_str(), loaded));
    }
}

TEST_F(SecurityProviderTest, WindowsXpTakesTheMessageEntriesFromTheOlderSlots)
{
    UseVersion(VER_PLATFORM_WIN32_NT, 5, 1);
    ASSERT_TRUE(m_url.CheckRegSecurityProvider());
    EXPECT_TRUE(g_opened.empty());
    std::vector<void*> platform = PlatformTable();
    if (platform[18] && platform[19]) {
        EXPECT_EQ(platform[18], m_url.securityTable[25]);
        EXPECT_EQ(platform[19], m_url.securityTable[26]);
    } else {
        // A provider without the older slots keeps its own entries rather than null ones.
        EXPECT_EQ(platform[25], m_url.securityTable[25]);
        EXPECT_EQ(platform[26], m_url.securityTable[26]);
    }
    EXPECT_NE(nullptr, m_url.securityTable[25]);
    EXPECT_NE(nullptr, m_url.securityTable[26]);
}

TEST_F(SecurityProviderTest, WindowsNt4LoadsSecurityDll)
{
    UseVersion(VER_PLATFORM_WIN32_NT, 4, 0);
    ASSERT_TRUE(m_url.CheckRegSecurityProvider());
    EXPECT_EQ(GetModuleHandleA("security.dll"), m_url.securityLibrary);
    EXPECT_TRUE(g_opened.empty());
}

TEST_F(SecurityProviderTest, Windows98RegistersSChannelFirst)
{
    UseVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10);
    orxtest::SetStringValue(kProviders, "SecurityProviders", "msapsspc.dll");
    ASSERT_TRUE(m_url.CheckRegSecurityProvider());
    EXPECT_EQ("schannel.dll, msapsspc.dll", ProviderList());
    EXPECT_EQ(0u, LogText().find("CheckRegSecurityProvider() OK.\r\nEM = 0x"));
}

TEST_F(SecurityProviderTest, Windows98WithoutRightsAndWithoutSChannelFails)
{
    UseVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10);
    orxtest::SetStringValue(kProviders, "SecurityProviders", "msapsspc.dll");
    g_denyWrite = true;
    EXPECT_FALSE(m_url.CheckRegSecurityProvider());
    EXPECT_EQ("Error 5 opening Key during CheckRegSecurityProvider()\r\n", LogText());
    EXPECT_EQ(nullptr, m_url.securityLibrary);
}

TEST_F(SecurityProviderTest, UnknownOrUnreadableVersionFails)
{
    UseVersion(VER_PLATFORM_WIN32s, 3, 1);
    EXPECT_FALSE(m_url.CheckRegSecurityProvider());
    EXPECT_FALSE(m_url.LoadSecurityFunctions());
    g_versionFails = true;
    EXPECT_FALSE(m_url.CheckRegSecurityProvider());
    EXPECT_FALSE(m_url.LoadSecurityFunctions());
    EXPECT_EQ(nullptr, m_url.securityLibrary);
}

TEST_F(SecurityProviderTest, ProviderListCases)
{
    const struct {
        const char* stored;  // null: no value
        bool denyWrite;
        bool expected;
        const char* after;
    } cases[] = {
        {NULL, false, true, "schannel.dll"},
        {"", false, true, "schannel.dll"},
        {"msapsspc.dll, Schannel.DLL", false, true, "msapsspc.dll, Schannel.DLL"},
        {"msapsspc.dll", false, true, "schannel.dll, msapsspc.dll"},
        {"msapsspc.dll, SCHANNEL.dll", true, true, "msapsspc.dll, SCHANNEL.dll"},
        {"msapsspc.dll", true, false, "msapsspc.dll"},
        {NULL, true, false, "<missing>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        SHDeleteKeyA(HKEY_CURRENT_USER, kProviders);
        RegCloseKey([] {
            HKEY key = NULL;
            RegCreateKeyExA(HKEY_CURRENT_USER, kProviders, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
            return key;
        }());
        if (c.stored)
            orxtest::SetStringValue(kProviders, "SecurityProviders", c.stored);
        g_denyWrite = c.denyWrite;
        EXPECT_EQ(c.expected, RegisterSChannelProvider(&m_url));
        EXPECT_EQ(c.after, ProviderList());
    }
}

TEST_F(SecurityProviderTest, AuthenticationEntriesLoadFromTheNtLibrary)
{
    UseVersion(VER_PLATFORM_WIN32_NT, 6, 1);
    ASSERT_TRUE(m_url.LoadSecurityFunctions());
    EXPECT_EQ(GetModuleHandleA("security.dll"), m_url.securityLibrary);
    EXPECT_NE(nullptr, m_url.pFreeCredentialsHandle);
    EXPECT_NE(nullptr, m_url.pAcquireCredentialsHandleA);
    EXPECT_NE(nullptr, m_url.pQuerySecurityPackageInfoA);
    EXPECT_NE(nullptr, m_url.pFreeContextBuffer);
    EXPECT_NE(nullptr, m_url.pInitializeSecurityContextA);
    EXPECT_NE(nullptr, m_url.pEnumerateSecurityPackagesA);
    // The entries work: the TLS package the transport asks for is known.
    PSecPkgInfoA info = NULL;
    ASSERT_EQ(SEC_E_OK, m_url.pQuerySecurityPackageInfoA(
                            const_cast<char*>("Microsoft Unified Security Protocol Provider"), &info));
    m_url.pFreeContextBuffer(info);
    m_url.FreeSecurityLibrary();
    EXPECT_EQ(nullptr, m_url.securityLibrary);

    UseVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 90);
    ASSERT_TRUE(m_url.LoadSecurityFunctions());
    EXPECT_EQ(GetModuleHandleA("secur32.dll"), m_url.securityLibrary);
}

} // namespace
