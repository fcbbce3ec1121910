// tests/urlmodel/EncRegValueTest.cpp
#include "urlmodel/EncRegValue.h"
#include "foundation/AppGlobals.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <shlwapi.h>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

const char kKeyPath[] = "Software\\OrvexData\\7";

class EncRegValueTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_userDataFolder = folder.Path().c_str();  // the program error log goes here
        SHDeleteKeyA(HKEY_CURRENT_USER, kKeyPath);
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kKeyPath, 0, NULL, 0, KEY_ALL_ACCESS,
                                                 NULL, &key, NULL));
    }
    void TearDown() override
    {
        RegCloseKey(key);
        g_userDataFolder.Empty();
    }
    bool Raw(const char* name, DWORD* type, std::string* data)
    {
        return orxtest::RawReadValue(HKEY_CURRENT_USER, kKeyPath, name, type, data);
    }
    void PutRaw(const char* name, DWORD type, const std::string& data)
    {
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name, 0, type, (const BYTE*)data.data(), (DWORD)data.size()));
    }
    std::string ErrorLog()
    {
        std::string text;
        orxtest::ReadWholeFile(folder.File("GlobalErrors.log"), &text);
        return text;
    }

    orxtest::ScratchFolder folder{"enc"};
    HKEY key = NULL;
};

TEST_F(EncRegValueTest, StoredFormIsADataProtectionBlobThatReadsBack)
{
    ASSERT_TRUE(SetEncRegValue(key, "EncPassword", "p@ss:word"));
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(Raw("EncPassword", &type, &data));
    EXPECT_EQ((DWORD)REG_NONE, type);
    EXPECT_TRUE(IsProtectedBlob((const BYTE*)data.data(), (DWORD)data.size()));
    EXPECT_EQ(std::string::npos, data.find("p@ss:word"));

    CString text;
    ASSERT_EQ(1, QueryEncRegValue(key, "EncPassword", text));
    EXPECT_STREQ("p@ss:word", text);
    char small[5];
    ASSERT_EQ(1, QueryEncRegValue(key, sizeof(small), "EncPassword", small));
    EXPECT_STREQ("p@ss", small);
}

TEST_F(EncRegValueTest, PlainLegacyValueIsConvertedAndDeleted)
{
    // An empty plain value is a value too: an older POST with an empty body kept an empty PD.
    const std::string plains[] = {"old secret", ""};
    for (const std::string& plain : plains) {
        SCOPED_TRACE(plain);
        RegDeleteValueA(key, "EncPassword");
        PutRaw("Password", REG_SZ, std::string(plain.c_str(), plain.size() + 1));
        char buffer[64] = "x";
        ASSERT_EQ(1, ReadEncRegValue(key, sizeof(buffer), "Password", "EncPassword", buffer));
        EXPECT_EQ(plain, buffer);
        DWORD type = 0;
        std::string data;
        EXPECT_FALSE(Raw("Password", &type, &data));
        ASSERT_TRUE(Raw("EncPassword", &type, &data));
        EXPECT_TRUE(IsProtectedBlob((const BYTE*)data.data(), (DWORD)data.size()));
        CString again = "x";
        ASSERT_EQ(1, ReadEncRegValue(key, "Password", "EncPassword", again));
        EXPECT_EQ(plain, (const char*)again);
    }
}

TEST_F(EncRegValueTest, OnlyBlobsThatCannotBeOpenedCountAsUnopenable)
{
    std::string foreign("\x01\x00\x00\x00\xd0\x8c\x9d\xdf\x01\x15\xd1\x11\x8c\x7a\x00\xc0\x4f\xc2\x97\xeb", 20);
    foreign += std::string(40, '\x44');
    char old[] = "legacy";
    ScrambleText(old);
    PutRaw("Foreign", REG_NONE, foreign);
    PutRaw("OldForm", REG_NONE, std::string(old, sizeof(old)));
    PutRaw("NoTerminator", REG_NONE, "abc");
    ASSERT_TRUE(SetEncRegValue(key, "Ours", "pw"));
    const struct {
        const char* name;
        bool unopenable;
    } cases[] = {{"Foreign", true}, {"OldForm", false}, {"NoTerminator", true}, {"Ours", false}, {"Missing", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.unopenable, IsUnopenableEncRegValue(key, c.name));
    }
}

