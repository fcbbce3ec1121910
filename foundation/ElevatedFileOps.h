// foundation/ElevatedFileOps.h
#pragma once
#include <windows.h>
#include <objidl.h>

struct IOrxEFSAgent;

// Set by the main window when it starts: the global interface table, the user-interface thread and
// the window that creates the agent on request.  Until the table exists every wrapper is a plain call.
extern IGlobalInterfaceTable* g_globalInterfaceTable;
extern DWORD g_uiThreadId;
extern HWND g_elevationHostWindow;

// 1 (default): the consent dialog speaks of saving files in the chosen location; 2: of an operation
// in general.  Callers that elevate for something else set 2 around their calls and 1 afterwards.
extern int g_elevationReason;

// Posted by a worker thread to g_elevationHostWindow (lParam 0); the window answers it by calling
// OnCreateElevatedAgentRequest.
enum { ID_CREATE_ELEVATED_AGENT = 5198 };

// Each returns 1 on success and 0 on failure with the thread's last error set.  allowElevation is 1
// where the program acts for the user on a user-chosen path; with 0 a protected path fails at once
// with ERROR_ACCESS_DENIED and no question is asked.
int MoveFileElevated(const wchar_t* source, const wchar_t* destination, int allowElevation);
int DeleteFileElevated(const wchar_t* path, int allowElevation);
// 1 when the file or folder exists.
int FileExistsElevated(const wchar_t* path, int allowElevation);
// An existing folder fails with ERROR_ALREADY_EXISTS.
int CreateDirectoryElevated(const wchar_t* path, int allowElevation);

// User-interface thread only: asks for consent and, when given, creates and registers the agent.
void CreateElevatedAgent();
// Any thread: S_OK with an interface the caller releases, E_ACCESSDENIED when there is no agent.
// COM must be initialised on the calling thread.
HRESULT GetElevatedAgent(IOrxEFSAgent** agent);
// Revokes and releases the agent and the table; the main window calls it when it is destroyed.
// Workers still waiting for the agent are woken and get no agent.
void ReleaseElevatedAgent();
// The main window's handler of ID_CREATE_ELEVATED_AGENT: creates the agent for the workers that are
// waiting and wakes every one of them.
void OnCreateElevatedAgentRequest();
// A download thread names the event its stop sets (manual-reset; NULL for none), so that waiting for
// the user-interface thread to create the agent ends when the download is stopped.  Returns the
// event named before, which a run nested in another download's run gives back when it ends.
HANDLE SetElevationStopEvent(HANDLE stopEvent);

// True when the integrity level of the process token is high or system.
bool IsProcessElevated();
// True when the path lies in the Program Files folder or the Windows folder.
bool IsProtectedPath(const wchar_t* path);
// Creates the object through the elevation moniker; the system's elevation prompt is owned by owner.
HRESULT CreateElevatedInstance(HWND owner, REFCLSID clsid, REFIID iid, void** object);
