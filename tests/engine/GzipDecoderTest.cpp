// tests/engine/GzipDecoderTest.cpp
// Bodies made by Debian's gzip and Python's gzip module (tests/engine/make_fixtures.py); damaged
// forms are cut or changed from them here.
#include "engine/GzipDecoder.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <zlib.h>
#include <string>
#include <vector>

namespace {

std::string Fixture(const char* name)
{
    std::string data;
    EXPECT_TRUE(orxtest::ReadWholeFile(std::string(ORX_ENGINE_FIXTURES) + name, &data)) << name;
    return data;
}

struct Decoded {
    int result;
    GzipFailure failure;
    std::string bytes;
    __int64 size;
};

// Decodes the body handed over in blocks of blockSize bytes (0: one block), and joins the output
// chain as a caller does: up to the first empty block after a filled one.
Decoded Decode(const std::string& body, size_t blockSize = 0, __int64 limit = -1)
{
    std::vector<std::string> pieces;
    if (blockSize == 0)
        pieces.push_back(body);
    for (size_t at = 0; blockSize && at < body.size(); at += blockSize)
        pieces.push_back(body.substr(at, blockSize));
    std::vector<ChainBlock> chain;
    for (std::string& p : pieces)
        chain.push_back(ChainBlock{(DWORD)p.size(), (BYTE*)&p[0]});
    GzipDecoder decoder;
    if (limit >= 0)
        decoder.SetOutputLimit(limit);
    Decoded d;
    d.size = (__int64)body.size();
    d.result = decoder.Decode(chain.empty() ? NULL : &chain[0], (int)chain.size(), d.size);
    d.failure = decoder.failure;
    __int64 joined = 0;
    for (DWORD i = 0; i < decoder.outputCount; ++i) {
        const ChainBlock& b = decoder.output[i];
        if (b.count == 0 && joined > 0)
            break;
        if (b.data)
            d.bytes.append((const char*)b.data, b.count);
        joined += b.count;
    }
    EXPECT_EQ(d.size, joined) << "the output chain holds the reported size";
    return d;
}

std::string RawDeflate(const std::string& data)
{
    z_stream z = {};
    EXPECT_EQ(Z_OK, deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY));
    std::string out(deflateBound(&z, (uLong)data.size()) + 16, '\0');
    z.next_in = (Bytef*)data.data();
    z.avail_in = (uInt)data.size();
    z.next_out = (Bytef*)&out[0];
    z.avail_out = (uInt)out.size();
    EXPECT_EQ(Z_STREAM_END, deflate(&z, Z_FINISH));
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string Le32(DWORD v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = (char)(v >> (8 * i));
    return s;
}

std::string Trailer(const std::string& data)
{
    uLong crc = crc32(0L, (const Bytef*)data.data(), (uInt)data.size());
    return Le32((DWORD)crc) + Le32((DWORD)data.size());
}

// Where the second member of a body begins.
size_t FirstMemberLength(const std::string& body)
{
    size_t at = body.find(std::string("\x1f\x8b\x08", 3), 1);
    EXPECT_NE(std::string::npos, at);
    return at;
}

TEST(GzipDecoderTest, RealEncoderBodiesDecodeWhateverTheInputBlocks)
{
    const std::string text = Fixture("text.txt");
    const std::string noise = Fixture("noise.bin");
    const struct {
        const char* body;
        std::string expected;
    } cases[] = {
        {"text.txt.gz", text},    // several input and output blocks, the chain grows
        {"noise.bin.gz", noise},  // stored blocks
        {"two.gz", Fixture("first.txt") + Fixture("second.txt")},
        {"named.gz", "a member with its file name in the header\n"},
    };
    for (const auto& c : cases) {
        const std::string body = Fixture(c.body);
        // 1-byte blocks split the header at every byte.
        for (size_t block : {(size_t)0, (size_t)1, (size_t)7, (size_t)5000, (size_t)16384}) {
            SCOPED_TRACE(std::string(c.body) + " in blocks of " + std::to_string(block));
            Decoded d = Decode(body, block);
            EXPECT_EQ(1, d.result);
            EXPECT_EQ(kGzipOk, d.failure);
            EXPECT_EQ((__int64)c.expected.size(), d.size);
            EXPECT_TRUE(d.bytes == c.expected);
        }
    }
}

TEST(GzipDecoderTest, EveryOptionalHeaderFieldIsSkipped)
{
    const std::string data = "the data behind a header with every optional field\n";
    std::string header("\x1f\x8b\x08\x1e", 4);               // FHCRC, FEXTRA, FNAME, FCOMMENT
    header += std::string("\0\0\0\0\0\x03", 6);             // time, extra flags, operating system
    header += std::string("\x05\x00" "extra", 7);           // extra field of 5 bytes
    header += std::string("name.txt\0", 9);
    header += std::string("a comment\0", 10);
    header += std::string("\x12\x34", 2);                   // header CRC
    const std::string body = header + RawDeflate(data) + Trailer(data);
    for (size_t block : {(size_t)0, (size_t)1, (size_t)3}) {
        SCOPED_TRACE(block);
        Decoded d = Decode(body, block);
        EXPECT_EQ(1, d.result);
        EXPECT_EQ(data, d.bytes);
    }
}

TEST(GzipDecoderTest, InputThatIsNoGzipComesOutUnchanged)
{
    const std::string text = Fixture("text.txt");
    const struct {
        std::string body;
    } cases[] = {{text}, {"A"}, {std::string("\x1f\x8a rest", 7)}, {"PK\x03\x04 zip"}};
    for (const auto& c : cases) {
        for (size_t block : {(size_t)0, (size_t)1, (size_t)4096}) {
            SCOPED_TRACE(c.body.substr(0, 8) + " in blocks of " + std::to_string(block));
            Decoded d = Decode(c.body, block);
            EXPECT_EQ(1, d.result);
            EXPECT_TRUE(d.bytes == c.body);
        }
    }
}

TEST(GzipDecoderTest, EmptyInputDecodesToNothing)
{
    Decoded d = Decode("");
    EXPECT_EQ(1, d.result);
    EXPECT_EQ(0, d.size);
}

// A cut body must never pass for a complete file, wherever the cut is.
TEST(GzipDecoderTest, EveryCutOfABodyFails)
{
    const std::string body = Fixture("text.txt.gz");
    const size_t n = body.size();
    const struct {
        size_t keep;
        const char* where;
    } cuts[] = {
        {1, "after the first magic byte"}, {2, "after the magic"}, {3, "after the method"},
        {4, "after the flags"},            {9, "before the system byte"}, {10, "after the header"},
        {11, "one byte of deflate data"},  {n / 2, "inside the deflate data"},
        {n - 9, "before the last deflate byte"}, {n - 8, "before the CRC-32"},
        {n - 5, "inside the CRC-32"},      {n - 4, "before the size"}, {n - 1, "inside the size"},
    };
    for (const auto& c : cuts) {
        for (size_t block : {(size_t)0, (size_t)1000}) {
            SCOPED_TRACE(std::string(c.where) + " in blocks of " + std::to_string(block));
            Decoded d = Decode(body.substr(0, c.keep), block);
            EXPECT_EQ(0, d.result);
            EXPECT_EQ(kGzipTruncated, d.failure);
        }
    }
    // Two members cut anywhere: only the cut right after the first member's trailer leaves a
    // whole body, of that member alone.
    const std::string two = Fixture("two.gz");
    const size_t firstEnd = FirstMemberLength(two);
    for (size_t keep = 1; keep < two.size(); ++keep) {
        SCOPED_TRACE(keep);
        Decoded d = Decode(two.substr(0, keep));
        EXPECT_EQ(keep == firstEnd ? 1 : 0, d.result);
        if (keep == firstEnd) {
            EXPECT_EQ(Fixture("first.txt"), d.bytes);
        }
    }
}

// Header fields whose lengths point past the body, at their zero and maximal values.
TEST(GzipDecoderTest, HeaderFieldsPastTheEndFail)
{
    const std::string data = "x";
    const std::string deflated = RawDeflate(data) + Trailer(data);
    const std::string start("\x1f\x8b\x08", 3);
    const std::string rest("\0\0\0\0\0\x03", 6);
    const struct {
        std::string body;
        int expected;
        const char* what;
    } cases[] = {
        {start + "\x04" + rest + std::string("\0\0", 2) + deflated, 1, "extra field of length 0"},
        {start + "\x04" + rest + "\xff\xff" + std::string(1000, 'e') + deflated, 0, "extra field of length 65535"},
        {start + "\x04" + rest + "\xff\xff" + std::string(65535, 'e') + deflated, 1, "extra field of 65535 bytes"},
        {start + "\x04" + rest + "\x01", 0, "extra length cut"},
        {start + "\x08" + rest + "name without its end", 0, "name without its NUL"},
        {start + "\x10" + rest + "comment without its end", 0, "comment without its NUL"},
        {start + "\x02" + rest + "\x01", 0, "header CRC cut"},
        {start + std::string(1, '\0') + rest + deflated, 1, "no flags"},
        {start + "\x01" + rest + deflated, 1, "text flag"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Decoded d = Decode(c.body);
        EXPECT_EQ(c.expected, d.result);
        if (c.expected == 1) {
            EXPECT_EQ(data, d.bytes);
        }
    }
}

TEST(GzipDecoderTest, DamagedBodiesFail)
{
    const std::string body = Fixture("text.txt.gz");
    const size_t n = body.size();
    const struct {
        size_t at;
        char value;
        const char* what;
        GzipFailure failure;
    } changes[] = {
        {2, 7, "method other than deflate", kGzipDataError},
        {3, 0x20, "reserved flag", kGzipDataError},
        {3, (char)0x80, "reserved flag", kGzipDataError},
        {n - 8, 0, "CRC-32", kGzipDataError},
        {n - 1, 0x55, "size", kGzipDataError},
        {10, (char)0xff, "first deflate byte", kGzipDataError},
        {n / 2, 0, "deflate data", kGzipDataError},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        std::string damaged = body;
        damaged[c.at] = damaged[c.at] == c.value ? (char)(c.value ^ 1) : c.value;
        Decoded d = Decode(damaged);
        EXPECT_EQ(0, d.result);
        // A changed deflate byte may also show as a short stream.
        EXPECT_TRUE(d.failure == c.failure || (c.at == n / 2 && d.failure == kGzipTruncated));
    }
}

TEST(GzipDecoderTest, ABadCrcEndsTheDataAtItsMember)
{
    std::string two = Fixture("two.gz");
    const std::string first = Fixture("first.txt");
    const size_t firstLength = FirstMemberLength(two);
    two[firstLength - 8] ^= 0x01;
    Decoded d = Decode(two);
    EXPECT_EQ(0, d.result);
    EXPECT_EQ(kGzipDataError, d.failure);
    EXPECT_EQ(first, d.bytes);
}

TEST(GzipDecoderTest, BytesAfterTheLastMemberAreNoData)
{
    const std::string data = Fixture("first.txt");
    const std::string body = std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10) +
                             RawDeflate(data) + Trailer(data);
    for (const std::string& tail : {std::string(512, '\0'), std::string("garbage")}) {
        Decoded d = Decode(body + tail);
        EXPECT_EQ(1, d.result);
        EXPECT_EQ(data, d.bytes);
    }
}

TEST(GzipDecoderTest, ABodyThatInflatesPastTheLimitIsStopped)
{
    const std::string zeros(8 * 1024 * 1024, '\0');
    const std::string body = std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10) + RawDeflate(zeros) + Trailer(zeros);
    ASSERT_LT(body.size(), 64 * 1024u);
    Decoded stopped = Decode(body, 0, 1024 * 1024);
    EXPECT_EQ(0, stopped.result);
    EXPECT_EQ(kGzipTooLarge, stopped.failure);
    EXPECT_LE(stopped.size, 1024 * 1024 + 1);
    Decoded exact = Decode(body, 0, (__int64)zeros.size());
    EXPECT_EQ(1, exact.result);
    EXPECT_EQ((__int64)zeros.size(), exact.size);
}

TEST(GzipDecoderTest, SizeBeyondTheBlocksIsNotRead)
{
    std::string body = Fixture("named.gz");
    ChainBlock block = {(DWORD)body.size(), (BYTE*)&body[0]};
    GzipDecoder decoder;
    __int64 size = 1000000;
    EXPECT_EQ(1, decoder.Decode(&block, 1, size));
    EXPECT_EQ(42, size);
}

TEST(GzipDecoderTest, ReadWithoutAStream)
{
    GzipDecoder decoder;
    BYTE block[16];
    EXPECT_EQ(-2, decoder.Read(block, sizeof(block)));
}

} // namespace
