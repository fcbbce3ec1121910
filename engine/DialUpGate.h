// engine/DialUpGate.h
#pragma once
#include "scheduler/CDUP.h"

// Made on the stack around one EnsureConnected call, in front of every connect.
class DialUpGate {
public:
    DialUpGate() {}
    ~DialUpGate() {}
    // 0 when connected; 30056 without a dial-up manager; while another download dials, that dial's
    // result; else the result of dialing the default entry.  Only one dial runs at a time: the
    // dialing mark is tested and taken in one step.
    int EnsureConnected(CDUP* dup);
};
