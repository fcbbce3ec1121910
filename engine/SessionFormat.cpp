// engine/SessionFormat.cpp
// The format check and description of the received file, and the parts that repeat the file's start.
#include "engine/Session.h"
#include "engine/CContentTypeChecker.h"
#include "engine/Connection.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <cstring>
#include <functional>
#include <set>
#include <vector>
#include <string>

namespace {

std::string AnsiToUtf8(const char* text)
{
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, NULL, 0);
    if (n <= 1)
        return std::string();
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], n);
    int m = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, NULL, 0, NULL, NULL);
    std::string out(m > 0 ? m : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &out[0], m, NULL, NULL);
    out.resize(m > 0 ? m - 1 : 0);
    return out;
}

bool ReadAt(const char* path, __int64 offset, BYTE* buffer, DWORD n, DWORD* got)
{
    *got = 0;
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER at;
    at.QuadPart = offset;
    bool ok = SetFilePointerEx(h, at, NULL, FILE_BEGIN) && ReadFile(h, buffer, n, got, NULL);
    CloseHandle(h);
    return ok;
}

} // namespace

int Session::CheckFormat()
{
    int result = 0;
    if (!url || (url->fGDFB != 2 && url->fGDFE != 2))
        return 0;
    CContentTypeChecker checker;
    const char* extension = url->extension;
    if (url->fGDFB == 2) {
        try {
            CString text;
            BYTE isUtf8 = 0;
            result = checker.Check(extension, url->localFileName, text, isUtf8, fileSize, 0);
            if (result != 1 && result != 3)
                AddDescription(result, isUtf8, text, 1);
            else if (result == 1)
                url->fGDFB = 3;  // not this format: it is not read again on every pass
        } catch (...) {
            Log("Unknown error during Session::CheckFormat(), ctc.Check(...)\n");
        }
    }
    if (url->fGDFE == 2 && endPartFile) {
        if (lstrcmpiA(extension, ".zip") != 0) {
            CString text;
            if (checker.CheckEnd(extension, endPartFile, text) == 0)
                AddDescription(result, 0, text, 0);
            url->fGDFE = 3;
        } else if (Wnd(infoWnd)) {
            bool pending = chunks.head ? !chunks.AllCompleted() : chunks.rebuilt != 0;
            if (pending)
                return result;
            int zip = CFormatParsing::FillZipFormatStruct(&url->zipDirectory, fileSize, endPartFile, chunks.head);
            if (zip == 0)
                SendMessageA(Wnd(infoWnd), WM_COMMAND, ID_ZIP_PREVIEW_READY, (LPARAM)chunks.downloadId);
            else if (zip == 7) {
                chunks.SetZipCentralDir(chunks.zipPos, 1);
                return 7;
            }
            url->fGDFE = 3;
            if (downloadKey)
                RegSetValueExA(downloadKey, "fGDFE", 0, REG_DWORD, (const BYTE*)&url->fGDFE, sizeof(DWORD));
        }
    }
    return result;
}

int Session::AddDescription(int code, int isUtf8, const char* text, int fromBeginning)
{
    try {
        if (!url)
            return 0;
        (fromBeginning ? url->fGDFB : url->fGDFE) = 3;
        if (text && text[0]) {
            std::string description = url->description ? url->description : "";
            if (!description.empty()) {
                if (!url->utf8Description) {
                    description = AnsiToUtf8(description.c_str());
                    url->utf8Description = 1;
                }
                if (std::strncmp(text, ", ", 2) != 0)
                    description += ", ";
            }
            description += isUtf8 ? std::string(text) : AnsiToUtf8(text);
            url->utf8Description = 1;
            int rc = url->set_description(description.c_str());
            if (rc)
                return rc;
            if (HWND wnd = Wnd(ownerWnd))
                SendMessageA(wnd, WM_COMMAND, ID_DESCRIPTION_CHANGED, (LPARAM)chunks.downloadId);
            if (HWND wnd = Wnd(infoWnd))
                SendMessageA(wnd, WM_COMMAND, ID_DESCRIPTION_CHANGED, (LPARAM)chunks.downloadId);
            if (code == 5)
                url->fGDFE = 3;
        }
        if (downloadKey) {
            if (fromBeginning)
                RegSetValueExA(downloadKey, "fGDFB", 0, REG_DWORD, (const BYTE*)&url->fGDFB, sizeof(DWORD));
            if (!fromBeginning || code == 5)
                RegSetValueExA(downloadKey, "fGDFE", 0, REG_DWORD, (const BYTE*)&url->fGDFE, sizeof(DWORD));
        }
        return 0;
    } catch (...) {
        Log("Unknown error during Session::AddDescription(...)\n");
        return -1;
    }
}

