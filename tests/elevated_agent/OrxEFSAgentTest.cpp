// tests/elevated_agent/OrxEFSAgentTest.cpp
// The agent's class hosted in the test's own process, with its elevation check answered by the test.
#include "elevated_agent/AgentTestHooks.h"
#include "elevated_agent/OrxEFSAgent.h"
#include "elevated_agent/SurrogateElevation.h"
#include "tests/support/ScopedBstr.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <string>

namespace {

bool g_allowed = false;
int g_checks = 0;
bool TestCheck()
{
    ++g_checks;
    return g_allowed;
}

class OrxEFSAgentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, OrxEFSAgent::Create(kIidOrxEFSAgent, reinterpret_cast<void**>(&m_agent)));
        SetSurrogateElevationCheck(&TestCheck);
        g_allowed = true;
        g_checks = 0;
    }
    void TearDown() override
    {
        SetSurrogateElevationCheck(NULL);
        if (m_agent)
            m_agent->Release();
    }
    std::string Path(const char* name) const { return m_folder.Path() + name; }
    bool Exists(const std::string& p) const { return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

    orxtest::ScratchFolder m_folder{"agent"};
    IOrxEFSAgent* m_agent = NULL;
};

TEST_F(OrxEFSAgentTest, ResultsWhenElevatedInTheSurrogate)
{
    ASSERT_TRUE(orxtest::WriteWholeFile(Path("a.txt"), "0123456789"));
    orxtest::ScopedBstr a(Path("a.txt")), b(Path("b.txt")), c(Path("c.txt")), folder(Path("sub")),
        missing(Path("missing.txt")), deep(Path("nofolder\\x.txt"));

    EXPECT_EQ(S_OK, m_agent->Create_Folder(folder));
    EXPECT_TRUE(Exists(Path("sub")));
    EXPECT_EQ(static_cast<HRESULT>(ERROR_ALREADY_EXISTS), m_agent->Create_Folder(folder));

    EXPECT_EQ(S_OK, m_agent->Copy_File(a, b, 1));
    EXPECT_EQ(static_cast<HRESULT>(0x80070050), m_agent->Copy_File(a, b, 1));
    EXPECT_EQ(S_OK, m_agent->Copy_File(a, b, 0));

    EXPECT_EQ(S_OK, m_agent->Move_File(b, c, 0));
    EXPECT_FALSE(Exists(Path("b.txt")));
    std::string moved;
    ASSERT_TRUE(orxtest::ReadWholeFile(Path("c.txt"), &moved));
    EXPECT_EQ("0123456789", moved);
    EXPECT_EQ(static_cast<HRESULT>(0x800700B7), m_agent->Move_File(a, c, 0)) << "target exists";
    EXPECT_EQ(static_cast<HRESULT>(0x80070002), m_agent->Move_File(missing, b, 0));

    EXPECT_EQ(S_OK, m_agent->Delete_File(c));
    EXPECT_FALSE(Exists(Path("c.txt")));
    EXPECT_EQ(static_cast<HRESULT>(ERROR_FILE_NOT_FOUND), m_agent->Delete_File(c));

    EXPECT_EQ(S_OK, m_agent->CheckWhetherFileExists(a));
    EXPECT_EQ(S_OK, m_agent->CheckWhetherFileExists(folder));
    EXPECT_EQ(static_cast<HRESULT>(ERROR_FILE_NOT_FOUND), m_agent->CheckWhetherFileExists(missing));
    EXPECT_EQ(static_cast<HRESULT>(ERROR_PATH_NOT_FOUND), m_agent->CheckWhetherFileExists(deep));
}

TEST_F(OrxEFSAgentTest, RefusesWithoutElevationAndTouchesNothing)
{
    g_allowed = false;
    ASSERT_TRUE(orxtest::WriteWholeFile(Path("a.txt"), "x"));
    orxtest::ScopedBstr a(Path("a.txt")), b(Path("b.txt")), folder(Path("sub"));
    EXPECT_EQ(E_ACCESSDENIED, m_agent->Create_Folder(folder));
    EXPECT_EQ(E_ACCESSDENIED, m_agent->Copy_File(a, b, 0));
    EXPECT_EQ(E_ACCESSDENIED, m_agent->Move_File(a, b, 0));
    EXPECT_EQ(E_ACCESSDENIED, m_agent->Delete_File(a));
    EXPECT_FALSE(Exists(Path("sub")));
    EXPECT_FALSE(Exists(Path("b.txt")));
    EXPECT_TRUE(Exists(Path("a.txt")));
    // The existence test asks no rights.
    int checks = g_checks;
    EXPECT_EQ(S_OK, m_agent->CheckWhetherFileExists(a));
    EXPECT_EQ(checks, g_checks);
}

