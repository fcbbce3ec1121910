// tests/foundation/ElevatedFileOpsTest.cpp
#include "foundation/ElevatedFileOps.h"
#include "foundation/TestHooks.h"
#include "elevated_agent/IOrxEFSAgent.h"
#include "foundation/FixedText.h"
#include "foundation/WideString.h"
#include "foundation/WindowsVersion.h"
#include "platform/CContinueCancelDlg.h"
#include "platform/ContinueCancelSeam.h"
#include "foundation/ElevationSeam.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <shlobj.h>
#include <mutex>
#include <string>
#include <memory>
#include <vector>

namespace {

std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// Stands in for the elevated agent: records each call and answers from a script.  It aggregates the
// free-threaded marshaller so that worker threads get it straight from the global interface table.
class FakeAgent : public IOrxEFSAgent {
public:
    FakeAgent() { CoCreateFreeThreadedMarshaler(this, &m_marshaler); }
    ~FakeAgent()
    {
        if (m_marshaler)
            m_marshaler->Release();
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, kIidOrxEFSAgent)) {
            *object = static_cast<IOrxEFSAgent*>(this);
            AddRef();
            return S_OK;
        }
        if (IsEqualIID(iid, IID_IMarshal) && m_marshaler)
            return m_marshaler->QueryInterface(iid, object);
        *object = NULL;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&m_refs); }
    STDMETHODIMP_(ULONG) Release() override { return InterlockedDecrement(&m_refs); }  // owned by the test
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP Move_File(BSTR s, BSTR d, long flags) override
    {
        return Record("Move_File", s, d, flags);
    }
    STDMETHODIMP Create_Folder(BSTR p) override { return Record("Create_Folder", p, NULL, 0); }
    STDMETHODIMP Delete_File(BSTR p) override { return Record("Delete_File", p, NULL, 0); }
    STDMETHODIMP Copy_File(BSTR s, BSTR d, long f) override { return Record("Copy_File", s, d, f); }
    STDMETHODIMP CheckWhetherFileExists(BSTR p) override { return Record("CheckWhetherFileExists", p, NULL, 0); }

    struct Call {
        std::string method;
        std::wstring first;
        std::wstring second;
        long flags;
    };
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_calls;
    }
    HRESULT result = S_OK;
    LONG References() const { return m_refs; }

private:
    HRESULT Record(const char* method, BSTR a, BSTR b, long flags)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back({method, a ? a : L"", b ? b : L"", flags});
        return result;
    }
    LONG m_refs = 1;
    IUnknown* m_marshaler = NULL;
    std::mutex m_lock;
    std::vector<Call> m_calls;
};

// The system's global interface table, with a switch that makes it lose the agent as it does when
// the agent's process has ended, and a record of the entries registered and revoked.
class LosingTable : public IGlobalInterfaceTable {
public:
    explicit LosingTable(IGlobalInterfaceTable* real) : m_real(real) {}
    ~LosingTable() { m_real->Release(); }
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IGlobalInterfaceTable)) {
            *object = this;
            return S_OK;
        }
        *object = NULL;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }  // owned by the test
    STDMETHODIMP RegisterInterfaceInGlobal(IUnknown* unknown, REFIID iid, DWORD* cookie) override
    {
        HRESULT hr = m_real->RegisterInterfaceInGlobal(unknown, iid, cookie);
        if (SUCCEEDED(hr))
            registered.push_back(*cookie);
        return hr;
    }
    STDMETHODIMP RevokeInterfaceFromGlobal(DWORD cookie) override
    {
        revoked.push_back(cookie);
        return m_real->RevokeInterfaceFromGlobal(cookie);
    }
    STDMETHODIMP GetInterfaceFromGlobal(DWORD cookie, REFIID iid, void** object) override
    {
        if (lost) {
            *object = NULL;
            return RPC_E_DISCONNECTED;
        }
        return m_real->GetInterfaceFromGlobal(cookie, iid, object);
    }

    volatile bool lost = false;
    std::vector<DWORD> registered;
    std::vector<DWORD> revoked;

private:
    IGlobalInterfaceTable* m_real;
};