TEST_F(EncRegValueTest, OldScrambledFormIsReadAndRewrittenProtected)
{
    char old[] = "legacy";
    ScrambleText(old);
    PutRaw("EncPassword", REG_NONE, std::string(old, sizeof(old)));
    CString text;
    ASSERT_EQ(1, QueryEncRegValue(key, "EncPassword", text));
    EXPECT_STREQ("legacy", text);
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(Raw("EncPassword", &type, &data));
    EXPECT_TRUE(IsProtectedBlob((const BYTE*)data.data(), (DWORD)data.size()));
}

TEST_F(EncRegValueTest, BlobThatCannotBeOpenedIsLeftUntouched)
{
    // A genuine blob of another user or machine: right header, keys that do not fit here.
    std::string blob("\x01\x00\x00\x00\xd0\x8c\x9d\xdf\x01\x15\xd1\x11\x8c\x7a\x00\xc0\x4f\xc2\x97\xeb", 20);
    blob += std::string(60, '\x5a');
    PutRaw("EncPassword", REG_NONE, blob);
    PutRaw("Password", REG_SZ, std::string("stale\0", 6));

    CString text = "unchanged";
    EXPECT_EQ(0, QueryEncRegValue(key, "EncPassword", text));
    EXPECT_STREQ("unchanged", text);
    EXPECT_EQ(0, ReadEncRegValue(key, "Password", "EncPassword", text));

    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(Raw("EncPassword", &type, &data));
    EXPECT_EQ(blob, data);
    // The plain value beside it is an older copy in the clear that is never read: it goes.
    EXPECT_FALSE(Raw("Password", &type, &data));
    EXPECT_NE(std::string::npos, ErrorLog().find("Protected value EncPassword cannot be opened"));
}

TEST_F(EncRegValueTest, OnlyTheOldFormsShapeIsTakenForIt)
{
    // The old form is a text and one zero byte, its last.  Anything else is neither unscrambled nor
    // rewritten: kept as it is, and logged.
    const std::string unknown[] = {
        std::string("abc", 3),                         // no terminator
        std::string("a\0b\0", 4),                     // UTF-16 text
        std::string("ab\0\0", 4),                     // two terminators
        std::string("\x02\x00\x00\x00\x10\x20\x30", 7),  // binary, a zero inside
    };
    for (const std::string& bytes : unknown) {
        SCOPED_TRACE(bytes.size());
        PutRaw("EncPassword", REG_NONE, bytes);
        PutRaw("Password", REG_SZ, std::string("stale\0", 6));
        CString text = "unchanged";
        EXPECT_EQ(0, QueryEncRegValue(key, "EncPassword", text));
        EXPECT_EQ(0, ReadEncRegValue(key, "Password", "EncPassword", text));
        EXPECT_STREQ("unchanged", text);
        EXPECT_TRUE(IsUnopenableEncRegValue(key, "EncPassword"));
        DWORD type = 0;
        std::string data;
        ASSERT_TRUE(Raw("EncPassword", &type, &data));
        EXPECT_EQ(bytes, data);
        EXPECT_FALSE(Raw("Password", &type, &data));
    }
    EXPECT_NE(std::string::npos, ErrorLog().find("Protected value EncPassword has no known form"));

    // An empty text in the old form is one zero byte.
    PutRaw("EncPassword", REG_NONE, std::string(1, '\0'));
    CString text = "x";
    ASSERT_EQ(1, QueryEncRegValue(key, "EncPassword", text));
    EXPECT_STREQ("", text);
}

