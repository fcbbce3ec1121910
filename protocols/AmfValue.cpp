// protocols/AmfValue.cpp
// Action Message Format: the AMF0 and AMF3 decoders of the server's commands and metadata, and
// the AMF0 encoders of the commands we send.  Every length read from the bytes is checked against
// what remains before it is used, and every length is unsigned.
#include "protocols/AmfValue.h"
#include <cstring>
#include <new>

namespace {

const unsigned kMaxInput = 0x7FFFFFFF;  // results are byte counts in an int

// An AMF3 variable-length integer: up to 4 bytes, 7 bits each but the fourth, which gives 8.
bool ReadU29(const BYTE* p, unsigned left, unsigned* value, unsigned* used)
{
    unsigned v = 0;
    for (unsigned i = 0; i < 4; ++i) {
        if (i >= left)
            return false;
        const BYTE b = p[i];
        if (i == 3) {
            v = (v << 8) | b;
            *value = v;
            *used = 4;
            return true;
        }
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            *value = v;
            *used = i + 1;
            return true;
        }
    }
    return false;
}

int SignedU29(unsigned v)
{
    return v > 0x0FFFFFFF ? (int)v - 0x20000000 : (int)v;
}

// An AMF3 string: a reference (low bit 0) is not resolved and gives no text.
bool ReadAmf3String(const BYTE* p, unsigned left, CString* text, unsigned* used)
{
    unsigned u = 0, n = 0;
    if (!ReadU29(p, left, &u, &n))
        return false;
    *text = CString();
    *used = n;
    if (!(u & 1))
        return true;
    const unsigned length = u >> 1;
    if (length > left - n)
        return false;
    *text = CString(reinterpret_cast<const char*>(p + n), (int)length);
    *used = n + length;
    return true;
}

unsigned ClampedLength(const char* text)
{
    const size_t n = text ? std::strlen(text) : 0;
    return n > 0xFFFF ? 0xFFFF : (unsigned)n;
}

} // namespace

// ---- AmfValue ----

const AmfValue& AmfValue::Empty()
{
    static const AmfValue empty;
    return empty;
}

void AmfValue::Reset()
{
    m_name = CString();
    m_type = kAmfNone;
    m_number = 0;
    m_timeZone = 0;
    m_children.Clear();
    m_string = CString();
}

int AmfValue::DecodeAmf0(const BYTE* bytes, unsigned length, bool withName, int depth)
{
    unsigned values = kAmfMaxValues;
    return DecodeAmf0(bytes, length, withName, depth, &values);
}

int AmfValue::DecodeAmf0(const BYTE* bytes, unsigned length, bool withName, int depth, unsigned* values)
{
    if (!bytes || length == 0 || length > kMaxInput || depth > kAmfMaxDepth)
        return -1;
    unsigned used = 0;
    if (withName) {
        if (length < 4)
            return -1;
        const unsigned n = ReadBigEndian16(bytes);
        if (n > length - 2)
            return -1;
        m_name = CString(reinterpret_cast<const char*>(bytes + 2), (int)n);
        used = 2 + n;
    }
    if (used >= length)
        return -1;
    const int r = DecodeAmf0Body(bytes + used, length - used, depth, values);
    return r < 0 ? -1 : (int)used + r;
}

