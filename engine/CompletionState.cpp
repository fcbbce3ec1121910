// engine/CompletionState.cpp
#include "engine/CompletionState.h"
#include <cstring>
#include <vector>

namespace {

const char kRecordName[] = "Completion";
const char kAsideName[] = "CompletionAside";
const wchar_t kAsideNameW[] = L"CompletionAside";

#ifdef ORX_TEST_SEAMS
CompletionPointHook g_pointHook = nullptr;
#endif

} // namespace

bool ReadCompletionRecord(HKEY chList, CompletionRecord* record)
{
    if (!chList)
        return false;
    CompletionRecord r;
    DWORD type = 0, size = sizeof(r);
    if (RegQueryValueExA(chList, kRecordName, NULL, &type, reinterpret_cast<BYTE*>(&r), &size) != ERROR_SUCCESS ||
        size != sizeof(r) || type != REG_NONE)
        return false;
    if (r.step < kStepJoined || r.step > kStepMoved || r.size < 0 || r.skipLead < 0 ||
        r.skipLead > r.size || (r.flags & ~kCompletionGzip))
        return false;
    *record = r;
    return true;
}

LONG WriteCompletionRecord(HKEY chList, const CompletionRecord& record)
{
    if (!chList)
        return ERROR_INVALID_HANDLE;
    LONG rc = RegSetValueExA(chList, kRecordName, 0, REG_NONE, reinterpret_cast<const BYTE*>(&record),
                             sizeof(record));
    RegFlushKey(chList);
    return rc;
}

bool ReadCompletionAside(HKEY chList, std::wstring* path)
{
    path->clear();
    if (!chList)
        return false;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(chList, kAsideNameW, NULL, &type, NULL, &size) != ERROR_SUCCESS || type != REG_SZ ||
        size < 2 || size > 4 * 32768)
        return false;
    std::vector<wchar_t> text(size / 2 + 1, L'\0');
    if (RegQueryValueExW(chList, kAsideNameW, NULL, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
        ERROR_SUCCESS)
        return false;
    path->assign(text.data());
    return !path->empty();
}

LONG WriteCompletionAside(HKEY chList, const std::wstring& path)
{
    if (!chList)
        return ERROR_INVALID_HANDLE;
    LONG rc = RegSetValueExW(chList, kAsideNameW, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                             (DWORD)((path.size() + 1) * sizeof(wchar_t)));
    RegFlushKey(chList);
    return rc;
}

LONG DeleteCompletionAside(HKEY chList)
{
    if (!chList)
        return ERROR_INVALID_HANDLE;
    LONG rc = RegDeleteValueA(chList, kAsideName);
    RegFlushKey(chList);
    return rc;
}

void DeleteCompletionValues(HKEY chList)
{
    if (!chList)
        return;
    RegDeleteValueA(chList, kAsideName);
    RegDeleteValueA(chList, kRecordName);
    RegFlushKey(chList);
}

bool IsCompletionValueName(const char* name)
{
    return name && (_stricmp(name, kRecordName) == 0 || _stricmp(name, kAsideName) == 0);
}

std::string TransformedFileName(const char* workFile)
{
    return std::string(workFile ? workFile : "") + ".orxnew";
}

#ifdef ORX_TEST_SEAMS
void SetCompletionPointHookForTests(CompletionPointHook hook)
{
    g_pointHook = hook;
}
#endif

void CompletionPoint(const char* point)
{
#ifdef ORX_TEST_SEAMS
    if (g_pointHook)
        g_pointHook(point);
#else
    (void)point;
#endif
}
