// foundation/FixedText.cpp
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct FixedTextDefault {
    LangTextId id;
    const char* english;
};

constexpr FixedTextDefault kDefaults[] = {
#include "foundation/FixedTextTable.inc"
};
constexpr int kDefaultCount = sizeof(kDefaults) / sizeof(kDefaults[0]);

constexpr bool DefaultsAreInIdOrder()
{
    for (int i = 1; i < kDefaultCount; ++i)
        if (kDefaults[i - 1].id >= kDefaults[i].id)
            return false;
    return true;
}
static_assert(DefaultsAreInIdOrder(), "the lookup is a binary search");

constexpr FixedTextDefault kSpeedLimiterPopup = {34033, "Speed Limiter"};

// A text an entry has held.  Texts are never freed while the process runs: a worker thread may still
// be formatting with one after the user-interface thread has switched the language.
struct HeldText {
    HeldText* next;
    char text[1];
};

struct Entry {
    std::atomic<const char*> current;  // null until first set: reads as ""
    HeldText* held;                    // touched by the writer only
};

// Zero-initialised before any code runs, never destroyed: readers stay safe during static destruction.
Entry g_entries[kDefaultCount];
Entry g_speedLimiterPopup;

int FindDefault(int id)
{
    int lo = 0, hi = kDefaultCount - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (kDefaults[mid].id == id)
            return mid;
        if (kDefaults[mid].id < id)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

const char* Read(const Entry& entry)
{
    const char* text = entry.current.load(std::memory_order_acquire);
    return text ? text : "";
}

// English texts are stored as the constants themselves; any other text as a held copy, one per
// distinct text and entry, so switching between languages costs no memory after the first time.
void Store(Entry& entry, const char* english, const char* text)
{
    const char* stored = NULL;
    if (std::strcmp(text, english) == 0) {
        stored = english;
    } else if (!*text) {
        stored = "";
    } else {
        for (HeldText* h = entry.held; h && !stored; h = h->next)
            if (std::strcmp(h->text, text) == 0)
                stored = h->text;
        if (!stored) {
            size_t length = std::strlen(text);
            HeldText* h = static_cast<HeldText*>(std::malloc(sizeof(HeldText) + length));
            if (!h)
                return;  // out of memory: the entry keeps its text
            std::memcpy(h->text, text, length + 1);
            h->next = entry.held;
            entry.held = h;
            stored = h->text;
        }
    }
    entry.current.store(stored, std::memory_order_release);
}

enum ArgClass { kArgInt, kArgInt64, kArgDouble, kArgString, kArgWideString, kArgPointer };

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Widths and precisions a translation may use for layout ("%-30s", "%05lu", "%.2f").  Larger ones
// would make a formatted text of any size ("%999999999s" asks for a gigabyte).
const int kMaxFieldWidth = 32;

// Reads a decimal width or precision; false when it exceeds kMaxFieldWidth.
bool ReadFieldNumber(const char*& q)
{
    int value = 0;
    while (IsDigit(*q)) {
        if (value <= kMaxFieldWidth)
            value = value * 10 + (*q - '0');
        ++q;
    }
    return value <= kMaxFieldWidth;
}

// The next conversion of a printf format, in the run-time library's syntax: 1 with the class of the
// argument it takes, 0 at the end of the text, -1 for %n, a '*' width or precision, one above
// kMaxFieldWidth, or anything that is not a plain conversion (an old run-time library would read
// its arguments differently).
int NextConversion(const char*& p, ArgClass* cls)
{
    for (;;) {
        const char* q = std::strchr(p, '%');
        if (!q) {
            p += std::strlen(p);
            return 0;
        }
        ++q;
        if (*q == '%') {
            p = q + 1;
            continue;
        }
        while (*q && std::strchr("-+ #0", *q))
            ++q;
        if (*q == '*' || !ReadFieldNumber(q))
            return -1;
        if (*q == '.') {
            ++q;
            if (*q == '*' || !ReadFieldNumber(q))
                return -1;
        }
        enum { kNone, kShort, kLong, kInt32, kInt64 } size = kNone;
        if (q[0] == 'I' && q[1] == '6' && q[2] == '4') {
            size = kInt64;
            q += 3;
        } else if (q[0] == 'I' && q[1] == '3' && q[2] == '2') {
            size = kInt32;
            q += 3;
        } else if (*q == 'h') {
            size = kShort;
            ++q;
        } else if (*q == 'l') {
            size = kLong;
            ++q;
        }
        switch (*q) {
        case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
            *cls = size == kInt64 ? kArgInt64 : kArgInt;
            break;
        case 'c':
            if (size != kNone && size != kShort)
                return -1;
            *cls = kArgInt;
            break;
        case 's':
            if (size == kInt32 || size == kInt64)
                return -1;
            *cls = size == kLong ? kArgWideString : kArgString;
            break;
        case 'e': case 'E': case 'f': case 'g': case 'G': case 'a': case 'A':
            if (size != kNone && size != kLong)
                return -1;
            *cls = kArgDouble;
            break;
        case 'p':
            if (size != kNone)
                return -1;
            *cls = kArgPointer;
            break;
        default:
            return -1;
        }
        p = q + 1;
        return 1;
    }
}

// True when the text takes exactly the arguments of the English format, in the same order.
bool ConversionsMatch(const char* english, const char* text)
{
    for (;;) {
        ArgClass a = kArgInt, b = kArgInt;
        int ra = NextConversion(english, &a);
        int rb = NextConversion(text, &b);
        if (ra < 0 || rb < 0 || ra != rb)
            return false;
        if (ra == 0)
            return true;
        if (a != b)
            return false;
    }
}

bool IsMailLinkText(int id) { return id >= 20442 && id <= 20444; }

// The download result handling formats 20156 with four strings after turning its first "%I64d"
// (or, when it has none, its first "%ld") into "%s"; translations may carry either there.
const int kSizeAsTextId = 20156;

std::string SizeConversionAsText(const char* text)
{
    std::string s = text;
    size_t at = s.find("%I64d");
    size_t length = 5;
    if (at == std::string::npos) {
        at = s.find("%ld");
        length = 3;
    }
    if (at != std::string::npos)
        s.replace(at, length, "%s");
    return s;
}

bool TranslationFits(int id, const char* english, const char* text)
{
    if (id == kSizeAsTextId)
        return ConversionsMatch(SizeConversionAsText(english).c_str(), SizeConversionAsText(text).c_str());
    return ConversionsMatch(english, text);
}

// Command and page texts of dialogs and menus that the language manager also keeps.
bool AlsoEntersLanguageTable(int id) { return id == 334 || id == 335 || (id >= 34033 && id <= 34035); }

} // namespace

