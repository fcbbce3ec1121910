// engine/ProgressBound.h
#pragma once
#include <windows.h>

// The bounds every protocol puts on a peer that keeps failing.  Bytes count as progress only when
// they take the run (or the connection) past the most it ever had: a restart that fetches again
// what a cut dropped brings nothing new.

// One connection's attempts: a connect, a reconnect or a restart of its range.  An attempt that
// ends without a new byte of the file counts; kMaxEmptyAttempts of them in a row and the range
// fails (the run goes on with the other connections, or ends with its last result).
class AttemptCounter {
public:
    enum { kMaxEmptyAttempts = 10 };

    // A new attempt begins; `brought` is every byte the connection has written so far (it never
    // goes back).  False once the attempts in a row that brought nothing pass the bound.
    bool Begin(__int64 brought);
    // The connection takes other work (a new range, a fresh run): its count starts again.
    void Reset();
    int Empty() const { return m_empty; }

private:
    __int64 m_mark = -1;
    int m_empty = 0;
};

// A whole run's progress: ended once its bytes have not passed their highest for the bound.
class RunProgressWatch {
public:
    enum { kDefaultStallMs = 300 * 1000 };

    void Start(__int64 nowMs, __int64 bytes);
    // One look per loop turn with the run's bytes on disk: true once they have stood at or below
    // their highest for longer than the bound.
    bool Stalled(__int64 nowMs, __int64 bytes);
    __int64 SinceProgressMs(__int64 nowMs) const { return nowMs - m_sinceMs; }

private:
    __int64 m_highest = 0;
    __int64 m_sinceMs = 0;
};

// The run's bound without a new byte (kDefaultStallMs unless a test set another).
__int64 RunStallBoundMs();
#ifdef ORX_TEST_SEAMS
// Test builds only: 0 restores the default.
void SetRunStallBoundForTests(__int64 ms);
#endif
