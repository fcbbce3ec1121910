// tests/protocols/AmfValueTest.cpp
// The AMF0 and AMF3 decoders over values servers send and values a hostile server could, the
// lookups, and the AMF0 encoders byte for byte.
#include "protocols/AmfValue.h"
#include "protocols/StringList.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<BYTE> Bytes(std::initializer_list<int> list)
{
    std::vector<BYTE> out;
    for (int b : list)
        out.push_back((BYTE)b);
    return out;
}

std::vector<BYTE> operator+(std::vector<BYTE> a, const std::vector<BYTE>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<BYTE> Text(const std::string& s)
{
    return std::vector<BYTE>(s.begin(), s.end());
}

struct DecodeCase {
    const char* what;
    bool amf3;
    std::vector<BYTE> bytes;
    int consumed;      // -1: refused
    int type;
    double number;
    const char* string;
    int children;
};

TEST(AmfValueTest, DecodesEachValueAndRefusesWhatRunsPastTheBytes)
{
    const DecodeCase cases[] = {
        {"object {a: 1.0}", false, Bytes({0x03, 0x00, 0x01, 'a', 0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0x09}),
         16, kAmfObject, 0, "", 1},
        {"number", false, Bytes({0x00, 0x40, 0x34, 0, 0, 0, 0, 0, 0}), 9, kAmfNumber, 20.0, "", 0},
        {"number cut short", false, Bytes({0x00, 0x40, 0x34, 0, 0}), -1},
        {"boolean", false, Bytes({0x01, 0x01}), 2, kAmfBoolean, 1, "", 0},
        {"string of length 0", false, Bytes({0x02, 0x00, 0x00}), 3, kAmfString, 0, "", 0},
        {"string", false, Bytes({0x02, 0x00, 0x03, 'a', 'b', 'c'}), 6, kAmfString, 0, "abc", 0},
        {"string longer than the bytes", false, Bytes({0x02, 0x00, 0x09, 'a', 'b'}), -1},
        {"long string longer than the bytes", false, Bytes({0x0C, 0xFF, 0xFF, 0xFF, 0xF0, 'a'}), -1},
        {"long string", false, Bytes({0x0C, 0, 0, 0, 2, 'h', 'i'}), 7, kAmfString, 0, "hi", 0},
        {"null", false, Bytes({0x05}), 1, kAmfNull, 0, "", 0},
        {"undefined", false, Bytes({0x06}), 1, kAmfNull, 0, "", 0},
        {"date", false, Bytes({0x0B, 0x42, 0x7A, 0, 0, 0, 0, 0, 0, 0xFF, 0xC4}), 11, kAmfDate, 1786706395136.0, "", 0},
        {"date cut short", false, Bytes({0x0B, 0x42, 0x7A, 0, 0, 0, 0, 0, 0, 0xFF}), -1},
        {"ECMA array", false, Bytes({0x08, 0, 0, 0, 1, 0x00, 0x01, 'x', 0x05, 0, 0, 9}), 12, kAmfObject, 0, "", 1},
        {"strict array of two", false, Bytes({0x0A, 0, 0, 0, 2, 0x05, 0x01, 0x00}), 8, kAmfObject, 0, "", 2},
        {"strict array counting more than there is", false, Bytes({0x0A, 0x7F, 0xFF, 0xFF, 0xFF, 0x05, 0x05}), -1},
        {"strict array of negative count", false, Bytes({0x0A, 0xFF, 0xFF, 0xFF, 0xFF}), 5, kAmfObject, 0, "", 0},
        {"reference: not decoded", false, Bytes({0x07, 0x00, 0x01}), -1},
        {"typed object: not decoded", false, Bytes({0x10, 0x00, 0x01, 'T'}), -1},
        {"nothing", false, {}, -1},
        {"switch to AMF3: object with a dynamic member", false,
         Bytes({0x11, 0x0A, 0x0B, 0x01, 0x03, 'k', 0x04, 0x05, 0x01}), 9, kAmfObject, 0, "", 2},
        {"AMF3 true", true, Bytes({0x03}), 1, kAmfBoolean, 1.0, "", 0},
        {"AMF3 false", true, Bytes({0x02}), 1, kAmfBoolean, 0, "", 0},
        {"AMF3 integer 81 00", true, Bytes({0x04, 0x81, 0x00}), 3, kAmfNumber, 128, "", 0},
        {"AMF3 integer FF FF FF FF", true, Bytes({0x04, 0xFF, 0xFF, 0xFF, 0xFF}), 5, kAmfNumber, -1, "", 0},
        {"AMF3 integer cut short", true, Bytes({0x04, 0xFF, 0xFF}), -1},
        {"AMF3 string", true, Bytes({0x06, 0x07, 'a', 'b', 'c'}), 5, kAmfString, 0, "abc", 0},
        {"AMF3 string longer than the bytes", true, Bytes({0x06, 0xFF, 0xFF, 0x7F, 'a'}), -1},
        {"AMF3 string reference: no text", true, Bytes({0x06, 0x02}), 2, kAmfString, 0, "", 0},
        {"AMF3 double", true, Bytes({0x05, 0x40, 0x34, 0, 0, 0, 0, 0, 0}), 9, kAmfNumber, 20.0, "", 0},
        {"AMF3 date reference", true, Bytes({0x08, 0x02}), 2, kAmfNone, 0, "", 0},
        {"AMF3 array: not decoded", true, Bytes({0x09, 0x01, 0x01}), -1},
        {"AMF3 object with more sealed names than bytes", true, Bytes({0x0A, 0xFF, 0xFF, 0xFF, 0x73, 0x01}), -1},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        AmfValue v;
        const int n = c.amf3 ? v.DecodeAmf3(c.bytes.data(), (unsigned)c.bytes.size(), false)
                             : v.DecodeAmf0(c.bytes.data(), (unsigned)c.bytes.size(), false);
        EXPECT_EQ(c.consumed, n);
        if (c.consumed < 0)
            continue;
        EXPECT_EQ(c.type, v.GetType());
        EXPECT_EQ(c.number, v.GetNumber());
        EXPECT_STREQ(c.string, v.GetString().GetString());
        EXPECT_EQ(c.children, v.GetChildren().Count());
    }
}

TEST(AmfValueTest, ObjectMembersAndLookups)
{
    const std::vector<BYTE> object = Bytes({0x03, 0x00, 0x01, 'a', 0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0x09});
    AmfValue v;
    ASSERT_EQ(16, v.DecodeAmf0(object.data(), (unsigned)object.size(), false));
    const AmfValue& a = v.GetChildren().FindByName("a");
    EXPECT_EQ(kAmfNumber, a.GetType());
    EXPECT_EQ(1.0, a.GetNumber());
    EXPECT_STREQ("a", a.GetName().GetString());
    // Names compare with case; a miss at any step is the empty value.
    const AmfValue& missing = v.GetChildren().FindByName("A").GetChildren().FindByName("b");
    EXPECT_EQ(kAmfNone, missing.GetType());
    EXPECT_EQ(0, missing.GetNumber());
    EXPECT_STREQ("", missing.GetString().GetString());
    EXPECT_EQ(&AmfValue::Empty(), &v.GetChildren().GetAt(5));
}

TEST(AmfValueTest, AMemberThatDoesNotDecodeEndsTheObjectAtItsMarker)
{
    // {a: "x", b: <marker 0x7F>, c: 2.0} then 00 00 09: a is kept, the rest is skipped to the marker.
    const std::vector<BYTE> bytes = Bytes({0x03, 0x00, 0x01, 'a', 0x02, 0x00, 0x01, 'x', 0x00, 0x01, 'b', 0x7F,
                                           0x00, 0x01, 'c', 0x00, 0x40, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x09, 0x05});
    AmfValue v;
    EXPECT_EQ((int)bytes.size() - 1, v.DecodeAmf0(bytes.data(), (unsigned)bytes.size(), false));
    ASSERT_EQ(1, v.GetChildren().Count());
    EXPECT_STREQ("x", v.GetChildren().FindByName("a").GetString().GetString());
    // Without its marker the object fails once a member failed.
    AmfValue cut;
    EXPECT_EQ(-1, cut.DecodeAmf0(bytes.data(), 14, false));
}

int TreeDepth(const AmfValue& v)
{
    int deepest = 0;
    for (int i = 0; i < v.GetChildren().Count(); ++i) {
        const int d = TreeDepth(v.GetChildren().GetAt(i));
        if (d > deepest)
            deepest = d;
    }
    return v.GetType() == kAmfObject ? deepest + 1 : deepest;
}

// Objects nested 100000 deep: the decoders stop at the limit (an AMF0 object skips the member
// that went too deep, as it skips any member that fails; AMF3 fails), never recursing further.
TEST(AmfValueTest, NestingDeeperThanTheLimitStopsAtTheLimit)
{
    const struct {
        const char* what;
        int depth;
        bool amf3;
        bool decodes;
        int treeDepth;
    } cases[] = {
        {"AMF0 objects within the limit", kAmfMaxDepth - 1, false, true, kAmfMaxDepth},
        {"AMF0 objects past the limit", 100000, false, true, kAmfMaxDepth},
        {"AMF3 objects past the limit", 100000, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> bytes;
        if (c.amf3) {
            // Each level: object marker, traits inline with one dynamic member named "k".
            for (int i = 0; i < c.depth; ++i) {
                const std::vector<BYTE> level = Bytes({0x0A, 0x0B, 0x01, 0x03, 'k'});
                bytes.insert(bytes.end(), level.begin(), level.end());
            }
            bytes.push_back(0x01);
        } else {
            bytes.push_back(0x03);
            for (int i = 0; i < c.depth; ++i) {
                const std::vector<BYTE> level = Bytes({0x00, 0x01, 'k', 0x03});
                bytes.insert(bytes.end(), level.begin(), level.end());
            }
            for (int i = 0; i <= c.depth; ++i) {
                const std::vector<BYTE> end = Bytes({0x00, 0x00, 0x09});
                bytes.insert(bytes.end(), end.begin(), end.end());
            }
        }
        AmfValue v;
        const int n = c.amf3 ? v.DecodeAmf3(bytes.data(), (unsigned)bytes.size(), false)
                             : v.DecodeAmf0(bytes.data(), (unsigned)bytes.size(), false);
        if (!c.decodes) {
            EXPECT_EQ(-1, n);
            continue;
        }
        EXPECT_GT(n, 0);
        EXPECT_EQ(c.treeDepth, TreeDepth(v));
    }
}

// One decode keeps at most kAmfMaxValues values (a 4 MiB onMetaData of one-byte nulls would be
// some 350 MB of them): in every container, a message that holds more is refused.
TEST(AmfValueTest, OneDecodeKeepsABoundedNumberOfValues)
{
    const unsigned kBound = kAmfMaxValues;
    const struct {
        const char* what;
        std::vector<BYTE> head;
        unsigned count;        // times the repeated bytes follow the head
        std::vector<BYTE> repeated;
        std::vector<BYTE> tail;
        bool amf3;
        bool decodes;
    } cases[] = {
        // A strict array of as many elements as the bound fits; one more does not.
        {"strict array at the bound", Bytes({0x0A, 0x00, 0x04, 0x00, 0x00}), kBound, Bytes({0x05}), {}, false, true},
        {"strict array past the bound", Bytes({0x0A, 0x00, 0x04, 0x00, 0x01}), kBound + 1, Bytes({0x05}), {}, false,
         false},
        // onMetaData as a server sends it: an ECMA array of named values, here 4 MiB of nulls.
        {"ECMA array of 4 MiB", Bytes({0x08, 0, 0, 0, 0}), 4194304 / 3, Bytes({0x00, 0x00, 0x05}),
         Bytes({0x00, 0x00, 0x09}), false, false},
        // An AMF3 object's dynamic members, and its sealed member names.
        {"AMF3 dynamic members past the bound", Bytes({0x0A, 0x0B, 0x01}), kBound, Bytes({0x03, 'a', 0x01}),
         Bytes({0x01}), true, false},
        // Traits of kBound + 1 sealed names (U29 81 80 80 13), each member a null.
        {"AMF3 sealed names past the bound", Bytes({0x0A, 0x81, 0x80, 0x80, 0x13, 0x01}), kBound + 1,
         Bytes({0x03, 'a'}), std::vector<BYTE>(kBound + 1, 0x01), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> bytes = c.head;
        bytes.reserve(c.head.size() + (size_t)c.count * c.repeated.size() + c.tail.size());
        for (unsigned i = 0; i < c.count; ++i)
            bytes.insert(bytes.end(), c.repeated.begin(), c.repeated.end());
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        AmfValue v;
        const int n = c.amf3 ? v.DecodeAmf3(bytes.data(), (unsigned)bytes.size(), false)
                             : v.DecodeAmf0(bytes.data(), (unsigned)bytes.size(), false);
        EXPECT_EQ(c.decodes ? (int)bytes.size() : -1, n);
    }
    // A command body (values without names) of 4 MiB of nulls after its name.
    std::vector<BYTE> body = Bytes({0x02, 0x00, 0x0A}) + Text("onMetaData");
    body.resize(body.size() + 4194304, 0x05);
    AmfValueList values;
    EXPECT_EQ(-1, values.DecodeAmf0Properties(body.data(), (unsigned)body.size(), false));
}

TEST(AmfValueTest, Amf3ObjectsWithSealedDynamicAndExternalMembers)
{
    // Sealed "w" (integer 5), dynamic "h" (true), then the empty name that ends the members.
    const std::vector<BYTE> sealed = Bytes({0x0A, 0x1B, 0x03, 'C', 0x03, 'w', 0x04, 0x05, 0x03, 'h', 0x03, 0x01});
    AmfValue v;
    ASSERT_EQ((int)sealed.size(), v.DecodeAmf3(sealed.data(), (unsigned)sealed.size(), false));
    EXPECT_EQ(5, v.GetChildren().FindByName("w").GetNumber());
    EXPECT_EQ(1, v.GetChildren().FindByName("h").GetNumber());
    EXPECT_EQ(3, v.GetChildren().Count());  // the closing empty entry is kept too
    // Externalizable: one value under DEFAULT_ATTRIBUTE.
    const std::vector<BYTE> external = Bytes({0x0A, 0x07, 0x03, 'E', 0x06, 0x05, 'h', 'i'});
    AmfValue e;
    ASSERT_EQ((int)external.size(), e.DecodeAmf3(external.data(), (unsigned)external.size(), false));
    EXPECT_STREQ("hi", e.GetChildren().FindByName("DEFAULT_ATTRIBUTE").GetString().GetString());
    // Traits sent by reference: nothing is known beyond the reference.
    const std::vector<BYTE> byReference = Bytes({0x0A, 0x05, 0x04, 0x01});
    AmfValue r;
    EXPECT_EQ(2, r.DecodeAmf3(byReference.data(), (unsigned)byReference.size(), false));
    EXPECT_EQ(0, r.GetChildren().Count());
}

TEST(AmfValueTest, CommandBodiesDecodeAsASequenceOfValues)
{
    // "_result", 2.0, null, 1.0: the createStream answer.
    const std::vector<BYTE> body = Bytes({0x02, 0x00, 0x07}) + Text("_result") +
                                   Bytes({0x00, 0x40, 0, 0, 0, 0, 0, 0, 0, 0x05, 0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0});
    AmfValueList values;
    EXPECT_EQ((int)body.size(), values.DecodeAmf0Properties(body.data(), (unsigned)body.size(), false));
    ASSERT_EQ(4, values.Count());
    EXPECT_STREQ("_result", values.GetAt(0).GetString().GetString());
    EXPECT_EQ(1.0, values.GetAt(3).GetNumber());
}

struct EncodeCase {
    const char* what;
    std::vector<BYTE> written;
    std::vector<BYTE> expected;
};

TEST(AmfValueTest, EncodersWriteTheExactBytes)
{
    auto with = [](int (*fn)(BYTE*)) {
        BYTE out[64];
        const int n = fn(out);
        return std::vector<BYTE>(out, out + n);
    };
    const EncodeCase cases[] = {
        {"string", with([](BYTE* p) { return AmfEncodeString(p, "play"); }), Bytes({0x02, 0, 4}) + Text("play")},
        {"empty string", with([](BYTE* p) { return AmfEncodeString(p, ""); }), Bytes({0x02, 0, 0})},
        {"number", with([](BYTE* p) { return AmfEncodeNumber(p, 1639.0); }),
         Bytes({0x00, 0x40, 0x99, 0x9C, 0, 0, 0, 0, 0})},
        {"boolean", with([](BYTE* p) { return AmfEncodeBoolean(p, 7); }), Bytes({0x01, 0x01})},
        {"named string", with([](BYTE* p) { return AmfEncodeNamedString(p, "app", "vod"); }),
         Bytes({0, 3}) + Text("app") + Bytes({0x02, 0, 3}) + Text("vod")},
        {"named number", with([](BYTE* p) { return AmfEncodeNamedNumber(p, "x", 1.0); }),
         Bytes({0, 1, 'x', 0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0})},
        {"named boolean", with([](BYTE* p) { return AmfEncodeNamedBoolean(p, "fpad", 0); }),
         Bytes({0, 4}) + Text("fpad") + Bytes({0x01, 0x00})},
        {"big-endian 24", with([](BYTE* p) { return WriteBigEndian24(p, 0x12345678); }), Bytes({0x34, 0x56, 0x78})},
        {"little-endian 32", with([](BYTE* p) { return WriteLittleEndian32(p, 0x01020304); }),
         Bytes({0x04, 0x03, 0x02, 0x01})},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, c.written);
    }
    // A text longer than the 16-bit length field is cut to 65535 bytes.
    const std::string longText(70000, 'q');
    std::vector<BYTE> out(70010);
    EXPECT_EQ(3 + 65535, AmfEncodeString(out.data(), longText.c_str()));
    EXPECT_EQ(0xFF, out[1]);
    EXPECT_EQ(0xFF, out[2]);
}

TEST(AmfValueTest, StringListKeepsCopiesInOrder)
{
    StringList list;
    char text[8] = "connect";
    list.Append(text);
    text[0] = 'X';
    list.Append("");
    list.Append(nullptr);
    list.Append("play");
    EXPECT_EQ(2, list.Count());
    EXPECT_STREQ("connect", list.Front());
    list.PopFront();
    EXPECT_STREQ("play", list.Front());
    list.PopFront();
    list.PopFront();
    EXPECT_EQ(nullptr, list.Front());
    EXPECT_EQ(0, list.Count());
}

} // namespace
