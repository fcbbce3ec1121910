// grabber_helper/GrabberHlpCmdLine.h
#pragma once
#include "platform/mfc/CString.h"
#include "platform/mfc/CWinApp.h"

// The helper's options as the engine writes them: an option (after "/" or "-", any case) names the
// field that the next parameter fills.
class GrabberHlpCmdLine : public CCommandLineInfo {
public:
    void ParseParam(const char* lpszParam, BOOL bFlag, BOOL bLast) override;

    CString u, fn, ct, cp, lb, ok, cb;
    int a = 2;
    long w = 0, fl = 0, i = 0;

private:
    enum Field { kNone, kA, kW, kFl, kI, kU, kFn, kCt, kCp, kLb, kOk, kCb };
    Field m_next = kNone;
};

// A decimal number as the helper reads its options: optional sign, then digits up to the first
// other character; no digits, or a value outside the 32-bit range, gives 0.
long ParseOptionNumber(const char* text);