TEST_F(OrxEFSAgentTest, NullAndUnsafePathsAreInvalidArguments)
{
    ASSERT_TRUE(orxtest::WriteWholeFile(Path("a.txt"), "x"));
    orxtest::ScopedBstr good(Path("a.txt"));
    const std::wstring base(m_folder.Path().begin(), m_folder.Path().end());
    const std::wstring bad[] = {
        L"a.txt",
        base + L"sub\\..\\a.txt",
        L"\\\\?\\" + base + L"a.txt",
        L"\\\\.\\" + base + L"a.txt",
        base + L"a.txt:stream",
        base + L"CON",
        L"",
    };
    for (bool allowed : {true, false}) {
        g_allowed = allowed;
        EXPECT_EQ(E_INVALIDARG, m_agent->Move_File(NULL, good, 0));
        EXPECT_EQ(E_INVALIDARG, m_agent->Move_File(good, NULL, 0));
        EXPECT_EQ(E_INVALIDARG, m_agent->Copy_File(NULL, good, 0));
        EXPECT_EQ(E_INVALIDARG, m_agent->Copy_File(good, NULL, 0));
        EXPECT_EQ(E_INVALIDARG, m_agent->Create_Folder(NULL));
        EXPECT_EQ(E_INVALIDARG, m_agent->Delete_File(NULL));
        EXPECT_EQ(E_INVALIDARG, m_agent->CheckWhetherFileExists(NULL));
        for (const std::wstring& path : bad) {
            SCOPED_TRACE(testing::PrintToString(path));
            orxtest::ScopedBstr b(path.c_str(), static_cast<UINT>(path.size()));
            EXPECT_EQ(E_INVALIDARG, m_agent->Delete_File(b));
            EXPECT_EQ(E_INVALIDARG, m_agent->Create_Folder(b));
            EXPECT_EQ(E_INVALIDARG, m_agent->Move_File(good, b, 0));
            EXPECT_EQ(E_INVALIDARG, m_agent->Copy_File(b, good, 0));
            EXPECT_EQ(E_INVALIDARG, m_agent->CheckWhetherFileExists(b));
        }
    }
    // A NUL inside the text would make the system act on a shorter path than the one checked.
    std::wstring withNul = base + L"a.txt";
    withNul += L'\0';
    withNul += L"\\..\\..\\x";
    orxtest::ScopedBstr hidden(withNul.c_str(), static_cast<UINT>(withNul.size()));
    g_allowed = true;
    EXPECT_EQ(E_INVALIDARG, m_agent->Delete_File(hidden));
    EXPECT_TRUE(Exists(Path("a.txt")));
}

TEST_F(OrxEFSAgentTest, InterfacesAndModuleCount)
{
    LONG uses = AgentModuleUseCount();
    IUnknown* unknown = NULL;
    EXPECT_EQ(S_OK, m_agent->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
    IDispatch* dispatch = NULL;
    EXPECT_EQ(S_OK, m_agent->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, m_agent->QueryInterface(IID_IClassFactory, &other));
    EXPECT_TRUE(other == NULL);
    UINT count = 0;
    EXPECT_EQ(S_OK, dispatch->GetTypeInfoCount(&count));
    EXPECT_EQ(1u, count);
    unknown->Release();
    dispatch->Release();

    IClassFactory* factory = NULL;
    ASSERT_EQ(S_OK, GetOrxEFSAgentClassObject(IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    IOrxEFSAgent* second = NULL;
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(unknown, kIidOrxEFSAgent, reinterpret_cast<void**>(&second)));
    EXPECT_EQ(S_OK, factory->CreateInstance(NULL, kIidOrxEFSAgent, reinterpret_cast<void**>(&second)));
    EXPECT_EQ(uses + 2, AgentModuleUseCount());  // the second object and the factory reference
    second->Release();
    factory->Release();
    EXPECT_EQ(uses, AgentModuleUseCount());
    m_agent->Release();
    m_agent = NULL;
    EXPECT_EQ(uses - 1, AgentModuleUseCount());
}

// The real check outside the surrogate: this test program is no DllHost.exe.
TEST(SurrogateElevationTest, TestProgramIsNoElevatedSurrogate)
{
    SetSurrogateElevationCheck(NULL);
    EXPECT_FALSE(IsElevatedSurrogate());
}

TEST(SurrogateElevationTest, DecisionTable)
{
    struct Case {
        const char* why;
        const wchar_t* program;
        bool isNt;
        DWORD major;
        bool integrityKnown;
        DWORD integrity;
        bool luaKnown;
        DWORD lua;
        bool elevated;
    };
    const wchar_t* host = L"C:\\Windows\\System32\\dllhost.exe";
    const Case cases[] = {
        {"elevated surrogate", host, true, 6, true, 0x3000, true, 1, true},
        {"system integrity", L"C:\\Windows\\SysWOW64\\DLLHOST.EXE", true, 10, true, 0x4000, true, 1, true},
        {"medium integrity", host, true, 6, true, 0x2000, true, 1, false},
        {"just below high", host, true, 6, true, 0x2FFF, true, 1, false},
        {"user account control off", host, true, 6, true, 0x3000, true, 0, false},
        {"no EnableLUA value", host, true, 6, true, 0x3000, false, 0, false},
        {"integrity unreadable", host, true, 6, false, 0x3000, true, 1, false},
        {"Windows XP", host, true, 5, true, 0x3000, true, 1, false},
        {"Windows 98", host, false, 6, true, 0x3000, true, 1, false},
        {"other program", L"C:\\Tools\\test.exe", true, 6, true, 0x3000, true, 1, false},
        {"name only ends alike", L"C:\\Tools\\mydllhost.exe", true, 6, true, 0x3000, true, 1, false},
        {"no backslash", L"dllhost.exe", true, 6, true, 0x3000, true, 1, false},
        {"path unreadable", NULL, true, 6, true, 0x3000, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SurrogateFacts facts = {c.program, c.isNt, c.major, c.integrityKnown, c.integrity, c.luaKnown, c.lua};
        EXPECT_EQ(c.elevated, IsElevatedSurrogateGiven(facts));
    }
}

} // namespace