int AmfValue::DecodeAmf0Body(const BYTE* p, unsigned left, int depth, unsigned* values)
{
    const unsigned rest = left - 1;
    const BYTE* q = p + 1;
    switch (p[0]) {
    case 0x00:
        if (rest < 8)
            return -1;
        m_type = kAmfNumber;
        m_number = ReadBigEndianDouble(q);
        return 9;
    case 0x01:
        if (rest < 1)
            return -1;
        m_type = kAmfBoolean;
        m_number = q[0];
        return 2;
    case 0x02: {
        if (rest < 2)
            return -1;
        const unsigned n = ReadBigEndian16(q);
        if (n > rest - 2)
            return -1;
        m_type = kAmfString;
        m_string = CString(reinterpret_cast<const char*>(q + 2), (int)n);
        return 3 + (int)n;
    }
    case 0x03: {
        const int r = m_children.DecodeAmf0Properties(q, rest, true, depth + 1, values);
        if (r < 0)
            return -1;
        m_type = kAmfObject;
        return 1 + r;
    }
    case 0x05:
    case 0x06:
    case 0x0D:
        m_type = kAmfNull;
        return 1;
    case 0x08: {
        if (rest < 4)
            return -1;
        const int r = m_children.DecodeAmf0Properties(q + 4, rest - 4, true, depth + 1, values);
        if (r < 0)
            return -1;
        m_type = kAmfObject;
        return 5 + r;
    }
    case 0x0A: {
        if (rest < 4)
            return -1;
        const int count = (int)ReadBigEndian32(q);
        const int r = m_children.DecodeAmf0Array(q + 4, rest - 4, count, false, depth + 1, values);
        if (r < 0)
            return -1;
        m_type = kAmfObject;
        return 5 + r;
    }
    case 0x0B:
        if (rest < 10)
            return -1;
        m_type = kAmfDate;
        m_number = ReadBigEndianDouble(q);
        m_timeZone = (short)ReadBigEndian16(q + 8);
        return 11;
    case 0x0C: {
        if (rest < 4)
            return -1;
        const unsigned n = ReadBigEndian32(q);
        if (n > rest - 4 || n > 0x7FFFFFF0)
            return -1;
        m_type = kAmfString;
        m_string = CString(reinterpret_cast<const char*>(q + 4), (int)n);
        return 5 + (int)n;
    }
    case 0x11: {
        if (rest < 1)
            return -1;
        const int r = m_children.DecodeAmf3Object(q, rest, true, depth + 1, values);
        if (r < 0)
            return -1;
        m_type = kAmfObject;
        return 1 + r;
    }
    default:
        return -1;
    }
}

int AmfValue::DecodeAmf3(const BYTE* bytes, unsigned length, bool withName, int depth)
{
    unsigned values = kAmfMaxValues;
    return DecodeAmf3(bytes, length, withName, depth, &values);
}

int AmfValue::DecodeAmf3(const BYTE* bytes, unsigned length, bool withName, int depth, unsigned* values)
{
    if (!bytes || length == 0 || length > kMaxInput || depth > kAmfMaxDepth)
        return -1;
    unsigned used = 0;
    if (withName) {
        CString name;
        if (!ReadAmf3String(bytes, length, &name, &used))
            return -1;
        if (name.IsEmpty())
            return (int)used;  // the end of an object's dynamic members
        m_name = name;
    }
    if (used >= length)
        return -1;
    const int r = DecodeAmf3Body(bytes + used, length - used, depth, values);
    return r < 0 ? -1 : (int)used + r;
}

int AmfValue::DecodeAmf3Body(const BYTE* p, unsigned left, int depth, unsigned* values)
{
    const unsigned rest = left - 1;
    const BYTE* q = p + 1;
    unsigned u = 0, n = 0;
    switch (p[0]) {
    case 0x00:
    case 0x01:
        m_type = kAmfNull;
        return 1;
    case 0x02:
    case 0x03:
        m_type = kAmfBoolean;
        m_number = p[0] == 0x03 ? 1 : 0;
        return 1;
    case 0x04:
        if (!ReadU29(q, rest, &u, &n))
            return -1;
        m_type = kAmfNumber;
        m_number = SignedU29(u);
        return 1 + (int)n;
    case 0x05:
        if (rest < 8)
            return -1;
        m_type = kAmfNumber;
        m_number = ReadBigEndianDouble(q);
        return 9;
    case 0x06:
    case 0x07:
    case 0x0B:
        if (!ReadAmf3String(q, rest, &m_string, &n))
            return -1;
        m_type = kAmfString;
        return 1 + (int)n;
    case 0x08:
        if (!ReadU29(q, rest, &u, &n))
            return -1;
        if (!(u & 1))
            return 1 + (int)n;
        if (rest - n < 8)
            return -1;
        m_type = kAmfNumber;
        m_number = ReadBigEndianDouble(q + n);
        return 1 + (int)n + 8;
    case 0x0A: {
        const int r = m_children.DecodeAmf3Object(q, rest, false, depth + 1, values);
        if (r < 0)
            return -1;
        m_type = kAmfObject;
        return 1 + r;
    }
    default:
        return -1;
    }
}

// ---- AmfValueList ----

bool AmfValueList::Add(AmfValue* value)
{
    if (!value)
        return false;
    try {
        m_values.push_back(value);
        return true;
    } catch (...) {
        delete value;
        return false;
    }
}

void AmfValueList::Clear()
{
    for (AmfValue* v : m_values)
        delete v;
    m_values.clear();
}

const AmfValue& AmfValueList::FindByName(const char* name) const
{
    for (const AmfValue* v : m_values)
        if (name && std::strcmp(v->m_name.GetString(), name) == 0)
            return *v;
    return AmfValue::Empty();
}

