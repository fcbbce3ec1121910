// tests/urlmodel/FileTypeLibraryTest.cpp
// Runs from a folder of its own that holds the stand-in "orxftype.dll" (tests/urlmodel/CMakeLists.txt),
// with a scripted platform sniffer (tests/urlmodel/FakeMimeSniffer.h).
#include "urlmodel/ContentSniffing.h"
#include "urlmodel/ContentTypeTable.h"
#include "urlmodel/URL.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/urlmodel/FakeMimeSniffer.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include "tests/urlmodel/SniffTestSupport.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {

using orxtest::Bytes;

typedef void (*ScriptFunction)(int result, const char* mime, const char* extension, DWORD skip, const char* fitting);
typedef DWORD (*LastCountFunction)();
typedef int (*CallsFunction)();

class FileTypeLibraryTest : public orxtest::SniffFixture {
protected:
    FileTypeLibraryTest() : SniffFixture("ftype") {}
    void SetUp() override
    {
        orxtest::FreshSettingsKey();
        orxtest::ScriptMimeSniffer(NULL);
        LoadFileTypeLibrary();
        HMODULE library = GetModuleHandleA("orxftype.dll");
        ASSERT_NE(nullptr, library);
        m_script = reinterpret_cast<ScriptFunction>(GetProcAddress(library, "FakeFileTypeScript"));
        m_lastCount = reinterpret_cast<LastCountFunction>(GetProcAddress(library, "FakeFileTypeLastCount"));
        m_calls = reinterpret_cast<CallsFunction>(GetProcAddress(library, "FakeFileTypeCalls"));
        ASSERT_TRUE(m_script && m_lastCount && m_calls);
    }
    ScriptFunction m_script = NULL;
    LastCountFunction m_lastCount = NULL;
    CallsFunction m_calls = NULL;
};

TEST_F(FileTypeLibraryTest, LibraryLoadsFromTheProgramFolderWhateverTheRegistrySays)
{
    orxtest::SetStringValue("Software\\OrvexData", "ExePath", (m_folder.Path() + "OrxApp.exe").c_str());
    LoadFileTypeLibrary();
    ASSERT_NE(nullptr, GetOrxFileType());
    ASSERT_NE(nullptr, GetOrxExtensionForMimeType());
    char exe[MAX_PATH], library[MAX_PATH];
    GetModuleFileNameA(NULL, exe, MAX_PATH);
    GetModuleFileNameA(GetModuleHandleA("orxftype.dll"), library, MAX_PATH);
    std::string folder(exe, std::strrchr(exe, '\\') + 1);
    EXPECT_EQ(0, lstrcmpiA((folder + "orxftype.dll").c_str(), library));
}

TEST_F(FileTypeLibraryTest, LibraryAnswersBecomeCheckedTypes)
{
    orxtest::ScriptMimeSniffer(L"application/octet-stream");
    const struct {
        int result;
        const char* mime;
        const char* extension;
        const char* fitting;
        const wchar_t* target;
        const char* checked;
        bool html;
    } cases[] = {
        {1, "video/mp4", "mp4", "", L"C:\\dl\\a.mp4", "orxcheckedtype/mp4", false},
        {1, "video/mp4", "mp4", "m4v", L"C:\\dl\\a.m4v", "orxcheckedtype/m4v", false},
        {1, "video/mp4", "mp4", "", L"C:\\dl\\a.m4v", "orxcheckedtype/mp4", false},
        {1, "text/plain", "TXT", "", L"C:\\dl\\a.avi", "text/plain", true},
        {2, "text/html", "html", "", L"C:\\dl\\a.zip", "text/html", true},
        {1, "video/webm", "", "", L"C:\\dl\\a.bin", "video/webm", false},
        {1, "text/plain", "", "", L"C:\\dl\\a.bin", "application/octet-stream", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mime) + " " + c.extension);
        m_script(c.result, c.mime, c.extension, 0, c.fitting);
        Arrive(std::string(100, 'x'), c.target);
        EXPECT_EQ(c.html, Sniff());
        EXPECT_STREQ(c.checked, m_url.checkedContentType);
        EXPECT_EQ(1, m_script ? m_calls() : 0);
    }

    // Unknown to the library: the HTML test decides.
    m_script(0, "", "", 0, "");
    Arrive("<body>gone</body>", L"C:\\dl\\a.zip");
    EXPECT_TRUE(Sniff());
}

