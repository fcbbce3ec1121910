// tests/foundation/RegTreeDumpTest.cpp
#include "foundation/RegTreeDump.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kRoot[] = "Software\\OrvexData";

struct Put {
    const wchar_t* name;
    DWORD type;
    std::vector<BYTE> data;
};

std::vector<BYTE> Text(const std::wstring& text, bool terminated = true)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(text.c_str());
    return std::vector<BYTE>(p, p + (text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t));
}

std::vector<BYTE> Bytes(size_t count, BYTE first)
{
    std::vector<BYTE> data(count);
    for (size_t i = 0; i < count; ++i)
        data[i] = (BYTE)(first + i * 37);
    return data;
}

// Every value of the key as the registry enumerates it.
std::vector<RegValueData> Enumerate(HKEY key)
{
    std::vector<RegValueData> values;
    for (DWORD i = 0;; ++i) {
        wchar_t name[16384];
        DWORD nameSize = 16384, type = 0, size = 1 << 16;
        std::vector<BYTE> data(size);
        if (RegEnumValueW(key, i, name, &nameSize, NULL, &type, data.data(), &size) != ERROR_SUCCESS)
            break;
        data.resize(size);
        values.push_back({std::wstring(name, nameSize), type, data});
    }
    return values;
}

class RegTreeDumpTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.IsActive());
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExA(HKEY_CURRENT_USER, kRoot, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &root, NULL));
    }
    void TearDown() override
    {
        if (root)
            RegCloseKey(root);
    }
    HKEY Subkey(const wchar_t* name)
    {
        HKEY key = NULL;
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, name, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
        return key;
    }

    orxtest::ScratchRegistry scratch;
    HKEY root = NULL;
};

// Whatever a record may hold comes back as the registry holds it: texts with any character,
// terminated or not, numbers, long binary values (the server wraps their lines), the default value,
// names with the characters its text form escapes.
TEST_F(RegTreeDumpTest, EveryValueReadsAsTheRegistryHoldsIt)
{
    const std::wstring mixed = L"caf\x00e9 \x4e2d\x6587 \xd83d\xde00 C:\\dir\\\"q\" [b] a=b\t\n\r\a\x1b\x01 7";
    const std::vector<Put> puts = {
        {L"Host", REG_SZ, Text(L"files.example")},
        {L"Mixed", REG_SZ, Text(mixed)},
        {L"Digits after", REG_SZ, Text(L"\x00e9" L"12\x01" L"3")},
        {L"Empty", REG_SZ, Text(L"")},
        {L"Inner zero", REG_SZ, Text(std::wstring(L"a\0b", 3))},
        {L"Two zeros", REG_SZ, Text(std::wstring(L"ab\0", 3))},
        {L"Unterminated", REG_SZ, Text(L"abc", false)},
        {L"Odd", REG_SZ, {0x41, 0x00, 0x42}},
        {L"Expand", REG_EXPAND_SZ, Text(L"%TEMP%\\x")},
        {L"Multi", REG_MULTI_SZ, Text(std::wstring(L"one\0two\0", 8))},
        {L"Status", REG_DWORD, {3, 0, 0, 0}},
        {L"Short dword", REG_DWORD, {1, 2}},
        {L"Size", REG_QWORD, {0, 0, 0, 0, 1, 0, 0, 0}},
        {L"Downloaded", REG_NONE, {1, 2, 3, 4, 5, 6, 7, 8}},
        {L"Long", REG_BINARY, Bytes(700, 3)},
        {L"Nothing", REG_BINARY, {}},
        {L"", REG_SZ, Text(L"default")},
        {L"q\"uote\\ [x] =y \x00fc", REG_DWORD, {9, 0, 0, 0}},
        {L"type 0x1234", 0x1234, {7}},
    };
    HKEY record = Subkey(L"12");
    for (const Put& put : puts)
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(record, put.name, 0, put.type, put.data.data(), (DWORD)put.data.size()))
            << std::string(put.name, put.name + wcslen(put.name));
    HKEY nested = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(record, L"ChList", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &nested, NULL));
    RegSetValueExW(nested, L"0", 0, REG_NONE, Bytes(16, 1).data(), 16);
    RegCloseKey(nested);
    HKEY other = Subkey(L"\x00e9t\x00e9 [1]");
    RegSetValueExW(other, L"Host", 0, REG_SZ, Text(L"h").data(), 4);
    RegCloseKey(other);
    HKEY empty = Subkey(L"3");
    RegCloseKey(empty);

    RegTreeDump dump;
    ASSERT_TRUE(dump.Read(root));
    // The keys below the root, in the registry's order; a key's own subkeys are not among them.
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD length = sizeof(name);
        if (RegEnumKeyExA(root, i, name, &length, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        names.push_back(name);
    }
    EXPECT_EQ(names, dump.Names());
    ASSERT_NE(nullptr, dump.Values("12"));
    const std::vector<RegValueData> expected = Enumerate(record);
    const std::vector<RegValueData>& got = *dump.Values("12");
    ASSERT_EQ(expected.size(), got.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(expected[i].name == got[i].name);
        EXPECT_EQ(expected[i].type, got[i].type);
        EXPECT_EQ(expected[i].data, got[i].data);
    }
    ASSERT_NE(nullptr, dump.Values("3"));
    EXPECT_TRUE(dump.Values("3")->empty());
    EXPECT_EQ(nullptr, dump.Values("12\\ChList"));
    EXPECT_EQ(nullptr, dump.Values("missing"));
    EXPECT_EQ(expected.size(), dump.Take("12").size());
    EXPECT_TRUE(dump.Values("12")->empty());
    RegCloseKey(record);
}