const AmfValue& AmfValueList::GetAt(int index) const
{
    if (index < 0 || index >= (int)m_values.size())
        return AmfValue::Empty();
    return *m_values[index];
}

int AmfValueList::DecodeAmf0Properties(const BYTE* bytes, unsigned length, bool withNames, int depth)
{
    unsigned values = kAmfMaxValues;
    return DecodeAmf0Properties(bytes, length, withNames, depth, &values);
}

int AmfValueList::DecodeAmf0Array(const BYTE* bytes, unsigned length, int count, bool withNames, int depth)
{
    unsigned values = kAmfMaxValues;
    return DecodeAmf0Array(bytes, length, count, withNames, depth, &values);
}

int AmfValueList::DecodeAmf3Object(const BYTE* bytes, unsigned length, bool skipMarker, int depth)
{
    unsigned values = kAmfMaxValues;
    return DecodeAmf3Object(bytes, length, skipMarker, depth, &values);
}

namespace {

// A new value for a decode, while its budget lasts.
AmfValue* NewValue(unsigned* values)
{
    if (*values == 0)
        return nullptr;
    --*values;
    return new (std::nothrow) AmfValue;
}

} // namespace

int AmfValueList::DecodeAmf0Properties(const BYTE* bytes, unsigned length, bool withNames, int depth,
                                       unsigned* values)
{
    if (depth > kAmfMaxDepth || length > kMaxInput)
        return -1;
    if (!bytes || length < 3)
        return 0;
    unsigned pos = 0;
    bool failed = false;
    for (;;) {
        if (length - pos < 3)
            return failed ? -1 : (int)pos;
        if (ReadBigEndian24(bytes + pos) == 9)
            return (int)pos + 3;
        if (failed) {
            ++pos;  // looking for the end marker after a value that did not decode
            continue;
        }
        AmfValue* v = NewValue(values);
        if (!v)
            return -1;
        const int r = v->DecodeAmf0(bytes + pos, length - pos, withNames, depth, values);
        if (r < 0) {
            delete v;
            failed = true;
            continue;
        }
        Add(v);
        pos += (unsigned)r;
    }
}

int AmfValueList::DecodeAmf0Array(const BYTE* bytes, unsigned length, int count, bool withNames, int depth,
                                  unsigned* values)
{
    if (count <= 0)
        return 0;
    if (depth > kAmfMaxDepth || !bytes || length > kMaxInput)
        return -1;
    unsigned pos = 0;
    // Each value takes at least one byte, so the count cannot outrun the bytes.
    for (int i = 0; i < count; ++i) {
        if (pos >= length)
            return -1;
        AmfValue* v = NewValue(values);
        if (!v)
            return -1;
        const int r = v->DecodeAmf0(bytes + pos, length - pos, withNames, depth, values);
        if (r < 0) {
            delete v;
            return -1;
        }
        Add(v);
        pos += (unsigned)r;
    }
    return (int)pos;
}

int AmfValueList::DecodeAmf3Object(const BYTE* bytes, unsigned length, bool skipMarker, int depth,
                                   unsigned* values)
{
    if (depth > kAmfMaxDepth || !bytes || length > kMaxInput)
        return -1;
    unsigned pos = 0;
    if (skipMarker) {
        if (length < 1)
            return -1;
        pos = 1;
    }
    unsigned head = 0, n = 0;
    if (!ReadU29(bytes + pos, length - pos, &head, &n))
        return -1;
    pos += n;
    // A reference to an object or to traits sent before: nothing more is known of it.
    if (!(head & 1) || !(head & 2))
        return (int)pos;
    Amf3Traits traits;
    if (!ReadAmf3String(bytes + pos, length - pos, &traits.className, &n))
        return -1;
    pos += n;
    traits.externalizable = (head >> 2) & 1;
    traits.dynamic = (head >> 3) & 1;
    const unsigned sealed = head >> 4;
    if (sealed > length - pos || sealed > *values)
        return -1;
    *values -= sealed;  // the names take their share
    for (unsigned i = 0; i < sealed; ++i) {
        CString name;
        if (!ReadAmf3String(bytes + pos, length - pos, &name, &n))
            return -1;
        pos += n;
        traits.members.push_back(name);
    }
    if (traits.externalizable) {
        AmfValue* v = NewValue(values);
        if (!v || pos >= length) {
            delete v;
            return -1;
        }
        const int r = v->DecodeAmf3(bytes + pos, length - pos, false, depth, values);
        if (r < 0) {
            delete v;
            return -1;
        }
        v->SetName("DEFAULT_ATTRIBUTE");
        Add(v);
        return (int)pos + r;
    }
    for (const CString& name : traits.members) {
        AmfValue* v = NewValue(values);
        const int r = v && pos < length ? v->DecodeAmf3(bytes + pos, length - pos, false, depth, values) : -1;
        if (r < 0) {
            delete v;
            return -1;
        }
        v->SetName(name);
        Add(v);
        pos += (unsigned)r;
    }
    while (traits.dynamic) {
        AmfValue* v = NewValue(values);
        const int r = v && pos < length ? v->DecodeAmf3(bytes + pos, length - pos, true, depth, values) : -1;
        if (r < 0) {
            delete v;
            return -1;
        }
        pos += (unsigned)r;
        const bool last = v->GetName().IsEmpty();
        Add(v);
        if (last)
            break;
    }
    return (int)pos;
}

