// engine/CompletionState.h
#pragma once
#include <windows.h>
#include <string>

// How a download that has all its bytes becomes its file, the same for every protocol:
//
//  1. The session's chunk list joins the parts into the working file (ChunksList::JoinFile): the
//     first part is never copied, the others are appended in large blocks, flushed to the disk at
//     once, and only then dropped one by one; record "0" always names the first part not yet
//     dropped, so a kill inside the join leaves a chain that the next start's rebuild finishes
//     (cutting the working file back to where that part begins).
//  2. With the last part in, the list writes the completion record "joined" (the file's size, the
//     leading bytes that are not the file's, whether the body is gzip) before it clears the other
//     records of the key.  From then on the record, not the chain, says what is left.
//  3. When bytes are to be cut or decoded, the controller writes the file anew beside the working
//     file ("<working file>.orxnew"), records "transformed" and lets the new file replace it.
//  4. It records "moving" (and where it set aside a file that had the target's name), moves the
//     file to its chosen name last, records "moved", stores the status complete and clears the key.
//
// The record lives in the download's ChList key, beside the ranges' records.  A start that finds
// it finishes only the steps left (SessionManager::StartDownload); a record that the files on disk
// do not bear out is dropped, and the download resumes from the bytes that are really there.
enum CompletionStep : DWORD {
    kStepNone = 0,
    kStepJoined = 1,       // every byte is in the working file
    kStepTransformed = 2,  // the cut or decoded file is complete beside the working file
    kStepMoving = 3,       // the file goes to its name
    kStepMoved = 4,        // the file is at its name
};

enum CompletionFlag : DWORD {
    kCompletionGzip = 1,  // the body is gzip-encoded and decoded before the move
};

// The value "Completion" (REG_NONE, 24 bytes, little-endian).
struct CompletionRecord {
    DWORD step;
    DWORD flags;
    __int64 size;      // bytes of the file at this step
    __int64 skipLead;  // bytes at the start of the joined file that precede the real file
};
static_assert(sizeof(CompletionRecord) == 24, "the completion record is 24 bytes on disk");

// False when the value is missing, of another size or type, or names no known step.
bool ReadCompletionRecord(HKEY chList, CompletionRecord* record);
// Written and flushed before the step it announces.
LONG WriteCompletionRecord(HKEY chList, const CompletionRecord& record);
// "CompletionAside": where a file that had the target's name was set aside while moving.
bool ReadCompletionAside(HKEY chList, std::wstring* path);
LONG WriteCompletionAside(HKEY chList, const std::wstring& path);
LONG DeleteCompletionAside(HKEY chList);
// Removes the record and its aside name.
void DeleteCompletionValues(HKEY chList);
// True for the value names above (kept when a join clears the ranges' records).
bool IsCompletionValueName(const char* name);

// "<working file>.orxnew": where the cut or decoded file is written.
std::string TransformedFileName(const char* workFile);

// What a chunk list needs of its download while it joins; the driver sets it (null: nothing).
class CompletionObserver {
public:
    virtual ~CompletionObserver() {}
    // The join begins: the download is assembling its file (status 5).
    virtual void OnJoining() = 0;
    // Every part is in the working file; the record is stored when the list has a key.
    virtual void OnJoined(const CompletionRecord& record) = 0;
    // A stop ends the join between two blocks; what is joined so far stays joined.
    virtual bool StopRequested() = 0;
};

// Tests (test builds only): every point between two steps that cannot be undone is announced here by name ("join:
// part appended", "joined", "transformed", "move: set aside", "moved", ...), so that a test can
// end its process at a chosen one.  Null: nothing.
typedef void (*CompletionPointHook)(const char* point);
void SetCompletionPointHookForTests(CompletionPointHook hook);
void CompletionPoint(const char* point);
