// engine/ChListRecord.h
#pragma once
#include <windows.h>

// One 16-byte value of a download's "ChList" key: a range's part file ID, the ID of the range after
// it (-1 = last) and where the range starts (time-based downloads: start ms low, skip bytes high).
struct ChListRecord {
    int ID;
    int nextID;
    __int64 startPos;
};
static_assert(sizeof(ChListRecord) == 16, "ChList records are 16 bytes on disk");

// "%d", "%da", "%dkf", "sk%d".
void ChListValueName(char out[24], int id, const char* suffix = "");
void ChListSkipName(char out[24], int id);

// Reads a record; a value of another size or type counts as missing (ERROR_INVALID_DATA).
LONG ReadChListRecord(HKEY key, const char* name, ChListRecord* record);
LONG ReadChListRecord(HKEY key, int id, ChListRecord* record);
LONG WriteChListRecord(HKEY key, const char* name, const ChListRecord& record);
LONG WriteChListRecord(HKEY key, int id, const ChListRecord& record);
LONG DeleteChListValue(HKEY key, const char* name);
bool ReadChListDword(HKEY key, const char* name, DWORD* value);
LONG WriteChListDword(HKEY key, const char* name, DWORD value);
// Number of values in the key (bounds every walk of a chain); 0 when it cannot be read.
DWORD CountChListValues(HKEY key);
// The largest decimal ID any value name of the key starts with ("7", "7a", "7kf"); -1 for none.
int LargestChListId(HKEY key);

// "Software\OrvexData\<id>\ChList", or the grabber item's form when id is 0; false with neither.
bool BuildChListKeyPath(long downloadId, long project, long item, char out[160]);
