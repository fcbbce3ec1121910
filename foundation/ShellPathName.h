// foundation/ShellPathName.h
#pragma once
#include "platform/mfc/CString.h"

// The path in its long form as the shell namespace gives it (for paths holding a '~' short
// name); the input unchanged when the shell cannot parse it.
CString GetShellPathName(const char* path);
