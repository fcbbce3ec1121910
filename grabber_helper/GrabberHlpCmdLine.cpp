// grabber_helper/GrabberHlpCmdLine.cpp
#include "grabber_helper/GrabberHlpCmdLine.h"
#include "platform/TextHelpers.h"
#include <climits>

long ParseOptionNumber(const char* text)
{
    if (!text)
        return 0;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    __int64 value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // A window handle or an id never needs more; a longer run is no value of ours.
        if (value > static_cast<__int64>(LONG_MAX) + 1)
            return 0;
    }
    if (negative)
        value = -value;
    if (value > LONG_MAX || value < LONG_MIN)
        return 0;
    return static_cast<long>(value);
}

void GrabberHlpCmdLine::ParseParam(const char* lpszParam, BOOL bFlag, BOOL)
{
    static const struct {
        const char* name;
        Field field;
    } kOptions[] = {{"a", kA},   {"w", kW},   {"fl", kFl}, {"i", kI},   {"u", kU},  {"fn", kFn},
                    {"ct", kCt}, {"cp", kCp}, {"lb", kLb}, {"ok", kOk}, {"cb", kCb}};
    if (!lpszParam)
        return;
    if (bFlag) {
        // An option right after an option leaves both unfilled.
        if (m_next != kNone) {
            m_next = kNone;
            return;
        }
        for (const auto& option : kOptions) {
            if (EqualsNoCase(lpszParam, option.name))
                m_next = option.field;
        }
        return;
    }
    Field field = m_next;
    m_next = kNone;
    switch (field) {
    case kA: a = static_cast<int>(ParseOptionNumber(lpszParam)); break;
    case kW: w = ParseOptionNumber(lpszParam); break;
    case kFl: fl = ParseOptionNumber(lpszParam); break;
    case kI: i = ParseOptionNumber(lpszParam); break;
    case kU: u = lpszParam; break;
    case kFn: fn = lpszParam; break;
    case kCt: ct = lpszParam; break;
    case kCp: cp = lpszParam; break;
    case kLb: lb = lpszParam; break;
    case kOk: ok = lpszParam; break;
    case kCb: cb = lpszParam; break;
    case kNone: break;
    }
}