// One test runs as the main window would: this thread is the user-interface thread, a message
// recorder is the window that gets the agent requests, and the system's answers come from the seams.
class ElevatedFileOpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ApplyWindowsVersion(VER_PLATFORM_WIN32_NT, 6, 1);
        ResetFixedTextsToEnglish();
        ASSERT_TRUE(SUCCEEDED(CoInitialize(NULL)));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_StdGlobalInterfaceTable, NULL, CLSCTX_INPROC_SERVER,
                                         IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&g_globalInterfaceTable)));
        g_uiThreadId = GetCurrentThreadId();
        g_elevationHostWindow = m_window.Handle();
        g_elevationReason = 1;

        m_programFiles = m_folder.Path() + "Program Files\\";
        m_windows = m_folder.Path() + "Windows";  // the wrappers add the final backslash
        CreateDirectoryA(m_programFiles.c_str(), NULL);
        CreateDirectoryA(m_windows.c_str(), NULL);
        m_user = m_folder.Path() + "user\\";
        CreateDirectoryA(m_user.c_str(), NULL);

        ElevationSystem system;
        system.processElevated = [this] { return m_elevated; };
        system.protectedFolders = [this](WideString& pf, WideString& win) {
            pf.Assign(m_programFilesSeen.c_str());
            win.Assign(m_windowsSeen.c_str());
        };
        system.bindObject = [this](const wchar_t* name, BIND_OPTS3* options, REFIID iid, void** object) {
            m_bindNames.push_back(name);
            m_bindOptions = *options;
            m_bindIid = iid;
            m_foregroundAtBind = GetForegroundWindow();
            if (FAILED(m_bindResult))
                return m_bindResult;
            return m_agent.QueryInterface(iid, object);
        };
        m_programFilesSeen = Wide(m_programFiles);
        m_windowsSeen = Wide(m_windows);
        m_system.reset(new ScopedElevationSystem(system));
        m_consent.reset(new ScopedContinueCancelHandler([this](const char* text, HWND owner) {
            m_consentTexts.push_back(text);
            m_consentOwners.push_back(owner);
            m_consentThreads.push_back(GetCurrentThreadId());
            if (m_duringConsent)
                m_duringConsent();
            return m_consentAnswer;
        }));
        ResetElevationFacts();
    }

    void TearDown() override
    {
        ReleaseElevatedAgent();
        m_consent.reset();
        m_system.reset();
        ResetElevationFacts();
        g_uiThreadId = 0;
        g_elevationHostWindow = NULL;
        g_elevationReason = 1;
        m_savedVersion.Restore();
        CoUninitialize();
        EXPECT_EQ(1, m_agent.References()) << "every interface handed out is released";
    }

    std::wstring ProgramFilesW(const char* name) const { return Wide(m_programFiles + name); }
    std::wstring UserW(const char* name) const { return Wide(m_user + name); }
    bool Exists(const std::string& path) const { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

    std::vector<std::string> Methods()
    {
        std::vector<std::string> names;
        for (const FakeAgent::Call& c : m_agent.Calls())
            names.push_back(c.method);
        return names;
    }

    // Waits, pumping this thread's messages, until n agent requests have arrived.
    bool WaitForRequests(size_t n)
    {
        return m_window.PumpUntil([&] { return CountRequests() >= n; }, 10000);
    }
    size_t CountRequests() const
    {
        size_t n = 0;
        for (const orxtest::RecordedMessage& m : m_window.Messages())
            if (m.message == WM_COMMAND && LOWORD(m.wParam) == ID_CREATE_ELEVATED_AGENT)
                ++n;
        return n;
    }

    orxtest::ScratchFolder m_folder{"elev"};
    orxtest::MessageRecorder m_window;
    std::string m_programFiles, m_windows, m_user;
    std::wstring m_programFilesSeen, m_windowsSeen;
    bool m_elevated = false;
    INT_PTR m_consentAnswer = IDOK;
    std::function<void()> m_duringConsent;
    HRESULT m_bindResult = S_OK;
    FakeAgent m_agent;
    std::vector<std::string> m_consentTexts;
    std::vector<HWND> m_consentOwners;
    std::vector<DWORD> m_consentThreads;
    std::vector<std::wstring> m_bindNames;
    BIND_OPTS3 m_bindOptions = {};
    IID m_bindIid = IID_NULL;
    HWND m_foregroundAtBind = NULL;
    std::unique_ptr<ScopedElevationSystem> m_system;
    std::unique_ptr<ScopedContinueCancelHandler> m_consent;
    // The flags as the test program's start found them.
    struct VersionFlags {
        bool nt = g_isNtFamily, vista = g_isVistaOrLater, win7 = g_isWin7OrLater, wide = g_wideFileFunctions;
        unsigned long major = g_winMajorVersion;
        void Restore() const
        {
            g_isNtFamily = nt;
            g_isVistaOrLater = vista;
            g_isWin7OrLater = win7;
            g_wideFileFunctions = wide;
            g_winMajorVersion = major;
        }
    } m_savedVersion;
};