// ---- Encoders and byte order ----

int WriteBigEndian16(BYTE* out, unsigned value)
{
    out[0] = (BYTE)(value >> 8);
    out[1] = (BYTE)value;
    return 2;
}

int WriteBigEndian24(BYTE* out, unsigned value)
{
    out[0] = (BYTE)(value >> 16);
    out[1] = (BYTE)(value >> 8);
    out[2] = (BYTE)value;
    return 3;
}

int WriteBigEndian32(BYTE* out, unsigned value)
{
    out[0] = (BYTE)(value >> 24);
    out[1] = (BYTE)(value >> 16);
    out[2] = (BYTE)(value >> 8);
    out[3] = (BYTE)value;
    return 4;
}

int WriteLittleEndian32(BYTE* out, unsigned value)
{
    out[0] = (BYTE)value;
    out[1] = (BYTE)(value >> 8);
    out[2] = (BYTE)(value >> 16);
    out[3] = (BYTE)(value >> 24);
    return 4;
}

int WriteBigEndianDouble(BYTE* out, double value)
{
    unsigned __int64 bits;
    std::memcpy(&bits, &value, 8);
    for (int i = 7; i >= 0; --i, bits >>= 8)
        out[i] = (BYTE)bits;
    return 8;
}

unsigned ReadBigEndian16(const BYTE* p)
{
    return ((unsigned)p[0] << 8) | p[1];
}

unsigned ReadBigEndian24(const BYTE* p)
{
    return ((unsigned)p[0] << 16) | ((unsigned)p[1] << 8) | p[2];
}

unsigned ReadBigEndian32(const BYTE* p)
{
    return ((unsigned)p[0] << 24) | ((unsigned)p[1] << 16) | ((unsigned)p[2] << 8) | p[3];
}

double ReadBigEndianDouble(const BYTE* p)
{
    unsigned __int64 bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | p[i];
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

bool ReadAmfBoolean(const BYTE* p)
{
    return p[0] == 1;
}

CString ReadAmfString(const BYTE* p)
{
    const unsigned n = ReadBigEndian16(p);
    return n ? CString(reinterpret_cast<const char*>(p + 2), (int)n) : CString();
}

int AmfStringSize(const char* text)
{
    return 3 + (int)ClampedLength(text);
}

int AmfEncodeString(BYTE* out, const char* text)
{
    const unsigned n = ClampedLength(text);
    out[0] = 0x02;
    WriteBigEndian16(out + 1, n);
    if (n)
        std::memcpy(out + 3, text, n);
    return 3 + (int)n;
}

int AmfEncodeNumber(BYTE* out, double value)
{
    out[0] = 0x00;
    WriteBigEndianDouble(out + 1, value);
    return 9;
}

int AmfEncodeBoolean(BYTE* out, int flag)
{
    out[0] = 0x01;
    out[1] = flag ? 1 : 0;
    return 2;
}

namespace {

int EncodeName(BYTE* out, const char* name)
{
    const unsigned n = ClampedLength(name);
    WriteBigEndian16(out, n);
    if (n)
        std::memcpy(out + 2, name, n);
    return 2 + (int)n;
}

} // namespace

int AmfEncodeNamedString(BYTE* out, const char* name, const char* text)
{
    const int n = EncodeName(out, name);
    return n + AmfEncodeString(out + n, text);
}

int AmfEncodeNamedNumber(BYTE* out, const char* name, double value)
{
    const int n = EncodeName(out, name);
    return n + AmfEncodeNumber(out + n, value);
}

int AmfEncodeNamedBoolean(BYTE* out, const char* name, int flag)
{
    const int n = EncodeName(out, name);
    return n + AmfEncodeBoolean(out + n, flag);
}
