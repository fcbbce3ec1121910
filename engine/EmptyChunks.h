// engine/EmptyChunks.h
#pragma once
#include <windows.h>
#include <vector>
#include "engine/ChListRecord.h"
#include "engine/RunView.h"

class ChunksList;
class QvErrorHandler;

// The byte ranges of a download still missing, for the progress window's picture; milliseconds of
// the stream for time-based downloads.  Lives on the progress window's thread; it reads a running
// download's chunk list only through the list's locked snapshot.
class EmptyChunks {
public:
    struct Node {
        __int64 start;
        __int64 end;  // inclusive; end = start - 1 for an empty node
        Node* next;
    };

    EmptyChunks();
    ~EmptyChunks();
    EmptyChunks(const EmptyChunks&) = delete;
    EmptyChunks& operator=(const EmptyChunks&) = delete;

    void Erase();
    void Fill(long downloadId);
    void FillFromChunksList(ChunksList& list, double durationSeconds = 0);
    Node* Correct(ChunksList& list, double durationSeconds = 0);
    // The same from a RunView's copy of the list's missing ranges (the progress window's road).
    void FillFromRanges(const std::vector<MissingRange>& ranges);
    Node* Correct(const std::vector<MissingRange>& ranges);

    Node* head;
    int refill;
    QvErrorHandler* log;

private:
    Node* BuildFromRanges(const std::vector<MissingRange>& ranges);
    bool Append(Node*& last, __int64 start, __int64 end);
    void WalkTimes(HKEY chList, ChListRecord rec, __int64 total);
    void WalkBytes(HKEY chList, ChListRecord rec, __int64 total, const char* workFile);
    static void FreeChain(Node* n);
    void Log(const char* text);
};
