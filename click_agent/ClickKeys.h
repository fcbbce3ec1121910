// click_agent/ClickKeys.h
#pragma once
#include <windows.h>

namespace click_agent {

class HookLibrary;

// The user holds the keys that keep this click in the browser (`SpecialKeys`: `UseKeyToPrevent`,
// `AltP`, `ShiftP`, `CtrlP`).
bool PreventKeysHeld(const HookLibrary& hooks);
// The user holds the keys that force a hand-off (`UseKeyToForce`, `AltF`, `CtrlF`, `ShiftF`,
// `InsF`, and the hook library's mouse condition with `CheckMouse`).
bool ForceKeysHeld(const HookLibrary& hooks);

#ifdef ORX_TEST_SEAMS
// Tests say which keys are down: `down` answers one virtual key, `snapshot` fills the whole
// keyboard state (false when it cannot be read).  Null restores the system's.
typedef bool (*KeyDown)(int virtualKey);
typedef bool (*KeyboardSnapshot)(BYTE state[256]);
void SetKeyReaders(KeyDown down, KeyboardSnapshot snapshot);
#endif

} // namespace click_agent