// The decision of the four wrappers for one folder creation, case by case.
TEST_F(ElevatedFileOpsTest, DecisionTable)
{
    enum Where { kUser, kProgramFiles, kWindows };
    struct Version {
        unsigned long platform, major, minor;
    };
    const Version kVista = {VER_PLATFORM_WIN32_NT, 6, 0}, kWin7 = {VER_PLATFORM_WIN32_NT, 6, 1},
                  kWin10 = {VER_PLATFORM_WIN32_NT, 10, 0}, kXp = {VER_PLATFORM_WIN32_NT, 5, 1},
                  kWin98 = {VER_PLATFORM_WIN32_WINDOWS, 4, 10};
    struct Case {
        const char* why;
        Version version;
        bool table;
        bool elevated;
        Where where;
        int allow;
        int result;
        DWORD error;
        bool agentUsed;
        bool createdByPlainCall;
    };
    const Case cases[] = {
        {"Vista, Program Files, allowed: the agent does it", kVista, true, false, kProgramFiles, 1, 1, 0, true, false},
        {"Windows 7, Program Files, allowed", kWin7, true, false, kProgramFiles, 1, 1, 0, true, false},
        {"later Windows, Program Files, allowed", kWin10, true, false, kProgramFiles, 1, 1, 0, true, false},
        {"Program Files, not allowed: refused at once", kWin7, true, false, kProgramFiles, 0, 0, ERROR_ACCESS_DENIED,
         false, false},
        {"Windows folder, allowed: the agent does it", kVista, true, false, kWindows, 1, 1, 0, true, false},
        {"Windows folder, not allowed: refused at once", kWin7, true, false, kWindows, 0, 0, ERROR_ACCESS_DENIED, false,
         false},
        {"elevated process: plain call", kVista, true, true, kProgramFiles, 1, 1, 0, false, true},
        {"elevated process, not allowed: plain call", kWin7, true, true, kWindows, 0, 1, 0, false, true},
        {"no interface table yet: plain call", kWin7, false, false, kProgramFiles, 1, 1, 0, false, true},
        {"Windows XP: plain call", kXp, true, false, kProgramFiles, 1, 1, 0, false, true},
        {"Windows XP, not allowed: plain call", kXp, true, false, kWindows, 0, 1, 0, false, true},
        {"Windows 98: plain call", kWin98, true, false, kProgramFiles, 1, 1, 0, false, true},
        {"ordinary folder: plain call", kVista, true, false, kUser, 1, 1, 0, false, true},
        {"ordinary folder, not allowed: plain call", kWin7, true, false, kUser, 0, 1, 0, false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ReleaseElevatedAgent();
        if (c.table) {
            ASSERT_EQ(S_OK, CoCreateInstance(CLSID_StdGlobalInterfaceTable, NULL, CLSCTX_INPROC_SERVER,
                                             IID_IGlobalInterfaceTable,
                                             reinterpret_cast<void**>(&g_globalInterfaceTable)));
        }
        ResetElevationFacts();
        ApplyWindowsVersion(c.version.platform, c.version.major, c.version.minor);
        m_elevated = c.elevated;
        size_t callsBefore = m_agent.Calls().size();
        size_t questionsBefore = m_consentTexts.size();
        std::string base = c.where == kProgramFiles ? m_programFiles : c.where == kWindows ? m_windows + "\\" : m_user;
        std::string folder = base + "new" + std::to_string(n++);
        SetLastError(12345);
        EXPECT_EQ(c.result, CreateDirectoryElevated(Wide(folder).c_str(), c.allow));
        if (!c.result) {
            EXPECT_EQ(c.error, GetLastError());
        }
        EXPECT_EQ(c.agentUsed, m_agent.Calls().size() > callsBefore);
        EXPECT_EQ(c.agentUsed, m_consentTexts.size() > questionsBefore) << "asked only when the agent is made";
        EXPECT_EQ(c.createdByPlainCall, Exists(folder));
    }
}

// A move is judged by where it goes: out of a protected folder it is a plain call.
TEST_F(ElevatedFileOpsTest, MoveIsJudgedByItsDestination)
{
    std::string source = m_programFiles + "out.txt";
    ASSERT_TRUE(orxtest::WriteWholeFile(source, "x"));
    EXPECT_EQ(1, MoveFileElevated(Wide(source).c_str(), UserW("out.txt").c_str(), 1));
    EXPECT_TRUE(Exists(m_user + "out.txt"));
    EXPECT_FALSE(Exists(source));
    EXPECT_TRUE(m_agent.Calls().empty());
    EXPECT_TRUE(m_consentTexts.empty());

    // Into the folder it goes through the agent, even when the plain call would have worked.
    EXPECT_EQ(1, MoveFileElevated(UserW("out.txt").c_str(), Wide(source).c_str(), 1));
    EXPECT_EQ(std::vector<std::string>{"Move_File"}, Methods());
    EXPECT_TRUE(Exists(m_user + "out.txt")) << "the fake agent moved nothing";
}

TEST_F(ElevatedFileOpsTest, ConsentIsAskedOnceThenTheAgentIsReused)
{
    EXPECT_EQ(1, MoveFileElevated(UserW("a.bin").c_str(), ProgramFilesW("a.bin").c_str(), 1));
    EXPECT_EQ(1, DeleteFileElevated(ProgramFilesW("b.bin").c_str(), 1));
    EXPECT_EQ(1, FileExistsElevated(ProgramFilesW("c.bin").c_str(), 1));
    EXPECT_EQ(1, CreateDirectoryElevated(ProgramFilesW("d").c_str(), 1));
    EXPECT_EQ(1u, m_consentTexts.size());
    EXPECT_EQ(1u, m_bindNames.size());
    std::vector<FakeAgent::Call> calls = m_agent.Calls();
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ("Move_File", calls[0].method);
    EXPECT_EQ(UserW("a.bin"), calls[0].first);
    EXPECT_EQ(ProgramFilesW("a.bin"), calls[0].second);
    EXPECT_EQ(0, calls[0].flags);
    EXPECT_EQ("Delete_File", calls[1].method);
    EXPECT_EQ("CheckWhetherFileExists", calls[2].method);
    EXPECT_EQ("Create_Folder", calls[3].method);
    EXPECT_EQ(ProgramFilesW("d"), calls[3].first);
}

TEST_F(ElevatedFileOpsTest, ConsentTextFollowsTheElevationReason)
{
    EXPECT_EQ(1, CreateDirectoryElevated(ProgramFilesW("x").c_str(), 1));
    ReleaseElevatedAgent();
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_StdGlobalInterfaceTable, NULL, CLSCTX_INPROC_SERVER,
                                     IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&g_globalInterfaceTable)));
    g_elevationReason = 2;
    EXPECT_EQ(1, DeleteFileElevated(ProgramFilesW("y").c_str(), 1));
    ASSERT_EQ(2u, m_consentTexts.size());
    EXPECT_EQ("You'll need to provide administrator permissions to save files in the selected location",
              m_consentTexts[0]);
    EXPECT_EQ("You'll need to provide administrator permissions to perform this operation", m_consentTexts[1]);
    EXPECT_EQ(GetDesktopWindow(), m_consentOwners[0]);
}