// A text the server would not write is no dump: nothing of it is kept.
TEST_F(RegTreeDumpTest, AnythingButTheServersTextIsNoDump)
{
    const char* const good = "WINE REGISTRY Version 2\n;; c\n\n#arch=win32\n\n[] 1\n\"a\"=\"b\"\n\n[5] 2\n#time=1\n"
                             "\"Host\"=\"h\"\n\"n\"=dword:00000003\n\"b\"=hex:01,02,\\\n  03\n@=str(2):\"x\"\n";
    const struct {
        const char* what;
        std::string text;
        bool read;
    } cases[] = {
        {"the server's text", good, true},
        {"no header", std::string(good).substr(24), false},
        {"a binary hive", std::string("regf\0\0\0\0", 8), false},
        {"a text without its end", "WINE REGISTRY Version 2\n[5] 1\n\"Host\"=\"h\n", false},
        {"an escape at the end", "WINE REGISTRY Version 2\n[5] 1\n\"Host\"=\"h\\", false},
        {"an empty hex escape", "WINE REGISTRY Version 2\n[5] 1\n\"Host\"=\"\\xz\"\n", false},
        {"a byte above 127", "WINE REGISTRY Version 2\n[5] 1\n\"Host\"=\"\xc3\xa9\"\n", false},
        {"half a hex byte", "WINE REGISTRY Version 2\n[5] 1\n\"b\"=hex:0\n", false},
        {"a short dword", "WINE REGISTRY Version 2\n[5] 1\n\"n\"=dword:0003\n", false},
        {"an unknown form", "WINE REGISTRY Version 2\n[5] 1\n\"n\"=qword:3\n", false},
        {"text after a value", "WINE REGISTRY Version 2\n[5] 1\n\"n\"=\"a\" x\n", false},
        {"a key twice", "WINE REGISTRY Version 2\n[5] 1\n[5] 2\n", false},
        {"a key without its end", "WINE REGISTRY Version 2\n[5 1\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RegTreeDump dump;
        EXPECT_EQ(c.read, dump.Parse(c.text.data(), c.text.size()));
        EXPECT_EQ(c.read ? 1u : 0u, dump.Names().size());
        if (!c.read)
            continue;
        const std::vector<RegValueData>& values = *dump.Values("5");
        ASSERT_EQ(4u, values.size());
        EXPECT_EQ(REG_DWORD, values[1].type);
        EXPECT_EQ((std::vector<BYTE>{3, 0, 0, 0}), values[1].data);
        EXPECT_EQ((std::vector<BYTE>{1, 2, 3}), values[2].data);
        EXPECT_TRUE(values[3].name.empty());
        EXPECT_EQ((DWORD)REG_EXPAND_SZ, values[3].type);
        EXPECT_EQ(Text(L"x"), values[3].data);
    }
}

} // namespace
