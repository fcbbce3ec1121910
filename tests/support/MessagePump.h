// tests/support/MessagePump.h
#pragma once
#include <windows.h>
#include <functional>
#include <string>

namespace orxtest {

// Delivers this thread's messages until the condition holds or the time is up; true when it held.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);
// The threads this process has now.
int ThreadsOfThisProcess();
// Waits, delivering messages, until the clipboard's first line is this text; false when the time
// is up first.
bool WaitForClipboardLine(const std::wstring& line, DWORD timeoutMs = 10000);

} // namespace orxtest