TEST_F(ElevatedFileOpsTest, AgentIsCreatedThroughTheElevationMoniker)
{
    EXPECT_EQ(1, CreateDirectoryElevated(ProgramFilesW("x").c_str(), 1));
    ASSERT_EQ(1u, m_bindNames.size());
    EXPECT_EQ(L"Elevation:Administrator!new:{B014350A-A1A2-4E1B-8B6C-06E8AD3AFFC1}", m_bindNames[0]);
    EXPECT_EQ(36u, m_bindOptions.cbStruct);
    EXPECT_EQ(static_cast<DWORD>(CLSCTX_LOCAL_SERVER), m_bindOptions.dwClassContext);
    EXPECT_EQ(m_foregroundAtBind, m_bindOptions.hwnd);
    EXPECT_EQ(0u, m_bindOptions.grfFlags);
    EXPECT_EQ(0u, m_bindOptions.dwTickCountDeadline);
    EXPECT_TRUE(m_bindOptions.pServerInfo == NULL);
    EXPECT_TRUE(IsEqualIID(kIidOrxEFSAgent, m_bindIid));
}

TEST_F(ElevatedFileOpsTest, CancelledOrRefusedElevationFailsWithAccessDenied)
{
    m_consentAnswer = IDCANCEL;
    SetLastError(0);
    EXPECT_EQ(0, MoveFileElevated(UserW("a").c_str(), ProgramFilesW("a").c_str(), 1));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_TRUE(m_bindNames.empty());

    // The user is asked again after a cancel; this time the system's prompt is refused.
    m_consentAnswer = IDOK;
    m_bindResult = HRESULT_FROM_WIN32(ERROR_CANCELLED);
    EXPECT_EQ(0, MoveFileElevated(UserW("a").c_str(), ProgramFilesW("a").c_str(), 1));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_EQ(2u, m_consentTexts.size());
    EXPECT_TRUE(m_agent.Calls().empty());
}

