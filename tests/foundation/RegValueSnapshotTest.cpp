// tests/foundation/RegValueSnapshotTest.cpp
#include "foundation/RegValueSnapshot.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

class RegValueSnapshotTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.IsActive());
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData\\7", 0, NULL, 0,
                                                 KEY_ALL_ACCESS, NULL, &key, NULL));
    }
    void TearDown() override
    {
        if (key)
            RegCloseKey(key);
    }
    void Put(const char* name, DWORD type, const void* data, DWORD size)
    {
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name, 0, type, (const BYTE*)data, size));
    }
    void PutW(const char* name, DWORD type, const wchar_t* text, DWORD bytes)
    {
        std::wstring wide(name, name + std::strlen(name));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, wide.c_str(), 0, type, (const BYTE*)text, bytes));
    }

    orxtest::ScratchRegistry scratch;
    HKEY key = NULL;
};

struct Answer {
    LONG rc;
    DWORD type;
    DWORD size;
    std::vector<BYTE> data;
};

bool operator==(const Answer& a, const Answer& b)
{
    return a.rc == b.rc && a.type == b.type && a.size == b.size && a.data == b.data;
}

// One ask, with a buffer of `room` bytes prefilled with 0xCC (or none when room is -1).
template <class Ask>
Answer AskWith(Ask ask, const char* name, int room, bool wantType)
{
    Answer answer;
    answer.type = 0xDEAD;
    answer.size = room < 0 ? 0xBEEF : (DWORD)room;
    answer.data.assign(room < 0 ? 0 : room, 0xCC);
    answer.rc = ask(name, wantType ? &answer.type : NULL, room < 0 ? NULL : answer.data.data(), &answer.size);
    return answer;
}

// Every answer of the snapshot matches the key's own, for each kind of value and each buffer size
// that matters: none, too small, exact, with room for a terminator the value lacks.
TEST_F(RegValueSnapshotTest, AnswersAsTheKeyDoes)
{
    const DWORD number = 0x01020304;
    const __int64 size = 0x1122334455667788LL;
    Put("Host", REG_SZ, "files.example", 14);
    Put("Empty", REG_SZ, "", 1);
    Put("Unended", REG_SZ, "abc", 3);
    PutW("Wide", REG_SZ, L"na\u00efve \u4e2d", 16);
    Put("Multi", REG_MULTI_SZ, "a\0bc\0\0", 6);
    Put("Expand", REG_EXPAND_SZ, "%TEMP%\\x", 9);
    Put("Status", REG_DWORD, &number, 4);
    Put("FileSize", REG_NONE, &size, 8);
    Put("Bytes", REG_BINARY, "\x01\x00\x02", 3);
    Put("Nothing", REG_NONE, "", 0);
    RegValueSnapshot snapshot(key);
    ASSERT_TRUE(snapshot.Load());

    auto direct = [this](const char* n, DWORD* t, BYTE* d, DWORD* s) { return RegQueryValueExA(key, n, NULL, t, d, s); };
    auto cached = [&snapshot](const char* n, DWORD* t, BYTE* d, DWORD* s) { return snapshot.Query(n, t, d, s); };
    const char* names[] = {"Host", "host", "HOST", "Empty", "Unended", "Wide", "Multi", "Expand", "Status",
                           "FileSize", "Bytes", "Nothing", "Missing", "Hos"};
    const int rooms[] = {-1, 0, 1, 3, 4, 5, 8, 9, 13, 14, 15, 64};
    for (const char* name : names)
        for (int room : rooms)
            for (bool wantType : {true, false})
                EXPECT_TRUE(AskWith(direct, name, room, wantType) == AskWith(cached, name, room, wantType))
                    << name << " with room " << room;
    DWORD fromKey = 0, fromSnapshot = 0;
    ASSERT_EQ(ERROR_SUCCESS,
              RegQueryInfoKeyA(key, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, &fromKey, NULL, NULL));
    ASSERT_EQ(ERROR_SUCCESS, snapshot.LongestData(fromSnapshot));
    EXPECT_EQ(fromKey, fromSnapshot);
}

// Writes through the snapshot reach the key at once, and what was written or deleted is read back
// as the key now holds it, as are the key's sizes.
TEST_F(RegValueSnapshotTest, WrittenAndDeletedValuesAreReadFromTheKey)
{
    Put("Password", REG_SZ, "secret", 7);
    Put("Host", REG_SZ, "h", 2);
    RegValueSnapshot snapshot(key);
    ASSERT_TRUE(snapshot.Load());
    const std::string longText(300, 'x');
    EXPECT_EQ(ERROR_SUCCESS, snapshot.Set("EncPassword", REG_NONE, (const BYTE*)longText.c_str(), 301));
    EXPECT_EQ(ERROR_SUCCESS, snapshot.Delete("PASSWORD"));

    char text[400] = "";
    DWORD size = sizeof(text);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, snapshot.Query("Password", NULL, (BYTE*)text, &size));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key, "Password", NULL, NULL, (BYTE*)text, &size));
    size = sizeof(text);
    ASSERT_EQ(ERROR_SUCCESS, snapshot.Query("encpassword", NULL, (BYTE*)text, &size));
    EXPECT_EQ(301u, size);
    EXPECT_EQ(longText, text);
    DWORD longest = 0;
    ASSERT_EQ(ERROR_SUCCESS, snapshot.LongestData(longest));
    EXPECT_EQ(301u, longest);
    size = sizeof(text);
    EXPECT_EQ(ERROR_SUCCESS, snapshot.Query("Host", NULL, (BYTE*)text, &size));
    EXPECT_STREQ("h", text);
}

// A snapshot that was not loaded, or whose key is gone, asks the key each time.
TEST_F(RegValueSnapshotTest, WithoutALoadEveryAskGoesToTheKey)
{
    RegValueSnapshot direct(key);
    Put("Port", REG_DWORD, "\x50\x00\x00\x00", 4);
    DWORD port = 0, size = sizeof(port);
    EXPECT_EQ(ERROR_SUCCESS, direct.Query("Port", NULL, (BYTE*)&port, &size));
    EXPECT_EQ(80u, port);

    RegValueSnapshot none(NULL);
    EXPECT_FALSE(none.Load());
    EXPECT_FALSE(none.IsLoaded());
}

} // namespace
