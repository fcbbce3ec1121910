// urlmodel/SaveAsDialog.h
#pragma once
#include <windows.h>
#include <commdlg.h>
#include "foundation/WideString.h"

// The save-as dialog for another local name, filtered by the path's extension: 1 with the chosen
// name (the path's extension appended when the chosen name holds no dot), 2 when cancelled.
int BuildSaveAsFilter(const wchar_t* path, WideString& name);

// Test seam (test builds only): the dialogs shown (the wide one on the NT family); null restores the system's.
typedef BOOL(WINAPI* SaveFileDialogW)(OPENFILENAMEW* dialog);
typedef BOOL(WINAPI* SaveFileDialogA)(OPENFILENAMEA* dialog);
void SetSaveFileDialogs(SaveFileDialogW wide, SaveFileDialogA ansi);