const char* GetFixedText(LangTextId id)
{
    int i = FindDefault(id);
    return i < 0 ? "" : Read(g_entries[i]);
}

const char* GetFixedPopupText(LangTextId id)
{
    return id == kSpeedLimiterPopup.id ? Read(g_speedLimiterPopup) : "";
}

void ResetFixedTextsToEnglish()
{
    for (int i = 0; i < kDefaultCount; ++i)
        if (kDefaults[i].id != 20442 && kDefaults[i].id != 20443)
            g_entries[i].current.store(kDefaults[i].english, std::memory_order_release);
    g_speedLimiterPopup.current.store(kSpeedLimiterPopup.english, std::memory_order_release);
}

bool CheckFixedTextLine(int kind, int id, const char* text)
{
    int i = FindDefault(id);
    if (i < 0)
        return false;
    if (!text)
        text = "";
    bool popup = id == kSpeedLimiterPopup.id && kind == kFixedTextPopupLine;
    const char* english = popup ? kSpeedLimiterPopup.english : kDefaults[i].english;
    // An empty text formats to nothing whatever the arguments, so a line without text always fits.
    if (!*text || IsMailLinkText(id) || TranslationFits(id, english, text))
        return true;
    char line[128];
    std::snprintf(line, sizeof(line),
                  "Language text %s%d refused: its format conversions differ from the English text\n",
                  popup ? "m" : "", id);
    GlobalErrorLog().Write(line, 1);
    return false;
}

bool ApplyFixedTextLine(int kind, int id, const char* text)
{
    int i = FindDefault(id);
    if (i < 0)
        return LanguageLineEntersTable(id);
    if (CheckFixedTextLine(kind, id, text)) {
        bool popup = id == kSpeedLimiterPopup.id && kind == kFixedTextPopupLine;
        Store(popup ? g_speedLimiterPopup : g_entries[i], popup ? kSpeedLimiterPopup.english : kDefaults[i].english,
              text ? text : "");
    }
    return AlsoEntersLanguageTable(id);
}

bool IsFixedTextId(LangTextId id)
{
    return FindDefault(id) >= 0;
}

bool LanguageLineEntersTable(int id)
{
    return !IsFixedTextId(id) || AlsoEntersLanguageTable(id);
}

void SetFixedText(LangTextId id, const char* text)
{
    int i = FindDefault(id);
    if (i >= 0)
        Store(g_entries[i], kDefaults[i].english, text ? text : "");
}