TEST_F(FileTypeLibraryTest, LibraryIsAskedOnlyAfterAGenericSnifferAnswer)
{
    m_script(1, "application/zip", "zip", 0, "");
    orxtest::ScriptMimeSniffer(L"image/png");
    Arrive("\x89PNG\r\n\x1a\n", L"C:\\dl\\a.png");
    EXPECT_FALSE(Sniff());
    EXPECT_EQ(0, m_calls());
    EXPECT_STREQ("image/png", m_url.checkedContentType);

    orxtest::ScriptMimeSniffer(L"text/plain");
    Arrive("PK\x03\x04", L"C:\\dl\\a.zip");
    EXPECT_FALSE(Sniff());
    EXPECT_EQ(1, m_calls());
    EXPECT_STREQ("orxcheckedtype/zip", m_url.checkedContentType);
}

TEST_F(FileTypeLibraryTest, MoreDataNeededLeavesTheTypeOpenUntilTheFileIsWhole)
{
    orxtest::ScriptMimeSniffer(L"application/octet-stream");
    m_url.FRFileSize = 10000;
    m_script(3, "video/mp4", "mp4", 0, "");
    Arrive(std::string(300, 'v'), L"C:\\dl\\a.mp4");
    EXPECT_FALSE(Sniff());
    EXPECT_EQ(300u, m_lastCount());
    EXPECT_TRUE(m_url.checkedContentType.IsEmpty());
    EXPECT_EQ(0, m_url.typeChecked);

    // The whole file is there: the answer counts.
    m_url.FRFileSize = 300;
    m_script(3, "video/mp4", "mp4", 0, "");
    EXPECT_FALSE(Sniff());
    EXPECT_STREQ("orxcheckedtype/mp4", m_url.checkedContentType);
    EXPECT_EQ(1, m_url.typeChecked);

    // At most 5000 bytes are passed, and 5000 bytes are enough.
    m_url.typeChecked = 0;
    m_url.FRFileSize = 100000;
    m_script(3, "video/mp4", "mp4", 0, "");
    Arrive(std::string(8000, 'v'), L"C:\\dl\\a.mp4");
    Sniff();
    EXPECT_EQ(5000u, m_lastCount());
    EXPECT_EQ(1, m_url.typeChecked);
}

TEST_F(FileTypeLibraryTest, BytesToSkipAreKeptInTheRecord)
{
    orxtest::ScriptMimeSniffer(L"application/octet-stream");
    ASSERT_TRUE(m_url.OpenQvRegSubKey(57));
    m_script(2, "audio/mpeg", "mp3", 77, "");
    Arrive(std::string(400, 'a'), L"C:\\dl\\a.mp3");
    Sniff();
    EXPECT_EQ(0u, m_url.exLenToSkip);  // only for links that asked for it
    m_url.cFlags = 0x100;
    Sniff();
    EXPECT_EQ(77u, m_url.exLenToSkip);
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData\\57", "exLenToSkip", &type, &data));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    EXPECT_EQ(Bytes("\x4d\0\0\0", 4), data);
}

// Whatever extension the library names, the pseudo type it gives never makes more than an
// extension of a local name.
TEST_F(FileTypeLibraryTest, AnExtensionOutsideTheSniffingsFormGivesNone)
{
    orxtest::ScriptMimeSniffer(L"application/octet-stream");
    const char* const detected[] = {"..\\..\\Startup\\run", "exe ", "abcdefghijklmnopq", "j.pg"};
    for (const char* extension : detected) {
        SCOPED_TRACE(extension);
        m_script(1, "application/x-thing", extension, 0, "");
        Arrive(std::string(100, 'x'), L"C:\\dl\\a.bin");
        Sniff();
        CString given;
        EXPECT_FALSE(GetContentTypeTable().GetExtension(m_url.checkedContentType, given,
                                                        ContentTypeTable::kFromSniffing))
            << (const char*)given;
    }
    m_script(1, "video/mp4", "mp4", 0, "");
    Arrive(std::string(100, 'x'), L"C:\\dl\\a.bin");
    Sniff();
    CString given;
    EXPECT_TRUE(GetContentTypeTable().GetExtension(m_url.checkedContentType, given, ContentTypeTable::kFromSniffing));
    EXPECT_STREQ("mp4", given);
}

} // namespace
