// tests/app/ReceiverWaitHook.cpp
// Linked into the program built for the program tests: the link receiver waits for the main
// window as long as the REG_DWORD value TestWindowWaitMs of the program key says (1-60000 ms),
// read once as the program starts, so that a test sees a refused hand-over within seconds.
#include "integration/COrxLinkTransmitter.h"
#include <windows.h>

namespace {

bool TakeWindowWait()
{
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD value = 0, type = 0, size = sizeof(value);
    bool found = RegQueryValueExA(key, "TestWindowWaitMs", NULL, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                     ERROR_SUCCESS &&
                 type == REG_DWORD && size == sizeof(value) && value >= 1 && value <= 60000;
    RegCloseKey(key);
    if (found)
        COrxLinkTransmitter::s_windowWaitMs = value;
    return found;
}

const bool g_windowWaitTaken = TakeWindowWait();

} // namespace
