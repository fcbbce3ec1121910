// tests/engine/HeaderProbeTest.cpp
// The early second connection's reading of its reply headers, and when that reply agrees with
// connection 0's closely enough to give the download its size.
#include "engine/HeaderProbe.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

HeaderProbeReply Reply(int status, const std::vector<const char*>& lines)
{
    HeaderProbeReply reply;
    reply.status = status;
    for (const char* line : lines)
        TakeHeaderProbeLine(reply, line);
    return reply;
}

TEST(HeaderProbeTest, HeaderLinesFillTheProbesOwnFields)
{
    HeaderProbeReply r = Reply(206, {"Content-Length: 6000000000\r\n", "content-range:  bytes 0-5999999999/6000000000\r\n",
                                     "Content-Type: application/zip; name=\"a.zip\"\r\n", "Content-Encoding: gzip \r\n",
                                     "Transfer-Encoding: chunked\r\n", "Set-Cookie: sid=1\r\n"});
    EXPECT_EQ(6000000000LL, r.contentLength);  // past 32 bits
    EXPECT_EQ(0, r.rangeFirst);
    EXPECT_EQ(5999999999LL, r.rangeLast);
    EXPECT_EQ(6000000000LL, r.rangeTotal);
    EXPECT_EQ("application/zip", r.type);
    EXPECT_EQ("gzip", r.encoding);
    EXPECT_TRUE(r.chunked);
    EXPECT_EQ(6, r.headerLines);

    struct Case {
        const char* line;
        __int64 length, first, last, total;
    } cases[] = {
        // A length that is there but no number stands alone (-2): no size is taken from it.
        {"Content-Length: 1234567890123456789\r\n", -2, -1, -1, -1},  // more than 18 digits
        {"Content-Length: x\r\n", -2, -1, -1, -1},
        {"Content-Length: 100abc\r\n", -2, -1, -1, -1},
        {"Content-Length: 100 \r\n", 100, -1, -1, -1},
        {"Content-Range: bytes 10-99/100x\r\n", -1, -1, -1, -1},
        {" Content-Length: 100\r\n", -1, -1, -1, -1},  // folded onto the line before
        {"Content-Range: bytes 0-99/*\r\n", -1, -1, -1, -1},  // no total: nothing is taken
        {"Content-Range: bytes */100\r\n", -1, -1, -1, -1},
        {"Content-Range: 0-99/100\r\n", -1, -1, -1, -1},
        {"Content-Range: bytes 10-99/100\r\n", -1, 10, 99, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        HeaderProbeReply one = Reply(206, {c.line});
        EXPECT_EQ(c.length, one.contentLength);
        EXPECT_EQ(c.first, one.rangeFirst);
        EXPECT_EQ(c.last, one.rangeLast);
        EXPECT_EQ(c.total, one.rangeTotal);
    }
}

TEST(HeaderProbeTest, OnlyAWholeFileReplyOfTheSameKindGivesTheSize)
{
    const char* const whole = "Content-Range: bytes 0-4999/5000\r\n";
    struct Case {
        const char* name;
        int status;
        std::vector<const char*> lines;
        ProbeComparison known;
        __int64 size;
    } cases[] = {
        {"agrees", 206, {whole, "Content-Length: 5000\r\n", "Content-Type: application/zip\r\n"},
         {"application/zip", false, 0, 1200}, 5000},
        {"type letters differ in case only", 206, {whole, "Content-Type: Application/ZIP\r\n"},
         {"application/zip", false, 0, 0}, 5000},
        {"no type on either side", 206, {whole}, {"", false, 0, 0}, 5000},
        {"remembered size agrees", 206, {whole}, {NULL, false, 5000, 0}, 5000},
        {"everything came already", 206, {whole}, {NULL, false, 0, 5000}, 5000},
        {"200: the range was not taken", 200, {"Content-Length: 5000\r\n"}, {NULL, false, 0, 0}, 0},
        {"not from byte 0", 206, {"Content-Range: bytes 1-4999/5000\r\n"}, {NULL, false, 0, 0}, 0},
        {"not to the last byte", 206, {"Content-Range: bytes 0-3999/5000\r\n"}, {NULL, false, 0, 0}, 0},
        {"length disagrees with the range", 206, {whole, "Content-Length: 4999\r\n"}, {NULL, false, 0, 0}, 0},
        {"other type", 206, {whole, "Content-Type: text/html\r\n"}, {"application/zip", false, 0, 0}, 0},
        {"type where the first had none", 206, {whole, "Content-Type: text/html\r\n"}, {NULL, false, 0, 0}, 0},
        {"no type where the first had one", 206, {whole}, {"application/zip", false, 0, 0}, 0},
        {"other remembered size", 206, {whole}, {NULL, false, 4999, 0}, 0},
        {"smaller than what came", 206, {whole}, {NULL, false, 0, 5001}, 0},
        {"encoded probe", 206, {whole, "Content-Encoding: gzip\r\n"}, {NULL, false, 0, 0}, 0},
        {"encoded first body", 206, {whole}, {NULL, true, 0, 0}, 0},
        {"identity is no encoding", 206, {whole, "Content-Encoding: identity\r\n"}, {NULL, false, 0, 0}, 5000},
        {"no reply line", 0, {whole}, {NULL, false, 0, 0}, 0},
        {"a length that is no number", 206, {whole, "Content-Length: 5000x\r\n"}, {NULL, false, 0, 0}, 0},
        {"a folded line", 206, {whole, "X-A: b\r\n", " Content-Length: 4000\r\n"}, {NULL, false, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.size, AgreedProbeSize(Reply(c.status, c.lines), c.known));
    }
}

} // namespace
