// tests/grabber/engine/GrPrDBTest.cpp
// The project database: records byte for byte in both forms, the compact form's bounds, rewrites in
// place and by moving, the indexes' orders and searches, secrets kept protected, and items too large
// for a slot.
#include "tests/grabber/engine/GrPrDBTestSupport.h"
#include <cstring>

using namespace grtest;

namespace {

GrItem FullItem()
{
    GrItem item;
    item.size = 0x123456789LL;
    item.doneBytes = 1000;
    item.downloadId = 7;
    item.parentIndex = 2;
    item.categoryId = 3;
    item.lastResult = 30053;
    item.level = 1;
    item.levelOutside = -1;
    item.fileTypeId = 4;
    item.folderIndex = 5;
    item.dlStatus = 3;
    item.exploreState = 1;
    item.downloadState = 4;
    item.status = 1;
    item.inScope = 1;
    item.checked = 1;
    item.otherSite = 1;
    item.otherHost = 1;
    item.fetchStarted = 1;
    item.countsAsDownload = 1;
    item.isHtml = 1;
    item.linksTaken = 1;
    item.savePathFixed = 1;
    item.url = "http://h/a.html";
    item.fileNamePos = 9;
    item.contentType = "text/html";
    item.fileName = "a.html";
    item.tempFile = "t";
    item.savePath = WideString(L"C:\\a");
    item.description = "d";
    item.userName = "u";
    item.originalName = WideString(L"a");
    item.children = {10, 11};
    item.convertedLinks = {1, 3};
    return item;
}

// The record of FullItem written out by hand from the format: header, strings, arrays, spare room.
std::string FullItemRecord()
{
    std::string r(191 + GrPrDB::kSpare, '\0');
    PutLe(r, 0, 0x123456789ULL, 8);
    PutLe(r, 8, 1000, 8);
    const long numbers[] = {7, 2, 0, 3, 30053, 1, -1, 4, 5};
    for (int i = 0; i < 9; ++i)
        PutLe(r, 16 + 4 * i, static_cast<unsigned long>(numbers[i]), 4);
    const char flags[20] = {3, 1, 4, 1, 1, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 0};
    std::memcpy(&r[52], flags, 20);
    // Offsets: url, contentType, cachedCopy, fileName, (fileNamePos), tempFile, savePath, cookie,
    // description, userName, password, typeName, finalUrl, lastModified, originalName.
    const struct {
        size_t header;
        unsigned value;
    } offsets[] = {{72, 120}, {74, 136}, {76, 172}, {78, 146}, {84, 153}, {86, 155}, {88, 165}, {90, 166},
                   {92, 168}, {94, 170}, {96, 171}, {98, 173}, {100, 174}, {102, 175}};
    for (const auto& o : offsets)
        PutLe(r, o.header, o.value, 2);
    PutLe(r, 80, 9, 4);
    const unsigned compact[] = {179, 0, 179, 2, 2, 187, 2, 2};  // post, children, converted, flags
    for (int i = 0; i < 8; ++i)
        PutLe(r, 104 + 2 * i, compact[i], 2);
    std::memcpy(&r[120], "http://h/a.html\0text/html\0a.html\0t", 35);
    std::memcpy(&r[155], "C\0:\0\\\0a\0\0\0", 10);
    std::memcpy(&r[166], "d\0u\0", 4);
    std::memcpy(&r[175], "a\0\0\0", 4);
    PutLe(r, 179, 10, 4);
    PutLe(r, 183, 11, 4);
    PutLe(r, 187, 1, 2);
    PutLe(r, 189, 3, 2);
    return r;
}

void ExpectSameItem(const GrItem& a, const GrItem& b)
{
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.doneBytes, b.doneBytes);
    EXPECT_EQ(a.lastResult, b.lastResult);
    EXPECT_EQ(a.levelOutside, b.levelOutside);
    EXPECT_EQ(a.folderIndex, b.folderIndex);
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.savePathFixed, b.savePathFixed);
    EXPECT_STREQ(a.url, b.url);
    EXPECT_EQ(a.fileNamePos, b.fileNamePos);
    EXPECT_STREQ(a.contentType, b.contentType);
    EXPECT_STREQ(a.fileName, b.fileName);
    EXPECT_STREQ(a.tempFile, b.tempFile);
    EXPECT_STREQ(a.cookie, b.cookie);
    EXPECT_STREQ(a.description, b.description);
    EXPECT_STREQ(a.userName, b.userName);
    EXPECT_STREQ(a.password, b.password);
    EXPECT_STREQ(a.lastModified, b.lastModified);
    EXPECT_STREQ(a.savePath.GetText(), b.savePath.GetText());
    EXPECT_STREQ(a.originalName.GetText(), b.originalName.GetText());
    EXPECT_EQ(a.postData, b.postData);
    EXPECT_EQ(a.children, b.children);
    EXPECT_EQ(a.convertedLinks, b.convertedLinks);
}

