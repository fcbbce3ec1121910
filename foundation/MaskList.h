// foundation/MaskList.h
#pragma once
#include "platform/mfc/CArray.h"
#include "platform/mfc/CString.h"

// ';'-separated address masks typed by the user, each a prefix pattern with '*' wildcards.
class MaskList {
public:
    MaskList();
    virtual ~MaskList();
    MaskList(const MaskList&) = delete;
    MaskList& operator=(const MaskList&) = delete;

    // Replaces the masks by those of the text; an empty or blank text clears enabled.
    void Parse(const char* text);
    // 1 when the address matches at least one mask; wwwBoth ignores a leading "www." on both sides.
    int Match(const char* address, int wwwBoth) const;

    CStringArray masks;  // in the order typed, each ending with '*'
    CString sourceText;  // the text last parsed, less its trailing white space
    bool enabled;        // set by the owner; the owner tests it before Match
};
