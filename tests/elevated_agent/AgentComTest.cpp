// tests/elevated_agent/AgentComTest.cpp
// orxfsa.dll registered in the test prefix and called through COM: in this process and in the
// system's DLL surrogate, where the calls cross a process through the module's own proxy and stub.
#include "elevated_agent/IOrxEFSAgent.h"
#include "tests/support/ScopedBstr.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <string>

namespace {

const char kClassKey[] = "CLSID\\{B014350A-A1A2-4E1B-8B6C-06E8AD3AFFC1}";
const char kAppKey[] = "AppID\\{B014350A-A1A2-4E1B-8B6C-06E8AD3AFFC1}";
const char kInterfaceKey[] = "Interface\\{23164E0E-C295-49D2-AEF1-D793BDF180B8}";
const char kLibraryKey[] = "TypeLib\\{CB4539D9-8555-4BFD-8BCB-B1FBB6BCF64D}\\1.0";
// The proxy's class is named by the interface id, as the proxy code registers it.
const char kProxyClassKey[] = "CLSID\\{23164E0E-C295-49D2-AEF1-D793BDF180B8}";

// The library beside this test program, as the main program finds it beside itself.
std::string AgentPath()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, path, MAX_PATH);
    std::string folder(path, n);
    return folder.substr(0, folder.rfind('\\') + 1) + "orxfsa.dll";
}

bool ReadText(const char* key, const char* name, std::string* text)
{
    char data[1024];
    DWORD size = sizeof(data), type = 0;
    if (SHGetValueA(HKEY_CLASSES_ROOT, key, name, &type, data, &size) != ERROR_SUCCESS || type != REG_SZ)
        return false;
    text->assign(data);
    return true;
}

std::string Text(const char* key, const char* name = NULL)
{
    std::string text;
    return ReadText(key, name, &text) ? text : "<none>";
}

typedef HRESULT(WINAPI* ServerEntry)();
typedef HRESULT(WINAPI* ClassObjectEntry)(REFCLSID, REFIID, void**);

class AgentComTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
        s_library = LoadLibraryA(AgentPath().c_str());
        ASSERT_TRUE(s_library != NULL) << AgentPath();
        ServerEntry reg = reinterpret_cast<ServerEntry>(GetProcAddress(s_library, "DllRegisterServer"));
        ASSERT_TRUE(reg != NULL);
        ASSERT_EQ(S_OK, reg());
    }
    static void TearDownTestSuite()
    {
        ServerEntry unreg = reinterpret_cast<ServerEntry>(GetProcAddress(s_library, "DllUnregisterServer"));
        EXPECT_EQ(S_OK, unreg());
        EXPECT_FALSE(orxtest::KeyExists(HKEY_CLASSES_ROOT, kClassKey));
        EXPECT_FALSE(orxtest::KeyExists(HKEY_CLASSES_ROOT, kAppKey));
        EXPECT_FALSE(orxtest::KeyExists(HKEY_CLASSES_ROOT, "Orxfsa.OrxEFSAgent"));
        EXPECT_FALSE(orxtest::KeyExists(HKEY_CLASSES_ROOT, "Orxfsa.OrxEFSAgent.1"));
        EXPECT_FALSE(orxtest::KeyExists(HKEY_CLASSES_ROOT, kLibraryKey));
        EXPECT_FALSE(orxtest::KeyExists(HKEY_CLASSES_ROOT, kInterfaceKey));
        EXPECT_FALSE(orxtest::KeyExists(HKEY_CLASSES_ROOT, kProxyClassKey));
        EXPECT_TRUE(orxtest::KeyExists(HKEY_CLASSES_ROOT, "CLSID")) << "the CLSID key itself is never removed";
        CoFreeUnusedLibraries();
        FreeLibrary(s_library);
        CoUninitialize();
    }

    // The methods that change the file system refuse outside an elevated surrogate; the
    // existence test answers with the system's own codes.
    void CheckUnelevatedAgent(IOrxEFSAgent* agent)
    {
        ASSERT_TRUE(orxtest::WriteWholeFile(m_folder.File("a.txt"), "x"));
        orxtest::ScopedBstr a(m_folder.File("a.txt")), b(m_folder.File("b.txt")), sub(m_folder.File("sub")),
            missing(m_folder.File("missing.txt")), deep(m_folder.File("none\\x.txt"));
        EXPECT_EQ(E_ACCESSDENIED, agent->Create_Folder(sub));
        EXPECT_EQ(E_ACCESSDENIED, agent->Copy_File(a, b, 0));
        EXPECT_EQ(E_ACCESSDENIED, agent->Move_File(a, b, 0));
        EXPECT_EQ(E_ACCESSDENIED, agent->Delete_File(a));
        EXPECT_EQ(E_INVALIDARG, agent->Delete_File(NULL));
        EXPECT_EQ(S_OK, agent->CheckWhetherFileExists(a));
        EXPECT_EQ(static_cast<HRESULT>(ERROR_FILE_NOT_FOUND), agent->CheckWhetherFileExists(missing));
        EXPECT_EQ(static_cast<HRESULT>(ERROR_PATH_NOT_FOUND), agent->CheckWhetherFileExists(deep));
        EXPECT_TRUE(PathFileExistsA(m_folder.File("a.txt").c_str()));
        EXPECT_FALSE(PathFileExistsA(m_folder.File("b.txt").c_str()));
        EXPECT_FALSE(PathFileExistsA(m_folder.File("sub").c_str()));
    }

    // Late-bound callers see the dispatch ids of the type library, and a refusal reaches them as
    // an exception carrying the agent's result.
    void CheckDispatch(IOrxEFSAgent* agent)
    {
        const wchar_t* names[] = {L"Move_File", L"Create_Folder", L"Delete_File", L"Copy_File", L"CheckWhetherFileExists"};
        for (int i = 0; i < 5; ++i) {
            DISPID id = -1;
            LPOLESTR name = const_cast<LPOLESTR>(names[i]);
            EXPECT_EQ(S_OK, agent->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
            EXPECT_EQ(i + 1, id);
        }
        orxtest::ScopedBstr file(m_folder.File("a.txt"));
        VARIANT arg;
        VariantInit(&arg);
        arg.vt = VT_BSTR;
        arg.bstrVal = file;
        DISPPARAMS params = {&arg, NULL, 1, 0};
        EXCEPINFO exception = {};
        EXPECT_EQ(DISP_E_EXCEPTION,
                  agent->Invoke(3, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, NULL, &exception, NULL));
        EXPECT_EQ(E_ACCESSDENIED, exception.scode);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        EXPECT_EQ(S_OK, agent->Invoke(5, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, NULL, NULL, NULL));
        EXPECT_TRUE(PathFileExistsA(m_folder.File("a.txt").c_str()));
    }

    static HRESULT CanUnloadNow()
    {
        return reinterpret_cast<ServerEntry>(GetProcAddress(s_library, "DllCanUnloadNow"))();
    }

    static HMODULE s_library;
    orxtest::ScratchFolder m_folder{"agentcom"};
};