TEST(GrPrDBTest, ACompactRecordByteForByte)
{
    ScratchDb s;
    const GrItem item = FullItem();
    ASSERT_EQ(0, s.db.AddItem(0, 0, item));
    EXPECT_EQ(FullItemRecord(), s.Bytes(".pdb"));
    long long offset = -1;
    unsigned slot = 0;
    s.Entry(0, offset, slot);
    EXPECT_EQ(0, offset);
    EXPECT_EQ(191u + 256u, slot);
    EXPECT_EQ(std::string(16 - 12, '\0'), s.Bytes("_mi.pdb").substr(12));  // the unused words are zero
    GrItem read;
    read.children = {99};  // what a read replaces
    ASSERT_TRUE(s.db.ReadItem(0, read, false));
    ExpectSameItem(item, read);
    EXPECT_EQ(2, read.childrenCapacity);
    GrItem shared;
    ASSERT_TRUE(s.db.ReadItem(0, shared, true));
    ExpectSameItem(item, shared);
}

TEST(GrPrDBTest, AnExtendedRecordKeepsItsArraysAfterTheSlot)
{
    ScratchDb s;
    GrItem item = FullItem();
    item.children.assign(5000, 0);
    for (DWORD i = 0; i < 5000; ++i)
        item.children[i] = i * 3;
    item.childrenCapacity = 6000;
    item.convertedLinks = {70000, 2};
    ASSERT_EQ(0, s.db.AddItem(0, 0, item));
    const std::string file = s.Bytes(".pdb");
    // The slot: header and strings as in the compact form, then the trailer in its last 36 bytes.
    const size_t slot = 179 + 36 + 256, extension = 4 * 5000 + 4 * 2;
    ASSERT_EQ(slot + extension, file.size());
    for (size_t header : {104, 108, 114})
        EXPECT_EQ(179u, GetLe(file, header, 2)) << header;
    for (size_t header : {106, 110, 112, 116})
        EXPECT_EQ(0u, GetLe(file, header, 2)) << header;
    EXPECT_EQ(3u, GetLe(file, 118, 2));
    const unsigned long long trailer[9] = {extension, 0, 0, 0, 5000, 6000, 20000, 2, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(trailer[i], GetLe(file, slot - 36 + 4 * i, 4)) << i;
    EXPECT_EQ(std::string(slot - 36 - 179, '\0'), file.substr(179, slot - 36 - 179));
    EXPECT_EQ(3u * 4999, GetLe(file, slot + 4 * 4999, 4));
    EXPECT_EQ(70000u, GetLe(file, slot + 20000, 4));
    GrItem read;
    ASSERT_TRUE(s.db.ReadItem(0, read, false));
    ExpectSameItem(item, read);
    EXPECT_EQ(6000, read.childrenCapacity);
}

TEST(GrPrDBTest, TheCompactFormEndsAt5000)
{
    const struct {
        const char* name;
        size_t n;
        unsigned flags;
    } cases[] = {
        {"children", 4999, 2}, {"children", 5000, 3}, {"converted", 4999, 2},
        {"converted", 5000, 3}, {"post", 4999, 2},    {"post", 5000, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.n));
        ScratchDb s;
        GrItem item = MakeItem("http://h/x");
        if (!std::strcmp(c.name, "children"))
            item.children.assign(c.n, 7);
        else if (!std::strcmp(c.name, "converted"))
            item.convertedLinks.assign(c.n, 9);
        else
            item.postData.assign(c.n, 'p');
        ASSERT_EQ(0, s.db.AddItem(0, 0, item));
        EXPECT_EQ(c.flags, GetLe(s.Bytes(".pdb"), 118, 2));
        GrItem read;
        ASSERT_TRUE(s.db.ReadItem(0, read, false));
        EXPECT_EQ(item.children, read.children);
        EXPECT_EQ(item.convertedLinks, read.convertedLinks);
        EXPECT_EQ(item.postData, read.postData);
    }
    // A converted ordinal over 16 bits cannot stand in the compact form.
    ScratchDb s;
    GrItem item = MakeItem("http://h/x");
    item.convertedLinks = {65536};
    ASSERT_EQ(0, s.db.AddItem(0, 0, item));
    EXPECT_EQ(3u, GetLe(s.Bytes(".pdb"), 118, 2));
    GrItem read;
    ASSERT_TRUE(s.db.ReadItem(0, read, false));
    EXPECT_EQ(std::vector<DWORD>{65536}, read.convertedLinks);
}

