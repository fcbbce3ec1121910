// foundation/ElevatedFileOps.cpp
#include "foundation/ElevatedFileOps.h"

IGlobalInterfaceTable* g_globalInterfaceTable = NULL;
DWORD g_uiThreadId = 0;
HWND g_elevationHostWindow = NULL;
int g_elevationReason = 1;

// First cut: plain calls only; the agent road follows.
int MoveFileElevated(const wchar_t* source, const wchar_t* destination, int)
{
    return MoveFileW(source, destination) ? 1 : 0;
}

int DeleteFileElevated(const wchar_t* path, int)
{
    return DeleteFileW(path) ? 1 : 0;
}

int FileExistsElevated(const wchar_t* path, int)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
}

int CreateDirectoryElevated(const wchar_t* path, int)
{
    return CreateDirectoryW(path, NULL) ? 1 : 0;
}

void CreateElevatedAgent() {}

HRESULT GetElevatedAgent(IOrxEFSAgent** agent)
{
    if (agent)
        *agent = NULL;
    return E_ACCESSDENIED;
}

void ReleaseElevatedAgent() {}
void OnCreateElevatedAgentRequest() {}
void SetElevationStopEvent(HANDLE) {}
bool IsProcessElevated() { return false; }
bool IsProtectedPath(const wchar_t*) { return false; }

HRESULT CreateElevatedInstance(HWND, REFCLSID, REFIID, void** object)
{
    if (object)
        *object = NULL;
    return E_NOTIMPL;
}

void ResetElevationFacts() {}