HMODULE AgentComTest::s_library = NULL;

TEST_F(AgentComTest, RegistrationWritesTheClassItsAppIdAndTheLibrary)
{
    const std::string module = AgentPath();
    EXPECT_EQ("OrxEFSAgent Class", Text("Orxfsa.OrxEFSAgent.1"));
    EXPECT_EQ("{B014350A-A1A2-4E1B-8B6C-06E8AD3AFFC1}", Text("Orxfsa.OrxEFSAgent.1\\CLSID"));
    EXPECT_EQ("OrxEFSAgent Class", Text("Orxfsa.OrxEFSAgent"));
    EXPECT_EQ("Orxfsa.OrxEFSAgent.1", Text("Orxfsa.OrxEFSAgent\\CurVer"));

    EXPECT_EQ("OrxEFSAgent Class", Text(kClassKey));
    EXPECT_EQ("{B014350A-A1A2-4E1B-8B6C-06E8AD3AFFC1}", Text(kClassKey, "AppId"));
    EXPECT_EQ("@" + module + ",-100", Text(kClassKey, "LocalizedString"));
    DWORD enabled = 0, size = sizeof(enabled), type = 0;
    EXPECT_EQ(ERROR_SUCCESS, SHGetValueA(HKEY_CLASSES_ROOT, (std::string(kClassKey) + "\\Elevation").c_str(), "Enabled",
                                         &type, &enabled, &size));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    EXPECT_EQ(1u, enabled);
    EXPECT_EQ(module, Text((std::string(kClassKey) + "\\InprocServer32").c_str()));
    EXPECT_EQ("Apartment", Text((std::string(kClassKey) + "\\InprocServer32").c_str(), "ThreadingModel"));
    EXPECT_EQ("Orxfsa.OrxEFSAgent.1", Text((std::string(kClassKey) + "\\ProgID").c_str()));
    EXPECT_EQ("Orxfsa.OrxEFSAgent", Text((std::string(kClassKey) + "\\VersionIndependentProgID").c_str()));
    EXPECT_EQ("{CB4539D9-8555-4BFD-8BCB-B1FBB6BCF64D}", Text((std::string(kClassKey) + "\\TypeLib").c_str()));
    EXPECT_TRUE(orxtest::KeyExists(HKEY_CLASSES_ROOT, (std::string(kClassKey) + "\\Programmable").c_str()));

    EXPECT_EQ("Orx Elevated FS Assistant", Text(kAppKey));
    EXPECT_EQ("", Text(kAppKey, "DllSurrogate"));

    EXPECT_EQ("orxfsa 1.0 Type Library", Text(kLibraryKey));
    // The interface is marshalled by the module's own proxy, not by the system's type-library
    // marshaler that registering the library names, and still leads to its library.
    EXPECT_EQ("{23164E0E-C295-49D2-AEF1-D793BDF180B8}", Text((std::string(kInterfaceKey) + "\\ProxyStubClsid32").c_str()));
    EXPECT_EQ("{CB4539D9-8555-4BFD-8BCB-B1FBB6BCF64D}", Text((std::string(kInterfaceKey) + "\\TypeLib").c_str()));
    EXPECT_EQ(module, Text((std::string(kProxyClassKey) + "\\InprocServer32").c_str()));

    CLSID clsid;
    ASSERT_EQ(S_OK, CLSIDFromProgID(L"Orxfsa.OrxEFSAgent", &clsid));
    EXPECT_TRUE(IsEqualCLSID(kClsidOrxEFSAgent, clsid));
}

