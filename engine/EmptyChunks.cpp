// engine/EmptyChunks.cpp
#include "engine/EmptyChunks.h"
#include "engine/ChListRecord.h"
#include "engine/ChunkFile.h"
#include "engine/ChunksList.h"
#include "urlmodel/QvErrorHandler.h"
#include <cstdio>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

struct KeyCloser {
    HKEY key = NULL;
    ~KeyCloser()
    {
        if (key)
            RegCloseKey(key);
    }
};

bool ReadInt64(HKEY key, const char* name, void* out)
{
    DWORD type, size = 8;
    return RegQueryValueExA(key, name, NULL, &type, (BYTE*)out, &size) == ERROR_SUCCESS && size == 8;
}

} // namespace

EmptyChunks::EmptyChunks() : head(NULL), refill(0), log(NULL) {}

EmptyChunks::~EmptyChunks()
{
    Erase();
}

void EmptyChunks::Log(const char* text)
{
    if (log)
        log->Write(text);
}

void EmptyChunks::FreeChain(Node* n)
{
    while (n) {
        Node* next = n->next;
        delete n;
        n = next;
    }
}

void EmptyChunks::Erase()
{
    try {
        FreeChain(head);
        head = NULL;
    } catch (...) {
        Log("Unknown error during EmptyChunks::Erase()\n");
    }
}

void EmptyChunks::Fill(long downloadId)
{
    Erase();
    try {
        char path[96];
        std::snprintf(path, sizeof(path), "Software\\OrvexData\\%ld", downloadId);
        KeyCloser key, chList;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL, &key.key,
                            NULL) != ERROR_SUCCESS)
            return;
        char name[1040];
        DWORD type = 0, length = sizeof(name) - 1;
        if (RegQueryValueExA(key.key, "LocalFileName", NULL, &type, (BYTE*)name, &length) != ERROR_SUCCESS ||
            length < 2) {
            Log("Cannot find old localFileName in registry.\n");
            return;
        }
        name[length] = 0;
        DWORD scheme = 0, size = sizeof(scheme);
        bool timeBased = RegQueryValueExA(key.key, "TPswitch", NULL, &type, (BYTE*)&scheme, &size) == ERROR_SUCCESS &&
                         type == REG_DWORD && scheme == 4;
        __int64 total = 0;
        if (timeBased) {
            double seconds = 0;
            if (!ReadInt64(key.key, "Duration", &seconds)) {
                Log("Cannot find old duration in registry.\n");
                return;
            }
            total = (__int64)(seconds * 1000);
        } else if (!ReadInt64(key.key, "FileSize", &total)) {
            Log("Cannot find old file size in registry.\n");
            return;
        }
        RegFlushKey(key.key);
        std::snprintf(path, sizeof(path), "Software\\OrvexData\\%ld\\ChList", downloadId);
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &chList.key) != ERROR_SUCCESS)
            return;
        ChListRecord rec;
        if (ReadChListRecord(chList.key, "0", &rec) != ERROR_SUCCESS)
            return;
        if (timeBased)
            WalkTimes(chList.key, rec, total);
        else
            WalkBytes(chList.key, rec, total, name);
        refill = 0;
    } catch (...) {
        Log("Unknown error during EmptyChunks::Fill()\n");
    }
}

bool EmptyChunks::Append(Node*& last, __int64 start, __int64 end)
{
    Node* n = new (std::nothrow) Node{start, end, NULL};
    if (!n)
        return false;
    (last ? last->next : head) = n;
    last = n;
    return true;
}

// Milliseconds: each part reaches as far as its keyframe record says.  A chain that turns round
// or runs longer than the key's values ends the picture there.
void EmptyChunks::WalkTimes(HKEY chList, ChListRecord rec, __int64 total)
{
    DWORD limit = CountChListValues(chList) + 1;
    std::set<int> seen;
    Node* last = NULL;
    for (DWORD steps = 0; steps < limit; ++steps) {
        seen.insert(rec.ID);
        __int64 s = (DWORD)rec.startPos;
        BYTE kf[16];
        char kfName[24];
        ChListValueName(kfName, rec.ID, "kf");
        DWORD type, kfSize = sizeof(kf);
        __int64 done = 0;
        if (RegQueryValueExA(chList, kfName, NULL, &type, kf, &kfSize) == ERROR_SUCCESS && kfSize == 16) {
            DWORD t = *(DWORD*)(kf + 8);
            if (t == 0xFFFFFFFF)
                done = total > s ? total - s : 0;
            else if (t > s)
                done = t - s;
            else {
                char line[160];
                std::snprintf(line, sizeof(line), "error in chlist, id=%d, next=%d, starttime=%ld, ts=%ld\n", rec.ID,
                              rec.nextID, (long)s, (long)t);
                Log(line);
            }
        }
        if (!last) {
            if (!Append(last, s + done, total))
                return;
        } else {
            last->end = s;
            if (s + done < total && !Append(last, s + done, total))
                return;
        }
        if (rec.nextID == -1 || seen.count(rec.nextID) || ReadChListRecord(chList, rec.nextID, &rec) != ERROR_SUCCESS)
            return;
    }
}