TEST_F(EncRegValueTest, PlainValueBesideAProtectedOneIsDeleted)
{
    ASSERT_TRUE(SetEncRegValue(key, "EncPassword", "current"));
    PutRaw("Password", REG_SZ, std::string("older\0", 6));
    CString text;
    ASSERT_EQ(1, ReadEncRegValue(key, "Password", "EncPassword", text));
    EXPECT_STREQ("current", text);
    DWORD type = 0;
    std::string data;
    EXPECT_FALSE(Raw("Password", &type, &data));

    // Also when the protected value was the old scrambled form.
    char old[] = "legacy";
    ScrambleText(old);
    PutRaw("EncCookie", REG_NONE, std::string(old, sizeof(old)));
    PutRaw("Cookie", REG_SZ, std::string("c=0\0", 4));
    ASSERT_EQ(1, ReadEncRegValue(key, "Cookie", "EncCookie", text));
    EXPECT_STREQ("legacy", text);
    EXPECT_FALSE(Raw("Cookie", &type, &data));
}

TEST_F(EncRegValueTest, DamagedBlobOfThisPlatformIsLeftUntouched)
{
    ASSERT_TRUE(SetEncRegValue(key, "U0_EncP", "first"));
    DWORD type = 0;
    std::string blob;
    ASSERT_TRUE(Raw("U0_EncP", &type, &blob));
    blob[blob.size() - 1] ^= 0x55;  // the integrity check no longer fits
    blob[blob.size() - 9] ^= 0x55;
    PutRaw("U0_EncP", REG_NONE, blob);

    CString text;
    EXPECT_EQ(0, QueryEncRegValue(key, "U0_EncP", text));
    std::string data;
    ASSERT_TRUE(Raw("U0_EncP", &type, &data));
    EXPECT_EQ(blob, data);
}

TEST_F(EncRegValueTest, EmptyTextKeepsItsProtectedFormUnlessAskedToDelete)
{
    PutRaw("PD", REG_SZ, std::string("a=1\0", 4));
    ASSERT_TRUE(WriteEncRegValue(key, "PD", "EncPD", "", FALSE));
    DWORD type = 0;
    std::string data;
    EXPECT_FALSE(Raw("PD", &type, &data));
    ASSERT_TRUE(Raw("EncPD", &type, &data));
    CString text = "x";
    ASSERT_EQ(1, ReadEncRegValue(key, "PD", "EncPD", text));
    EXPECT_STREQ("", text);

    PutRaw("PD", REG_SZ, std::string("a=1\0", 4));
    EXPECT_FALSE(WriteEncRegValue(key, "PD", "EncPD", "", TRUE));
    EXPECT_FALSE(Raw("PD", &type, &data));
    EXPECT_FALSE(Raw("EncPD", &type, &data));
    EXPECT_EQ(0, ReadEncRegValue(key, "PD", "EncPD", text));
}

TEST_F(EncRegValueTest, MissingValuesGiveNothing)
{
    CString text = "kept";
    EXPECT_EQ(0, ReadEncRegValue(key, "Cookie", "EncCookie", text));
    EXPECT_EQ(0, QueryEncRegValue(key, "EncCookie", text));
    PutRaw("EncCookie", REG_NONE, std::string());
    EXPECT_EQ(0, QueryEncRegValue(key, "EncCookie", text));
    EXPECT_STREQ("kept", text);
}

TEST(ScrambleTest, TwiceGivesTheTextBackAndKeepsTheTerminator)
{
    char narrow[] = "C:\\Downloads\\file.zip";
    ScrambleText(narrow);
    EXPECT_STRNE("C:\\Downloads\\file.zip", narrow);
    EXPECT_EQ(sizeof(narrow) - 1, strlen(narrow));
    ScrambleText(narrow);
    EXPECT_STREQ("C:\\Downloads\\file.zip", narrow);

    wchar_t wide[] = L"C:\\\x0444\x0430\x0439\x043B.txt";
    ScrambleWideText(wide);
    EXPECT_EQ(wcslen(L"C:\\\x0444\x0430\x0439\x043B.txt"), wcslen(wide));
    ScrambleWideText(wide);
    EXPECT_STREQ(L"C:\\\x0444\x0430\x0439\x043B.txt", wide);
}

} // namespace
