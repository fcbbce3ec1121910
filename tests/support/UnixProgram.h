// tests/support/UnixProgram.h
#pragma once
#include <string>

namespace orxtest {

// The Windows path Wine gives a Unix path, or "" when there is none (not under Wine).
std::wstring DosPathOf(const char* unixPath);

// Starts the Linux program at dosPath (a DosPathOf) with the command line given; false when it
// cannot be started.  Wine runs a file that is no Windows image as a Unix program and makes no
// handle for it, yet Wine 8 still fills PROCESS_INFORMATION with what its own stack held there:
// values that may be handles of this process (and Wine ignores a value's two low bits, so 0x46
// closes 0x44).  Nothing it hands back is closed here, and there is nothing to wait on.
bool StartUnixProgram(const std::wstring& dosPath, const std::string& commandLine);

// Leaves the stack below its caller full of one value, as an earlier call that kept it there
// would: what Wine hands back for a Unix program is then that value.
void LeaveOnStack(void* value);

} // namespace orxtest