// Bytes: a part file that cannot be opened is passed over; a record that cannot be read ends the walk.
void EmptyChunks::WalkBytes(HKEY chList, ChListRecord rec, __int64 total, const char* workFile)
{
    try {
        DWORD limit = CountChListValues(chList) + 1;
        std::set<int> seen;
        Node* last = NULL;
        __int64 size0 = 0;
        DWORD error = 0;
        if (!GetFileSizeByName(workFile, &size0, &error)) {
            char line[96];
            std::snprintf(line, sizeof(line), "Error reading first chunk, errcode = %d.\n", (int)error);
            Log(line);
        }
        if (size0 < 0)
            size0 = 0;
        // The first byte still missing after the parts so far; a part that runs into the next one
        // or past the end leaves nothing missing there.
        __int64 from = rec.startPos + size0;
        seen.insert(0);
        for (DWORD steps = 0; steps < limit && rec.nextID != -1 && !seen.count(rec.nextID); ++steps) {
            seen.insert(rec.nextID);
            LONG rc = ReadChListRecord(chList, rec.nextID, &rec);
            if (rc != ERROR_SUCCESS) {
                char line[96];
                std::snprintf(line, sizeof(line), "Error reading registry, errCode = %d. End rebuilding.\n", (int)rc);
                Log(line);
                break;
            }
            std::string part = PartFileName(workFile, rec.ID);
            __int64 partSize = 0;
            if (!GetFileSizeByName(part.c_str(), &partSize, &error)) {
                char line[600];
                std::snprintf(line, sizeof(line), "Error opening file %s, errcode = %ld.\n", part.c_str(), (long)error);
                Log(line);
                continue;
            }
            if (from < rec.startPos && !Append(last, from, rec.startPos - 1))
                return;
            if (rec.startPos + partSize > from)
                from = rec.startPos + partSize;
        }
        if (from < total)
            Append(last, from, total - 1);
    } catch (...) {
        Log("Unknown error during EmptyChunks::Fill()(v2)\n");
    }
}

EmptyChunks::Node* EmptyChunks::BuildFromRanges(const std::vector<MissingRange>& ranges)
{
    Node* first = NULL;
    Node* last = NULL;
    for (const MissingRange& r : ranges) {
        Node* n = new (std::nothrow) Node{r.start, r.end, NULL};
        if (!n)
            break;
        (last ? last->next : first) = n;
        last = n;
    }
    return first;
}

void EmptyChunks::FillFromChunksList(ChunksList& list, double durationSeconds)
{
    std::vector<MissingRange> ranges;
    list.GetMissingRanges(&ranges, durationSeconds);
    FillFromRanges(ranges);
}

void EmptyChunks::FillFromRanges(const std::vector<MissingRange>& ranges)
{
    Erase();
    head = BuildFromRanges(ranges);
    refill = 0;
}

EmptyChunks::Node* EmptyChunks::Correct(ChunksList& list, double durationSeconds)
{
    std::vector<MissingRange> ranges;
    list.GetMissingRanges(&ranges, durationSeconds);
    return Correct(ranges);
}

EmptyChunks::Node* EmptyChunks::Correct(const std::vector<MissingRange>& ranges)
{
    try {
        Node* fresh = BuildFromRanges(ranges);
        if (!fresh)
            return NULL;
        Node* last = fresh;
        while (last->next)
            last = last->next;
        Node* found = head;
        while (found && found->end < last->start)
            found = found->next;
        if (found) {
            if (found->start > last->start)
                last->start = found->start;
            last->end = found->end;
            for (Node* p = found->next; p; p = p->next) {
                Node* copy = new (std::nothrow) Node{p->start, p->end, NULL};
                if (!copy)
                    break;
                last->next = copy;
                last = copy;
            }
        }
        Erase();
        head = fresh;
        return head;
    } catch (...) {
        Log("Unknown error during EmptyChunks::Correct()\n");
        return NULL;
    }
}
