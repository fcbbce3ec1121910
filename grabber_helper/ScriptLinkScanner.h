// grabber_helper/ScriptLinkScanner.h
#pragma once
#include "platform/mfc/CString.h"
#include <vector>

// The small lexical scanner that finds addresses in script text and onclick handlers: quoted
// absolute addresses anywhere in the code, and any quoted value given to window.open,
// window.navigate, location.href or .src; nothing in comments, nothing joined on by "+".
class ScriptLinkScanner {
public:
    // At most this many addresses for one page, whatever its scripts hold.
    static const size_t kMaxLinks = 100000;

    // Appends the addresses found in text[0, length) to ScriptLinkList.
    void ScanScriptForLinks(const char* text, __int64 length);

    std::vector<CString> ScriptLinkList;

private:
    enum State {
        kCode = 1,
        kDoubleQuoted = 2,
        kSingleQuoted = 4,
        kAfterCall = 8,
        kAfterProperty = 16,
        kExpectValue = 32,
        kLineComment = 64,
        kBlockComment = 128,
        kInnerQuote = 256
    };
    // One step at m_pos; false ends the scan.
    bool Step();
    bool StepCode();
    bool StepQuoted();
    bool StepInnerQuote();
    bool StepExpecting(char wanted);
    bool StepValue();
    bool SkipBlanks(__int64* pos) const;
    bool CommentStarts();
    int QuoteKindAt(__int64 pos) const;
    __int64 FindQuote(__int64 from) const;
    void Add(__int64 begin, __int64 end, bool onlyUrlLike);

    const char* m_text = nullptr;
    __int64 m_length = 0;
    __int64 m_pos = 0;
    int m_state = kCode;
    int m_returnState = kCode;
    int m_quoteKind = 0;  // 1 apostrophe, 2 double quote, 3 and 4 the same after a backslash
};