// A compact record made by hand: the fourteen strings in record order (each with its own zero
// bytes) and the flags word.
std::string CraftedRecord(const std::vector<std::string>& strings, unsigned flags)
{
    const size_t headers[14] = {72, 74, 78, 84, 86, 88, 90, 92, 94, 96, 76, 98, 100, 102};
    std::string r(120, '\0');
    for (size_t i = 0; i < strings.size(); ++i) {
        PutLe(r, headers[i], r.size(), 2);
        r += strings[i];
    }
    PutLe(r, 80, 0xFFFFFFFFu, 4);
    for (size_t header : {104, 108, 114})
        PutLe(r, header, r.size(), 2);
    PutLe(r, 118, flags, 2);
    return r;
}

std::vector<std::string> NarrowStrings(const char* url, const std::string& savePath, const std::string& original)
{
    std::vector<std::string> s(14, std::string(1, '\0'));
    s[0] = std::string(url) + '\0';
    s[4] = savePath;
    s[13] = original;
    return s;
}

TEST(GrPrDBTest, ARecordWithoutTheWideFlagReadsItsPathsInTheCodePage)
{
    GrItem read;
    ASSERT_TRUE(GrPrDB::ParseRecord(
        CraftedRecord(NarrowStrings("http://h/x", std::string("C:\\caf\xe9\0", 8), std::string("n\xe9\0", 3)), 0),
        std::string(), read));
    EXPECT_STREQ("http://h/x", read.url);
    EXPECT_EQ(-1, read.fileNamePos);
    if (GetACP() == 1252) {
        EXPECT_STREQ(L"C:\\caf\u00e9", read.savePath.GetText());
        EXPECT_STREQ(L"n\u00e9", read.originalName.GetText());
    }
    // The same texts in UTF-16 with the flag.
    ASSERT_TRUE(GrPrDB::ParseRecord(
        CraftedRecord(NarrowStrings("http://h/x", std::string("C\0:\0\xe9\0\0\0", 8), std::string("n\0\0\0", 4)), 2),
        std::string(), read));
    EXPECT_STREQ(L"C:\u00e9", read.savePath.GetText());
    EXPECT_STREQ(L"n", read.originalName.GetText());
}

TEST(GrPrDBTest, RewritesStayInTheirSlotUntilTheyOutgrowIt)
{
    ScratchDb s;
    GrItem item = MakeItem("http://h/grow");
    ASSERT_EQ(0, s.db.AddItem(0, 0, item));
    ASSERT_EQ(1, s.db.AddItem(1, 1, MakeItem("http://h/next")));
    long long offset = 0, first = 0;
    unsigned slot = 0, firstSlot = 0;
    s.Entry(0, first, firstSlot);
    const struct {
        const char* name;
        size_t contentTypeLength;
        bool moves;
    } cases[] = {
        {"a longer text within the spare room", 200, false},
        {"a shorter one", 10, false},
        {"past the slot: appended at the end", 400, true},
        {"shorter again: in its new place", 5, false},
    };
    long long expected = first;
    unsigned expectedSlot = firstSlot;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const long long end = static_cast<long long>(s.Bytes(".pdb").size());
        item.contentType = CString('c', static_cast<int>(c.contentTypeLength));
        ASSERT_TRUE(s.db.WriteItem(0, item));
        s.Entry(0, offset, slot);
        if (c.moves) {
            expected = end;
            expectedSlot = static_cast<unsigned>(136 + 13 + c.contentTypeLength + 256);
        }
        EXPECT_EQ(expected, offset);
        EXPECT_EQ(expectedSlot, slot);
        GrItem read;
        ASSERT_TRUE(s.db.ReadItem(0, read, false));
        EXPECT_EQ(c.contentTypeLength, static_cast<size_t>(read.contentType.GetLength()));
        GrItem next;
        ASSERT_TRUE(s.db.ReadItem(1, next, false));
        EXPECT_STREQ("http://h/next", next.url);
    }
}

TEST(GrPrDBTest, AnExtendedRecordIsRewrittenOverItsOwnArea)
{
    ScratchDb s;
    GrItem item = MakeItem("http://h/many");
    item.children.assign(6000, 1);
    ASSERT_EQ(0, s.db.AddItem(0, 0, item));
    ASSERT_EQ(1, s.db.AddItem(1, 1, MakeItem("http://h/after")));
    const size_t size = s.Bytes(".pdb").size();
    item.children.assign(5500, 2);
    item.contentType = CString('c', 300);  // a larger slot, still inside the old slot and area
    ASSERT_TRUE(s.db.WriteItem(0, item));
    long long offset = -1;
    unsigned slot = 0;
    s.Entry(0, offset, slot);
    EXPECT_EQ(0, offset);
    EXPECT_EQ(size, s.Bytes(".pdb").size());
    GrItem read, after;
    ASSERT_TRUE(s.db.ReadItem(0, read, false));
    EXPECT_EQ(item.children, read.children);
    ASSERT_TRUE(s.db.ReadItem(1, after, false));
    EXPECT_STREQ("http://h/after", after.url);
}