TEST_F(ElevatedFileOpsTest, AgentErrorsBecomeTheLastError)
{
    struct Case {
        HRESULT agentResult;
        int result;
        DWORD error;
    };
    const Case cases[] = {
        {S_OK, 1, 0},
        {183, 0, ERROR_ALREADY_EXISTS},                       // folder creation: the code itself
        {static_cast<HRESULT>(0x80070050), 0, ERROR_FILE_EXISTS},  // moves: HRESULT form
        {E_ACCESSDENIED, 0, ERROR_ACCESS_DENIED},
        {2, 0, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.agentResult);
        m_agent.result = c.agentResult;
        SetLastError(12345);
        EXPECT_EQ(c.result, CreateDirectoryElevated(ProgramFilesW("f").c_str(), 1));
        EXPECT_EQ(c.error, GetLastError());  // the agent's 0 clears it
    }
}

TEST_F(ElevatedFileOpsTest, RefusedPlainCallFallsBackToTheAgent)
{
    std::string file = m_user + "readonly.txt";
    ASSERT_TRUE(orxtest::WriteWholeFile(file, "x"));
    SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(1, DeleteFileElevated(Wide(file).c_str(), 1));
    ASSERT_EQ(std::vector<std::string>{"Delete_File"}, Methods());

    // Without elevation the refusal stands.
    EXPECT_EQ(0, DeleteFileElevated(Wide(file).c_str(), 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);

    // Other failures of the plain call are final.
    EXPECT_EQ(0, CreateDirectoryElevated(Wide(m_user).c_str(), 1));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    EXPECT_EQ(1u, m_agent.Calls().size());
}

TEST_F(ElevatedFileOpsTest, ProtectedFolderItselfExistsWithoutTheAgent)
{
    EXPECT_EQ(1, FileExistsElevated(Wide(m_programFiles).c_str(), 0));
    std::string windowsUpper = m_windows + "\\";
    for (char& ch : windowsUpper)
        ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(1, FileExistsElevated(Wide(windowsUpper).c_str(), 1));
    EXPECT_TRUE(m_consentTexts.empty());
    EXPECT_TRUE(m_agent.Calls().empty());
}

TEST_F(ElevatedFileOpsTest, ProtectedPathComparison)
{
    m_programFilesSeen = L"C:\\Program Files";
    m_windowsSeen = L"C:\\Windows\\";
    ResetElevationFacts();
    struct Case {
        const wchar_t* path;
        bool isProtected;
    };
    const Case cases[] = {
        {L"C:\\Program Files\\Orvex\\a.zip", true},
        {L"c:\\PROGRAM FILES\\a", true},
        {L"C:\\Program Files\\", true},
        {L"C:\\Program Files", false},
        {L"C:\\Program Files (x86)\\a", false},
        {L"C:\\Windows\\System32\\drivers", true},
        {L"C:\\WindowsApps\\a", false},
        {L"D:\\Program Files\\a", false},
        {L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        EXPECT_EQ(c.isProtected, IsProtectedPath(c.path));
    }
    EXPECT_FALSE(IsProtectedPath(NULL));

    // Only A to Z are folded.
    m_programFilesSeen = L"C:\\Programme \x00C4";
    ResetElevationFacts();
    std::wstring upper = L"C:\\Programme \x00C4\\x";
    std::wstring lower = L"C:\\programme \x00E4\\x";
    EXPECT_TRUE(IsProtectedPath(upper.c_str()));
    EXPECT_FALSE(IsProtectedPath(lower.c_str()));
}

TEST_F(ElevatedFileOpsTest, UnknownProgramFilesFolderProtectsNothing)
{
    m_programFilesSeen = L"";
    m_windowsSeen = L"";
    ResetElevationFacts();
    EXPECT_FALSE(IsProtectedPath(L"C:\\anything\\file"));
    EXPECT_FALSE(IsProtectedPath(L"\\"));
    std::string folder = m_user + "plain";
    EXPECT_EQ(1, CreateDirectoryElevated(Wide(folder).c_str(), 1));
    EXPECT_TRUE(Exists(folder));
    EXPECT_TRUE(m_consentTexts.empty());
}

TEST_F(ElevatedFileOpsTest, SystemFoldersAreFoundWithoutTheSeam)
{
    ElevationSystem real;
    ScopedElevationSystem scoped(real);
    ResetElevationFacts();
    char programFiles[MAX_PATH] = "";
    char windows[MAX_PATH] = "";
    ASSERT_EQ(S_OK, SHGetFolderPathA(NULL, CSIDL_PROGRAM_FILES, NULL, 0, programFiles));
    ASSERT_EQ(S_OK, SHGetFolderPathA(NULL, CSIDL_WINDOWS, NULL, 0, windows));
    EXPECT_TRUE(IsProtectedPath(Wide(std::string(programFiles) + "\\Orvex\\x.zip").c_str()));
    EXPECT_TRUE(IsProtectedPath(Wide(std::string(windows) + "\\x.dll").c_str()));
    EXPECT_FALSE(IsProtectedPath(Wide(m_user + "x").c_str()));
    ResetElevationFacts();
}

// Paths that do not say plainly where they lead never reach the agent, whatever the folder.
TEST_F(ElevatedFileOpsTest, UnsafePathsNeverReachTheAgent)
{
    const std::string pf = m_programFiles;
    const std::string unsafe[] = {
        pf + "sub\\..\\..\\evil.dll",
        pf + "x.txt:stream",
        pf + "NUL",
        pf + "a\\\\b",
        pf + "a/b",
        pf + "trailing.",
    };
    for (const std::string& path : unsafe) {
        SCOPED_TRACE(path);
        CreateDirectoryElevated(Wide(path).c_str(), 1);
        DeleteFileElevated(Wide(path).c_str(), 1);
        MoveFileElevated(UserW("src").c_str(), Wide(path).c_str(), 1);
        MoveFileElevated(Wide(path).c_str(), ProgramFilesW("dst").c_str(), 1);
    }
    std::wstring device = L"\\\\?\\" + ProgramFilesW("x");
    DeleteFileElevated(device.c_str(), 1);
    EXPECT_TRUE(m_consentTexts.empty());
    EXPECT_TRUE(m_agent.Calls().empty());
}

TEST_F(ElevatedFileOpsTest, WideFailureOnWindows9xRetriesInAnsi)
{
    ApplyWindowsVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10);
    std::string folder = m_user + "ansi";
    EXPECT_EQ(1, CreateDirectoryElevated(Wide(folder).c_str(), 1));
    // A name without an ANSI form is not retried: the error of the wide call stays.
    std::wstring unmapped = Wide(m_user) + L"missing-\x4E2D";
    SetLastError(0);
    EXPECT_EQ(0, DeleteFileElevated(unmapped.c_str(), 1));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_TRUE(m_agent.Calls().empty());
}

// ---- worker threads and the user-interface thread

struct WorkerResult {
    int result = -1;
    DWORD error = 0;
};

// A worker thread that creates one folder through the wrappers, as a download thread would.
class Worker {
public:
    Worker(const std::wstring& path, WorkerResult* out, HANDLE stopEvent = NULL)
        : m_path(path), m_out(out), m_stopEvent(stopEvent)
    {
        m_thread = CreateThread(NULL, 0, &Worker::Run, this, 0, NULL);
    }
    ~Worker()
    {
        if (!m_thread)
            return;
        if (!Ended(10000)) {
            ReleaseElevatedAgent();  // a failed test must not leave the thread writing into freed memory
            WaitForSingleObject(m_thread, INFINITE);
        }
        CloseHandle(m_thread);
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // A hang fails the test instead of blocking it.
    bool Ended(DWORD ms) { return m_thread && WaitForSingleObject(m_thread, ms) == WAIT_OBJECT_0; }

private:
    static DWORD WINAPI Run(void* p)
    {
        Worker* self = static_cast<Worker*>(p);
        SetElevationStopEvent(self->m_stopEvent);
        self->m_out->result = CreateDirectoryElevated(self->m_path.c_str(), 1);
        self->m_out->error = GetLastError();
        SetElevationStopEvent(NULL);
        return 0;
    }

    std::wstring m_path;
    WorkerResult* m_out;
    HANDLE m_stopEvent;
    HANDLE m_thread = NULL;
};

TEST_F(ElevatedFileOpsTest, WorkerAsksTheUiThreadToCreateTheAgent)
{
    WorkerResult r;
    Worker worker(ProgramFilesW("w"), &r);
    ASSERT_TRUE(WaitForRequests(1));
    const orxtest::RecordedMessage& m = m_window.Messages().back();
    EXPECT_EQ(static_cast<WPARAM>(ID_CREATE_ELEVATED_AGENT), m.wParam);
    EXPECT_EQ(0, m.lParam);
    EXPECT_TRUE(m_consentTexts.empty()) << "workers never show the dialog";
    OnCreateElevatedAgentRequest();
    ASSERT_TRUE(worker.Ended(10000));
    EXPECT_EQ(1, r.result);
    ASSERT_EQ(1u, m_consentThreads.size());
    EXPECT_EQ(GetCurrentThreadId(), m_consentThreads[0]);
    EXPECT_EQ(std::vector<std::string>{"Create_Folder"}, Methods());

    // With the agent registered, a worker takes it from the table without asking.
    WorkerResult again;
    Worker second(ProgramFilesW("w2"), &again);
    ASSERT_TRUE(second.Ended(10000));
    EXPECT_EQ(1, again.result);
    EXPECT_EQ(1u, CountRequests());
}

TEST_F(ElevatedFileOpsTest, TwoWaitingWorkersBothWake)
{
    WorkerResult a, b;
    Worker first(ProgramFilesW("a"), &a);
    Worker second(ProgramFilesW("b"), &b);
    ASSERT_TRUE(WaitForRequests(2));
    OnCreateElevatedAgentRequest();
    ASSERT_TRUE(first.Ended(10000));
    ASSERT_TRUE(second.Ended(10000));
    EXPECT_EQ(1, a.result);
    EXPECT_EQ(1, b.result);
    OnCreateElevatedAgentRequest();  // the second message finds nobody waiting
    EXPECT_EQ(1u, m_consentTexts.size());
    EXPECT_EQ(1u, m_bindNames.size());
}

TEST_F(ElevatedFileOpsTest, RequestArrivingDuringTheConsentDialogIsServedByIt)
{
    WorkerResult a, b;
    std::unique_ptr<Worker> second;
    m_duringConsent = [&] {
        if (second)
            return;
        second.reset(new Worker(ProgramFilesW("b"), &b));
        ASSERT_TRUE(WaitForRequests(2));
        OnCreateElevatedAgentRequest();  // the dialog's own message loop delivers it
    };
    Worker first(ProgramFilesW("a"), &a);
    ASSERT_TRUE(WaitForRequests(1));
    OnCreateElevatedAgentRequest();
    ASSERT_TRUE(first.Ended(10000));
    ASSERT_TRUE(second != nullptr);
    ASSERT_TRUE(second->Ended(10000));
    EXPECT_EQ(1, a.result);
    EXPECT_EQ(1, b.result);
    EXPECT_EQ(1u, m_consentTexts.size());
}

TEST_F(ElevatedFileOpsTest, WorkerWhoseRequestCannotBePostedDoesNotWait)
{
    HWND gone = CreateWindowA("STATIC", "gone", 0, 0, 0, 1, 1, NULL, NULL, NULL, NULL);
    DestroyWindow(gone);
    g_elevationHostWindow = gone;
    WorkerResult r;
    Worker worker(ProgramFilesW("w"), &r);
    ASSERT_TRUE(worker.Ended(10000));
    EXPECT_EQ(0, r.result);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), r.error);
}