// A match over n bytes: 512, or 64 once the sample has matched before; a comparison too short to
// count still matches when more than 260 bytes were read.
bool Session::SampleMatches(const BYTE* data, int n)
{
    int len = url->fileStartSampleLength;
    int m = n < len ? n : len;
    if (m <= 0 || std::memcmp(data, url->fileStartSample, m) != 0)
        return false;
    if (m >= 512 || (m >= 64 && url->fileStartHitCount > 0)) {
        url->fileStartCompareCount++;
        if (m < 512)
            url->fileStartHitCount++;
        return true;
    }
    return n > 260;
}

bool Session::ComparePartWithSample(const char* path, __int64 offset)
{
    BYTE buffer[kFileStartSampleSize];
    DWORD got = 0;
    if (offset < 0 || !ReadAt(path, offset, buffer, sizeof(buffer), &got) || got == 0)
        return false;
    return SampleMatches(buffer, (int)got);
}

// Whether any part after the first begins with the file's start: the server ignored a range.
bool Session::AnyPartRepeatsFileStart()
{
    for (ChunksListItem* p = chunks.head->next; p; p = p->next) {
        if (ComparePartWithSample(p->fileName, 0))
            return true;
        if (p->m_recordStart != p->startPos && ComparePartWithSample(p->fileName, p->startPos - p->m_recordStart))
            return true;
        if (p->conn && p->conn->start != p->startPos && p->conn->start != p->m_recordStart &&
            ComparePartWithSample(p->fileName, p->conn->start - p->m_recordStart))
            return true;
    }
    if (!chunks.rebuilt || !chunks.hKey)
        return false;
    bool match = false;
    ForEachStoredPart([&](int id) {
        if (!match)
            match = ComparePartWithSample(PartFileName(chunks.head->fileName, id).c_str(), 0);
    });
    return match;
}

// Calls f with the ID of every record after "0" in chain order; a loop or a broken link ends it.
void Session::ForEachStoredPart(const std::function<void(int)>& f)
{
    ChListRecord rec;
    std::set<int> seen;
    DWORD limit = CountChListValues(chunks.hKey) + 1;
    if (ReadChListRecord(chunks.hKey, "0", &rec) != ERROR_SUCCESS)
        return;
    for (DWORD steps = 0; steps < limit && rec.nextID != -1 && !seen.count(rec.nextID); ++steps) {
        seen.insert(rec.nextID);
        if (ReadChListRecord(chunks.hKey, rec.nextID, &rec) != ERROR_SUCCESS)
            return;
        if (rec.ID != 0)
            f(rec.ID);
    }
}

void Session::DropChunksMatchingFileStart()
{
    try {
        if (!url || url->fileStartSampleLength < kFileStartSampleSize || !chunks.head)
            return;
        bool allZero = true;
        for (int i = 0; i < kFileStartSampleSize && allZero; ++i)
            allZero = url->fileStartSample[i] == 0;
        if (allZero || !AnyPartRepeatsFileStart())
            return;
        Log("Some chunks matched with start of file! Deleting all, except first.\n");
        ChunksListItem* head = chunks.head;
        // Stored parts not yet handed out repeat the start as well: their files go with their records.
        std::vector<int> stored;
        if (chunks.hKey)
            ForEachStoredPart([&](int id) { stored.push_back(id); });
        // Record "0" alone names the first part before any other record or part goes: a kill in
        // between leaves a chain that keeps the first part's bytes.
        head->m_recordNext = -1;
        head->WriteRecord();
        {
            CSingleLock lock(&chunks.m_lock, TRUE);
            while (ChunksListItem* p = head->next) {
                head->next = p->next;
                if (p->conn) {
                    p->conn->RestartOnNLM();
                    p->conn->partFile.Close();
                    if (p->conn->lpListItem == p)
                        p->conn->lpListItem = NULL;
                }
                if (DeleteFileA(p->fileName))
                    LogFormat(log, "Deleting temp file %s\n", p->fileName);
                else
                    LogFormat(log, "Could not delete temp file %s\n", p->fileName);
                if (p->altervative) {
                    DeleteFileA(p->altervative->fileName);
                    delete p->altervative;
                }
                delete p;
            }
            chunks.tail = head;
            chunks.zipItem = NULL;
        }
        for (int id : stored)
            DeleteFileA(PartFileName(head->fileName, id).c_str());
        chunks.DropRecordsButFirst();
        if (head->conn) {
            head->conn->end = head->conn->fileSize > 0 ? head->conn->fileSize - 1 : 0;
            // The first part's bytes from before this run count as well.
            downloaded = head->conn->start + head->conn->received;
        }
        chunks.resumedBytes = 0;
        chunks.rebuilt = 0;
        chunks.fromRegistry = 0;
    } catch (...) {
        Log("Unknown error during Session::DropChunksMatchingFileStart()\n");
    }
}