TEST_F(AgentComTest, ModuleCarriesItsLibraryScriptAndPromptName)
{
    EXPECT_TRUE(FindResourceA(s_library, MAKEINTRESOURCEA(1), "TYPELIB") != NULL);
    EXPECT_TRUE(FindResourceA(s_library, MAKEINTRESOURCEA(101), "REGISTRY") != NULL);
    char name[64] = "";
    EXPECT_GT(LoadStringA(s_library, 100, name, sizeof(name)), 0);
    EXPECT_STREQ("Orvex assistant", name);
}

TEST_F(AgentComTest, RegisteringAgainReplacesTheClassKeyWhole)
{
    const std::string stale = std::string(kClassKey) + "\\Stale";
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CLASSES_ROOT, stale.c_str(), &key));
    RegCloseKey(key);
    ServerEntry reg = reinterpret_cast<ServerEntry>(GetProcAddress(s_library, "DllRegisterServer"));
    ASSERT_EQ(S_OK, reg());
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CLASSES_ROOT, stale.c_str()));
    EXPECT_EQ("OrxEFSAgent Class", Text(kClassKey));
    EXPECT_EQ("{23164E0E-C295-49D2-AEF1-D793BDF180B8}", Text((std::string(kInterfaceKey) + "\\ProxyStubClsid32").c_str()));
}

TEST_F(AgentComTest, InProcessAgentRefusesChangesAndAnswersThroughDispatch)
{
    IOrxEFSAgent* agent = NULL;
    ASSERT_EQ(S_OK, CoCreateInstance(kClsidOrxEFSAgent, NULL, CLSCTX_INPROC_SERVER, kIidOrxEFSAgent,
                                     reinterpret_cast<void**>(&agent)));
    CheckUnelevatedAgent(agent);
    CheckDispatch(agent);
    agent->Release();
}

TEST_F(AgentComTest, ProxyPartAnswersFirstAndKeepsTheModule)
{
    ClassObjectEntry getClass = reinterpret_cast<ClassObjectEntry>(GetProcAddress(s_library, "DllGetClassObject"));
    IPSFactoryBuffer* proxyFactory = NULL;
    ASSERT_EQ(S_OK, getClass(kIidOrxEFSAgent, IID_IPSFactoryBuffer, reinterpret_cast<void**>(&proxyFactory)));
    EXPECT_EQ(S_FALSE, CanUnloadNow()) << "the proxy part is in use";
    proxyFactory->Release();
    EXPECT_EQ(S_OK, CanUnloadNow());

    IClassFactory* agentFactory = NULL;
    ASSERT_EQ(S_OK, getClass(kClsidOrxEFSAgent, IID_IClassFactory, reinterpret_cast<void**>(&agentFactory)));
    EXPECT_EQ(S_FALSE, CanUnloadNow()) << "the agent part is in use";
    agentFactory->Release();
    EXPECT_EQ(S_OK, CanUnloadNow());

    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, getClass(kLibidOrxFSALib, IID_IClassFactory, &none));
    EXPECT_TRUE(none == NULL);
    // The proxy's class is no factory of agents.
    none = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, getClass(kIidOrxEFSAgent, IID_IClassFactory, &none));
    EXPECT_TRUE(none == NULL);
}

TEST_F(AgentComTest, SurrogateAgentAnswersAcrossTheProcess)
{
    IOrxEFSAgent* agent = NULL;
    HRESULT hr = CoCreateInstance(kClsidOrxEFSAgent, NULL, CLSCTX_LOCAL_SERVER, kIidOrxEFSAgent,
                                  reinterpret_cast<void**>(&agent));
    ASSERT_EQ(S_OK, hr) << std::hex << hr;
    // A proxy, not the object itself: the calls below ran in the surrogate, which is not elevated.
    IUnknown* proxy = NULL;
    EXPECT_EQ(S_OK, agent->QueryInterface(IID_IClientSecurity, reinterpret_cast<void**>(&proxy)));
    if (proxy)
        proxy->Release();
    // The proxy in this process is the module's own, so the module stays loaded while it lives.
    EXPECT_EQ(S_FALSE, CanUnloadNow());
    CheckUnelevatedAgent(agent);
    CheckDispatch(agent);  // the dispatch part travels through the system's own proxy
    agent->Release();
    EXPECT_EQ(S_OK, CanUnloadNow());
}

} // namespace