TEST_F(ElevatedFileOpsTest, StoppedDownloadEndsTheWait)
{
    HANDLE stop = CreateEventA(NULL, TRUE, FALSE, NULL);
    WorkerResult r;
    Worker worker(ProgramFilesW("w"), &r, stop);
    ASSERT_TRUE(WaitForRequests(1));
    SetEvent(stop);
    ASSERT_TRUE(worker.Ended(10000));
    EXPECT_EQ(0, r.result);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), r.error);
    OnCreateElevatedAgentRequest();  // the late message asks nobody
    EXPECT_TRUE(m_consentTexts.empty());
    CloseHandle(stop);
}

TEST_F(ElevatedFileOpsTest, ReleasingTheAgentWakesWaitingWorkers)
{
    WorkerResult r;
    Worker worker(ProgramFilesW("w"), &r);
    ASSERT_TRUE(WaitForRequests(1));
    ReleaseElevatedAgent();
    ASSERT_TRUE(worker.Ended(10000));
    EXPECT_EQ(0, r.result);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), r.error);
    EXPECT_TRUE(g_globalInterfaceTable == NULL);
}

// The program calls the agent by slot (the proxy and the type library number them from orxfsa.idl):
// the interface it compiles puts each method where the agent's other users expect it.
TEST_F(ElevatedFileOpsTest, InterfaceSlotsAreThoseOfTheAgent)
{
    typedef HRESULT(STDMETHODCALLTYPE * OnePath)(IOrxEFSAgent*, BSTR);
    typedef HRESULT(STDMETHODCALLTYPE * TwoPaths)(IOrxEFSAgent*, BSTR, BSTR, long);
    IOrxEFSAgent* agent = &m_agent;
    void** slots = *reinterpret_cast<void***>(agent);
    BSTR a = SysAllocString(L"C:\\a"), b = SysAllocString(L"C:\\b");
    reinterpret_cast<TwoPaths>(slots[7])(agent, a, b, 0);
    reinterpret_cast<OnePath>(slots[8])(agent, a);
    reinterpret_cast<OnePath>(slots[9])(agent, a);
    reinterpret_cast<TwoPaths>(slots[10])(agent, a, b, 1);
    reinterpret_cast<OnePath>(slots[11])(agent, a);
    SysFreeString(a);
    SysFreeString(b);
    EXPECT_EQ((std::vector<std::string>{"Move_File", "Create_Folder", "Delete_File", "Copy_File",
                                        "CheckWhetherFileExists"}),
              Methods());
}

