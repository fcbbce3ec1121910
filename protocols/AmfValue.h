// protocols/AmfValue.h
#pragma once
#include <windows.h>
#include <vector>
#include "platform/mfc/CString.h"

// What a decoded Action Message Format value is.
enum AmfType {
    kAmfNone = 0,
    kAmfNumber = 1,
    kAmfBoolean = 2,
    kAmfString = 3,
    kAmfObject = 4,  // object or array: the values are the children
    kAmfNull = 5,    // null or undefined
    kAmfDate = 8,
};

// Objects nested deeper than this are refused: a hostile message must not exhaust the stack.
const int kAmfMaxDepth = 32;
// Values one decode keeps at most (each takes some 80 bytes): a message of nothing but one-byte
// values must not take hundreds of megabytes.  A keyframe index of 18 hours at one keyframe a
// second fits.
const unsigned kAmfMaxValues = 1u << 18;

class AmfValue;

// The members of an object or the elements of an array, in order, owned.  Decoders answer the
// bytes they consumed or -1; they never read past the length they are given.
class AmfValueList {
public:
    AmfValueList() {}
    virtual ~AmfValueList() { Clear(); }
    AmfValueList(const AmfValueList&) = delete;
    AmfValueList& operator=(const AmfValueList&) = delete;

    // Values up to the end marker 00 00 09 (consumed with it); a value that fails is dropped and
    // the rest skipped up to the marker.  Without names: a sequence of values (a command's body).
    int DecodeAmf0Properties(const BYTE* bytes, unsigned length, bool withNames, int depth = 0);
    // count values one after another; a count of 0 or less consumes nothing.
    int DecodeAmf0Array(const BYTE* bytes, unsigned length, int count, bool withNames, int depth = 0);
    // An AMF3 object (after its marker unless skipMarker says the marker is the first byte).
    int DecodeAmf3Object(const BYTE* bytes, unsigned length, bool skipMarker, int depth = 0);

    // The first value of that name (case-sensitive), else the empty value.
    const AmfValue& FindByName(const char* name) const;
    // The value at index, else the empty value.
    const AmfValue& GetAt(int index) const;
    int Count() const { return (int)m_values.size(); }
    // Takes the value; false (and the value destroyed) when the list cannot grow.
    bool Add(AmfValue* value);
    void Clear();

private:
    friend class AmfValue;
    // The decoders with what is left of one decode's budget of values (kAmfMaxValues).
    int DecodeAmf0Properties(const BYTE* bytes, unsigned length, bool withNames, int depth, unsigned* left);
    int DecodeAmf0Array(const BYTE* bytes, unsigned length, int count, bool withNames, int depth, unsigned* left);
    int DecodeAmf3Object(const BYTE* bytes, unsigned length, bool skipMarker, int depth, unsigned* left);

    std::vector<AmfValue*> m_values;
};

// One decoded value.  Lookups that find nothing answer AmfValue::Empty(): type 0, number 0 and
// an empty string, so a caller can always read those.
class AmfValue {
public:
    AmfValue() {}
    virtual ~AmfValue() {}
    AmfValue(const AmfValue&) = delete;
    AmfValue& operator=(const AmfValue&) = delete;

    int DecodeAmf0(const BYTE* bytes, unsigned length, bool withName, int depth = 0);
    int DecodeAmf3(const BYTE* bytes, unsigned length, bool withName, int depth = 0);
    void Reset();
    void SetName(const char* text) { m_name = text; }
    const CString& GetName() const { return m_name; }
    int GetType() const { return m_type; }
    double GetNumber() const { return m_number; }
    short GetTimeZone() const { return m_timeZone; }
    const CString& GetString() const { return m_string; }
    const AmfValueList& GetChildren() const { return m_children; }

    static const AmfValue& Empty();

private:
    friend class AmfValueList;
    int DecodeAmf0(const BYTE* bytes, unsigned length, bool withName, int depth, unsigned* values);
    int DecodeAmf3(const BYTE* bytes, unsigned length, bool withName, int depth, unsigned* values);
    int DecodeAmf0Body(const BYTE* p, unsigned left, int depth, unsigned* values);
    int DecodeAmf3Body(const BYTE* p, unsigned left, int depth, unsigned* values);

    CString m_name;
    int m_type = kAmfNone;
    double m_number = 0;
    short m_timeZone = 0;
    AmfValueList m_children;
    CString m_string;
};

// AMF3 class traits: the class name, its flags and its sealed member names.
class Amf3Traits {
public:
    Amf3Traits() {}
    virtual ~Amf3Traits() {}
    Amf3Traits(const Amf3Traits&) = delete;
    Amf3Traits& operator=(const Amf3Traits&) = delete;

    CString className;
    BYTE externalizable = 0;
    BYTE dynamic = 0;
    std::vector<CString> members;  // the sealed member names, in order
};

// AMF0 encoders: each writes at out (the caller sized it) and answers the bytes written.  A text
// longer than 65535 bytes is cut to that length (the 16-bit length field).
int AmfEncodeString(BYTE* out, const char* text);
int AmfEncodeNumber(BYTE* out, double value);
int AmfEncodeBoolean(BYTE* out, int flag);
int AmfEncodeNamedString(BYTE* out, const char* name, const char* text);
int AmfEncodeNamedNumber(BYTE* out, const char* name, double value);
int AmfEncodeNamedBoolean(BYTE* out, const char* name, int flag);
// Bytes an AmfEncodeString of the text takes.
int AmfStringSize(const char* text);

int WriteBigEndian16(BYTE* out, unsigned value);
int WriteBigEndian24(BYTE* out, unsigned value);
int WriteBigEndian32(BYTE* out, unsigned value);
int WriteLittleEndian32(BYTE* out, unsigned value);
int WriteBigEndianDouble(BYTE* out, double value);

// Readers of fields the caller has checked are there.
unsigned ReadBigEndian16(const BYTE* p);
unsigned ReadBigEndian24(const BYTE* p);
unsigned ReadBigEndian32(const BYTE* p);
double ReadBigEndianDouble(const BYTE* p);
bool ReadAmfBoolean(const BYTE* p);
// A 16-bit length and that many bytes (the caller checked length + 2 bytes are there).
CString ReadAmfString(const BYTE* p);
