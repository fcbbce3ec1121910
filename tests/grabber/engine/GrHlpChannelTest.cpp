// tests/grabber/engine/GrHlpChannelTest.cpp
// The helper channel's records byte for byte, and their readers on short and hostile records.
#include "grabber/engine/GrHlpChannel.h"
#include <gtest/gtest.h>

namespace {

std::vector<BYTE> Bytes(const std::string& text) { return std::vector<BYTE>(text.begin(), text.end()); }

std::string Le32(DWORD value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

std::string Le16(WORD value) {
    return std::string(1, static_cast<char>(value & 0xFF)) + static_cast<char>(value >> 8);
}

std::string Padded(const std::string& text, size_t size) {
    std::string field = text;
    field.resize(size, '\0');
    return field;
}

TEST(GrHlpChannelTest, NumbersOfTheChannel) {
    EXPECT_EQ(5185u, WM_GRHLP_HELLO);
    EXPECT_EQ(5184u, ID_GRHLP_PAGE_DONE);
    EXPECT_EQ(5183u, ID_GRHLP_LOGIN_RESULT);
    EXPECT_EQ(5186u, ID_GRHLP_QUIT);
    EXPECT_EQ(5100u, ID_GRHLP_RESTART);
    EXPECT_EQ(2000000000L, GRHLP_LOGIN_ID);
    EXPECT_EQ(1u, static_cast<ULONG_PTR>(kGrHlpFetchRequest));
    EXPECT_EQ(2u, static_cast<ULONG_PTR>(kGrHlpFetchAnswer));
    EXPECT_EQ(3u, static_cast<ULONG_PTR>(kGrHlpFoundLinks));
    EXPECT_EQ(4u, static_cast<ULONG_PTR>(kGrHlpFileReady));
    EXPECT_STREQ("Orx GrabberHlp class2", kGrHlpEngineClass);
    EXPECT_STREQ("OrxGrabberHlp class3", kGrHlpHelperClass);
    EXPECT_STREQ("Orx Grabber Hidden Window", kGrHlpHelperTitle);
}

TEST(GrHlpChannelTest, FetchRequestByteForByte) {
    GrHlpFetchRequest request;
    request.async = true;
    request.protocolHandle = 0x11223344;
    request.sinkHandle = 0xA0B0C0D0;
    request.requestId = 7;
    request.requestIndex = -2;
    request.url = "http://h/a";  // 10
    request.contentType = "application/x-www-form-urlencoded";  // 33
    request.postData = std::string("a=1\0b", 5);
    std::vector<BYTE> record;
    ASSERT_TRUE(GrHlpBuildFetchRequest(request, record));
    const std::string expected = Le32(1) + Le32(0x11223344) + Le32(0xA0B0C0D0) + Le32(7) + Le32(0xFFFFFFFE) +
                                 Le16(5) + Le16(28 + 11 + 34) + Le16(28) + Le16(28 + 11) + "http://h/a" +
                                 std::string(1, '\0') + "application/x-www-form-urlencoded" + std::string(1, '\0') +
                                 std::string("a=1\0b", 5);
    EXPECT_EQ(Bytes(expected), record);
    EXPECT_EQ(28u + 10 + 1 + 33 + 1 + 5, record.size());

    GrHlpFetchRequest read;
    ASSERT_TRUE(GrHlpReadFetchRequest(record.data(), record.size(), read));
    EXPECT_TRUE(read.async);
    EXPECT_EQ(0x11223344u, read.protocolHandle);
    EXPECT_EQ(0xA0B0C0D0u, read.sinkHandle);
    EXPECT_EQ(7, read.requestId);
    EXPECT_EQ(-2, read.requestIndex);
    EXPECT_EQ(request.url, read.url);
    EXPECT_EQ(request.contentType, read.contentType);
    EXPECT_EQ(request.postData, read.postData);
}

TEST(GrHlpChannelTest, FetchRequestWithoutBodyOrType) {
    GrHlpFetchRequest request;
    request.requestId = 3;
    request.url = "http://h/";
    std::vector<BYTE> record;
    ASSERT_TRUE(GrHlpBuildFetchRequest(request, record));
    const std::string expected = Le32(0) + Le32(0) + Le32(0) + Le32(3) + Le32(0) + Le16(0) + Le16(28 + 10 + 1) +
                                 Le16(28) + Le16(28 + 10) + "http://h/" + std::string(2, '\0');
    EXPECT_EQ(Bytes(expected), record);
}

// What the 16-bit lengths and offsets cannot carry is refused, not wrapped.
TEST(GrHlpChannelTest, FetchRequestThatDoesNotFit) {
    struct Case {
        size_t urlLength, typeLength, postLength;
        bool fits;
    } cases[] = {
        {100, 10, 0xFFFF, true},
        {100, 10, 0x10000, false},
        {0xFFFF - 30 - 5, 5, 0, true},  // post data start at 0xFFFF
        {0xFFFF - 30 - 5, 6, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.urlLength << " " << c.typeLength << " " << c.postLength);
        GrHlpFetchRequest request;
        request.url = std::string(c.urlLength, 'u');
        request.contentType = std::string(c.typeLength, 't');
        request.postData = std::string(c.postLength, 'p');
        std::vector<BYTE> record;
        EXPECT_EQ(c.fits, GrHlpBuildFetchRequest(request, record));
        if (c.fits) {
            GrHlpFetchRequest read;
            ASSERT_TRUE(GrHlpReadFetchRequest(record.data(), record.size(), read));
            EXPECT_EQ(request.postData, read.postData);
        }
    }
    GrHlpFetchRequest withNul;
    withNul.url = std::string("http://h/\0x", 11);
    std::vector<BYTE> record;
    EXPECT_FALSE(GrHlpBuildFetchRequest(withNul, record));
}

TEST(GrHlpChannelTest, HostileFetchRequestsAreIgnored) {
    GrHlpFetchRequest request;
    request.url = "http://h/x";
    request.contentType = "t";
    request.postData = "body";
    std::vector<BYTE> good;
    ASSERT_TRUE(GrHlpBuildFetchRequest(request, good));
    struct Case {
        const char* name;
        size_t offset;  // of a 16-bit field to overwrite, or 0 to cut the record
        WORD value;
        size_t size;
    } cases[] = {
        {"shorter than the header", 0, 0, 27},
        {"post data beyond the end", 0, 0, good.size() - 1},
        {"URL before the texts", 24, 10, good.size()},
        {"URL offset beyond the end", 24, 0xFFF0, good.size()},
        {"type offset beyond the end", 26, static_cast<WORD>(good.size()), good.size()},
        {"post offset in the header", 22, 4, good.size()},
        {"post length beyond the end", 20, 0x8000, good.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> record = good;
        if (c.offset) memcpy(&record[c.offset], &c.value, 2);
        GrHlpFetchRequest read;
        EXPECT_FALSE(GrHlpReadFetchRequest(record.data(), c.size, read));
    }
    // The type's NUL cut off: the text would run past the record.
    std::vector<BYTE> unterminated(good.begin(), good.begin() + 28 + 11 + 1);
    unterminated[20] = unterminated[21] = 0;  // no post data
    unterminated[22] = static_cast<BYTE>(28 + 11 + 1);
    GrHlpFetchRequest read;
    EXPECT_FALSE(GrHlpReadFetchRequest(unterminated.data(), unterminated.size(), read));
    EXPECT_FALSE(GrHlpReadFetchRequest(nullptr, 100, read));
}

TEST(GrHlpChannelTest, FetchAnswerByteForByte) {
    struct Case {
        std::string type, sent;
    } cases[] = {
        {"text/html", "text/html"},
        {std::string(63, 'a'), std::string(63, 'a')},
        {std::string(64, 'b'), std::string(63, 'b')},
        {std::string(200, 'c'), std::string(63, 'c')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.size());
        GrHlpFetchAnswer answer;
        ASSERT_TRUE(GrHlpBuildFetchAnswer(-5, "C:\\t\\a.html", c.type, answer));
        const std::string expected = Le32(0xFFFFFFFB) + Padded("C:\\t\\a.html", 260) + Padded(c.sent, 64);
        EXPECT_EQ(expected, std::string(reinterpret_cast<const char*>(&answer), sizeof answer));
        long index = 0;
        GrHlpFileRecord read;
        ASSERT_TRUE(GrHlpReadFetchAnswer(&answer, sizeof answer, index, read));
        EXPECT_EQ(-5, index);
        EXPECT_EQ("C:\\t\\a.html", read.file);
        EXPECT_EQ(c.sent, read.contentType);
    }
}

TEST(GrHlpChannelTest, FileReadyByteForByte) {
    GrHlpFileReady ready;
    ASSERT_TRUE(GrHlpBuildFileReady(0x01020304, 0xFFEEDDCC, std::string(259, 'f'), std::string(70, 't'), ready));
    const std::string expected = Le32(0x01020304) + Le32(0xFFEEDDCC) + Padded(std::string(259, 'f'), 260) +
                                 Padded(std::string(63, 't'), 64);
    EXPECT_EQ(expected, std::string(reinterpret_cast<const char*>(&ready), sizeof ready));
    DWORD protocol = 0, sink = 0;
    GrHlpFileRecord read;
    ASSERT_TRUE(GrHlpReadFileReady(&ready, sizeof ready, protocol, sink, read));
    EXPECT_EQ(0x01020304u, protocol);
    EXPECT_EQ(0xFFEEDDCCu, sink);
    EXPECT_EQ(std::string(259, 'f'), read.file);
    EXPECT_EQ(std::string(63, 't'), read.contentType);
    // A path that does not fit is refused whole rather than cut to another file's name.
    EXPECT_FALSE(GrHlpBuildFileReady(1, 2, std::string(260, 'f'), "t", ready));
    GrHlpFetchAnswer answer;
    EXPECT_FALSE(GrHlpBuildFetchAnswer(1, std::string(260, 'f'), "t", answer));
}

TEST(GrHlpChannelTest, HostileFileRecordsAreIgnored) {
    GrHlpFileReady ready;
    ASSERT_TRUE(GrHlpBuildFileReady(1, 2, "f", "t", ready));
    DWORD protocol = 0, sink = 0;
    GrHlpFileRecord read;
    EXPECT_FALSE(GrHlpReadFileReady(&ready, sizeof ready - 1, protocol, sink, read));
    GrHlpFileReady noFileNul = ready;
    memset(noFileNul.file, 'x', sizeof noFileNul.file);
    EXPECT_FALSE(GrHlpReadFileReady(&noFileNul, sizeof noFileNul, protocol, sink, read));
    GrHlpFileReady noTypeNul = ready;
    memset(noTypeNul.contentType, 'x', sizeof noTypeNul.contentType);
    EXPECT_FALSE(GrHlpReadFileReady(&noTypeNul, sizeof noTypeNul, protocol, sink, read));

    GrHlpFetchAnswer answer;
    ASSERT_TRUE(GrHlpBuildFetchAnswer(1, "f", "t", answer));
    long index = 0;
    EXPECT_FALSE(GrHlpReadFetchAnswer(&answer, sizeof answer - 1, index, read));
    memset(answer.contentType, 'x', sizeof answer.contentType);
    EXPECT_FALSE(GrHlpReadFetchAnswer(&answer, sizeof answer, index, read));
}

TEST(GrHlpChannelTest, FoundLinksByteForByte) {
    const std::vector<GrHlpFoundLink> links = {{"http://h/a", "A"}, {"http://h/b", ""}};
    const std::vector<BYTE> record = GrHlpBuildFoundLinks(12, links);
    const std::string expected = Le32(12) + Le32(2) + "http://h/a" + std::string(1, '\0') + "A" +
                                 std::string(1, '\0') + "http://h/b" + std::string(2, '\0');
    EXPECT_EQ(Bytes(expected), record);
    EXPECT_EQ(8u + (10 + 1 + 2) + (10 + 0 + 2), record.size());
    GrHlpFoundLinksRecord read;
    ASSERT_TRUE(GrHlpReadFoundLinks(record.data(), record.size(), read));
    EXPECT_EQ(12, read.requestId);
    ASSERT_EQ(2u, read.links.size());
    EXPECT_EQ("http://h/a", read.links[0].url);
    EXPECT_EQ("A", read.links[0].text);
    EXPECT_EQ("http://h/b", read.links[1].url);
    EXPECT_EQ("", read.links[1].text);
    EXPECT_EQ(Bytes(Le32(5) + Le32(0)), GrHlpBuildFoundLinks(5, {}));
}

// The reader stops at cbData and at the count, whatever the count says.
TEST(GrHlpChannelTest, HostileFoundLinksReadNoFurther) {
    const std::string pairs = std::string("u1\0t1\0u2\0t2\0", 12);
    struct Case {
        DWORD count;
        size_t size;  // bytes of the pairs given
        size_t links;
    } cases[] = {
        {2, 12, 2}, {1, 12, 1}, {0xFFFFFFFF, 12, 2}, {2, 11, 1}, {2, 8, 1}, {2, 5, 0}, {2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " " << c.size);
        const std::string record = Le32(9) + Le32(c.count) + pairs.substr(0, c.size);
        GrHlpFoundLinksRecord read;
        ASSERT_TRUE(GrHlpReadFoundLinks(record.data(), record.size(), read));
        EXPECT_EQ(9, read.requestId);
        EXPECT_EQ(c.links, read.links.size());
    }
    GrHlpFoundLinksRecord read;
    EXPECT_FALSE(GrHlpReadFoundLinks(Le32(9).data(), 7, read));
}

}  // namespace