// A request that was posted before the agent was registered reaches the user-interface thread after
// it: the agent is there, nobody is asked again.
TEST_F(ElevatedFileOpsTest, RequestAfterTheAgentIsRegisteredAsksNothing)
{
    EXPECT_EQ(1, CreateDirectoryElevated(ProgramFilesW("x").c_str(), 1));
    ASSERT_EQ(1u, m_consentTexts.size());
    CreateElevatedAgent();
    OnCreateElevatedAgentRequest();
    EXPECT_EQ(1u, m_consentTexts.size());
    EXPECT_EQ(1u, m_bindNames.size());
    EXPECT_EQ(1, DeleteFileElevated(ProgramFilesW("x").c_str(), 1));
    EXPECT_EQ(1u, m_consentTexts.size());
}

// The agent's process ends: a worker finds it gone, the user is asked again on the user-interface
// thread, and every entry the table was given is revoked, whether the new question is cancelled or
// a new agent comes.
TEST_F(ElevatedFileOpsTest, LostAgentIsAskedForAgainAndEveryEntryIsRevoked)
{
    LosingTable table(g_globalInterfaceTable);
    g_globalInterfaceTable = &table;
    EXPECT_EQ(1, CreateDirectoryElevated(ProgramFilesW("x").c_str(), 1));
    ASSERT_EQ(1u, table.registered.size());

    table.lost = true;
    m_consentAnswer = IDCANCEL;
    WorkerResult cancelled;
    {
        Worker worker(ProgramFilesW("w"), &cancelled);
        ASSERT_TRUE(WaitForRequests(1));
        OnCreateElevatedAgentRequest();
        ASSERT_TRUE(worker.Ended(10000));
    }
    EXPECT_EQ(0, cancelled.result);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), cancelled.error);
    EXPECT_EQ(2u, m_consentTexts.size());
    EXPECT_EQ(table.registered, table.revoked) << "the lost agent's entry is revoked on the user-interface thread";

    table.lost = false;
    m_consentAnswer = IDOK;
    EXPECT_EQ(1, DeleteFileElevated(ProgramFilesW("y").c_str(), 1));
    EXPECT_EQ(3u, m_consentTexts.size());
    EXPECT_EQ(2u, table.registered.size());
    ReleaseElevatedAgent();
    EXPECT_EQ(table.registered, table.revoked);
    EXPECT_EQ(1, m_agent.References());
}

TEST_F(ElevatedFileOpsTest, ReleaseGivesBackEveryReference)
{
    EXPECT_EQ(1, CreateDirectoryElevated(ProgramFilesW("x").c_str(), 1));
    EXPECT_GT(m_agent.References(), 1);
    ReleaseElevatedAgent();
    EXPECT_EQ(1, m_agent.References());
    IOrxEFSAgent* agent = reinterpret_cast<IOrxEFSAgent*>(1);
    EXPECT_EQ(E_ACCESSDENIED, GetElevatedAgent(&agent));
    EXPECT_TRUE(agent == NULL);
}

} // namespace
