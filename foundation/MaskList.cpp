// foundation/MaskList.cpp
#include "foundation/MaskList.h"
#include "platform/TextHelpers.h"
#include <cstring>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool StartsWithWww(const char* text)
{
    return StartsWithNoCase(text, "www.");
}

bool MatchOne(const char* mask, const char* address, int wwwBoth)
{
    if (mask[0] != '*') {
        // A mask that names its own scheme is compared with the whole address.
        const char* maskScheme = std::strstr(mask, ":/");
        if (!maskScheme || maskScheme - mask > 5) {
            const char* afterScheme = std::strstr(address, "://");
            if (afterScheme)
                address = afterScheme + 3;
        }
    }
    if (wwwBoth) {
        if (StartsWithWww(address))
            address += 4;
        if (StartsWithWww(mask))
            mask += 4;
    } else if (!StartsWithWww(mask) && StartsWithWww(address)) {
        address += 4;
    }

    const char* star = std::strchr(mask, '*');
    size_t headLength = star ? static_cast<size_t>(star - mask) : std::strlen(mask);
    if (!EqualsNoCase(address, mask, headLength))
        return false;
    if (!star)
        return address[headLength] == 0;
    const char* position = address + headLength;
    for (;;) {
        const char* segment = star + 1;
        if (!*segment || *segment == '*')
            return true;
        star = std::strchr(segment, '*');
        size_t length = star ? static_cast<size_t>(star - segment) : std::strlen(segment);
        const char* found = NULL;
        for (const char* p = position; *p; ++p) {
            if (std::strncmp(p, segment, length) == 0) {
                found = p;
                break;
            }
        }
        if (!found)
            return false;
        position = found + length;
        if (!star)
            return true;
    }
}

} // namespace

MaskList::MaskList() : enabled(false) {}

MaskList::~MaskList() {}

void MaskList::Parse(const char* text)
{
    sourceText = text;
    masks.RemoveAll();
    sourceText.TrimRight(" \t\r\n");
    if (sourceText.IsEmpty()) {
        enabled = false;
        return;
    }
    const char* p = sourceText;
    for (;;) {
        const char* end = std::strchr(p, ';');
        size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
        if (length > 0)
            masks.Add(CString(p, static_cast<int>(length)) + "*");
        if (!end)
            break;
        p = end + 1;
        while (IsBlank(*p))
            ++p;
        if (!*p)
            break;
    }
}

int MaskList::Match(const char* address, int wwwBoth) const
{
    if (!address)
        return 0;
    for (INT_PTR i = 0; i < masks.GetSize(); ++i) {
        if (MatchOne(masks[i], address, wwwBoth))
            return 1;
    }
    return 0;
}