TEST(GrPrDBTest, AnItemTooLargeForASlotIsRefusedAndTheOldRecordKept)
{
    ScratchDb s;
    // 136 bytes of header and empty strings, the description makes the rest.
    GrItem largest = MakeItem("", "", L"", "");
    largest.description = CString('d', 65279 - 136 - 0);
    EXPECT_EQ(0, s.db.AddItem(0, 0, largest));
    long long offset = 0;
    unsigned slot = 0;
    s.Entry(0, offset, slot);
    EXPECT_EQ(65535u, slot);
    GrItem tooLarge = largest;
    tooLarge.description += "d";
    EXPECT_EQ(GrPrDB::kNoMemory, s.db.AddItem(1, 0, tooLarge));
    EXPECT_EQ(1, s.db.GetItemCount());
    const size_t size = s.Bytes(".pdb").size();
    EXPECT_FALSE(s.db.WriteItem(0, tooLarge));
    GrItem cookie = MakeItem("http://h/c");
    cookie.cookie = CString('k', 70000);
    EXPECT_EQ(GrPrDB::kNoMemory, s.db.AddItem(1, 0, cookie));
    EXPECT_EQ(size, s.Bytes(".pdb").size());
    GrItem read;
    ASSERT_TRUE(s.db.ReadItem(0, read, false));
    EXPECT_EQ(65279 - 136, read.description.GetLength());
}

TEST(GrPrDBTest, AFailedRewriteKeepsTheOldRecord)
{
    ScratchDb s;
    GrItem item = MakeItem("http://h/kept");
    ASSERT_EQ(0, s.db.AddItem(0, 0, item));
    s.db.Close();  // every write fails now
    item.contentType = CString('c', 1000);
    EXPECT_FALSE(s.db.WriteItem(0, item));
    ASSERT_TRUE(s.db.SaveIndexes());
    for (const char* suffix : {"_fda.pdb", "_tvlda.pdb", "_sit.pdb"})
        ASSERT_TRUE(orxtest::WriteWholeFile(s.File(suffix), ""));
    GrPrDB again;
    ASSERT_EQ(0u, again.Open(s.base.c_str(), true));
    ASSERT_EQ(1, again.LoadIndexes());
    GrItem read;
    ASSERT_TRUE(again.ReadItem(0, read, false));
    EXPECT_STREQ("http://h/kept", read.url);
    EXPECT_TRUE(read.contentType.IsEmpty());
}

TEST(GrPrDBTest, SecretsAreStoredProtectedAndPlainOnesStillRead)
{
    ScratchDb s;
    GrItem item = MakeItem("http://h/login");
    item.cookie = "sid=cookie-secret";
    item.password = "password-secret";
    item.postData = std::string("user=me&pass=body-secret\0tail", 29);
    ASSERT_EQ(0, s.db.AddItem(0, 0, item));
    const std::string file = s.Bytes(".pdb");
    for (const char* secret : {"cookie-secret", "password-secret", "body-secret"})
        EXPECT_EQ(std::string::npos, file.find(secret)) << secret;
    GrItem read;
    ASSERT_TRUE(s.db.ReadItem(0, read, false));
    EXPECT_STREQ("sid=cookie-secret", read.cookie);
    EXPECT_STREQ("password-secret", read.password);
    EXPECT_EQ(item.postData, read.postData);

    // A record of an older database: the three kept in plain form.
    GrStoredSecrets plain;
    plain.cookie = "sid=old";
    plain.password = "oldpw";
    plain.postData = "a=1";
    DWORD extension = 0;
    GrItem old = MakeItem("http://h/old");
    old.postData = "a=1";
    const DWORD length = GrPrDB::RecordLength(old, plain, &extension);
    GrItem fromOld;
    ASSERT_TRUE(GrPrDB::ParseRecord(GrPrDB::BuildRecord(old, plain, length, 0), std::string(), fromOld));
    EXPECT_STREQ("sid=old", fromOld.cookie);
    EXPECT_STREQ("oldpw", fromOld.password);
    EXPECT_EQ("a=1", fromOld.postData);
}

} // namespace
