// click_agent/ClickKeys.cpp
#include "click_agent/ClickKeys.h"
#include "click_agent/AgentSettings.h"
#include "click_agent/HookLibrary.h"

namespace click_agent {

namespace {

bool SystemKeyDown(int virtualKey)
{
    return (::GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}

bool SystemSnapshot(BYTE state[256])
{
    return ::GetKeyboardState(state) != FALSE;
}

#ifdef ORX_TEST_SEAMS
KeyDown g_keyDown = SystemKeyDown;
KeyboardSnapshot g_snapshot = SystemSnapshot;
#else
const auto g_keyDown = SystemKeyDown;
const auto g_snapshot = SystemSnapshot;
#endif

const char kKeys[] = "SpecialKeys";

bool On(const char* name)
{
    return ReadAgentDword(kKeys, name, 0) != 0;
}

// Every key that is on is held down now.
bool AllHeld(const bool on[], const int keys[], int count)
{
    for (int i = 0; i < count; ++i)
        if (on[i] && !g_keyDown(keys[i]))
            return false;
    return true;
}

// With a single force key, it must be the only key pressed.
bool OnlyThatKey(bool insertIsForceKey)
{
    BYTE state[256] = {};
    if (g_snapshot(state)) {
        for (int vk = 32; vk <= 135; ++vk)
            if ((state[vk] & 0x80) && !(insertIsForceKey && vk == VK_INSERT))
                return false;
    }
    int down = 0;
    for (int vk : {VK_CONTROL, VK_MENU, VK_SHIFT, VK_INSERT})
        down += g_keyDown(vk) ? 1 : 0;
    return down == 1;
}

} // namespace

#ifdef ORX_TEST_SEAMS
void SetKeyReaders(KeyDown down, KeyboardSnapshot snapshot)
{
    g_keyDown = down ? down : SystemKeyDown;
    g_snapshot = snapshot ? snapshot : SystemSnapshot;
}
#endif

bool PreventKeysHeld(const HookLibrary& hooks)
{
    if (!On("UseKeyToPrevent"))
        return false;
    const bool on[3] = {On("AltP"), On("ShiftP"), On("CtrlP")};
    if (hooks.KeyboardHooked() && hooks.NeedPrevent() && hooks.NeedPrevent()(on[0], on[1], on[2]) != 0)
        return true;
    const int keys[3] = {VK_MENU, VK_SHIFT, VK_CONTROL};
    return (on[0] || on[1] || on[2]) && AllHeld(on, keys, 3);
}

bool ForceKeysHeld(const HookLibrary& hooks)
{
    if (!On("UseKeyToForce"))
        return false;
    const bool alt = On("AltF"), ctrl = On("CtrlF"), shift = On("ShiftF"), insert = On("InsF");
    const bool mouse = On("CheckMouse");
    if (!alt && !ctrl && !shift && !insert)
        return false;
    HookLibrary::ForceTest needForce = hooks.NeedForce();
    if (hooks.KeyboardHooked())
        return needForce && needForce(alt, shift, ctrl, insert, mouse) != 0;
    const bool on[4] = {alt, shift, ctrl, insert};
    const int keys[4] = {VK_MENU, VK_SHIFT, VK_CONTROL, VK_INSERT};
    bool held = AllHeld(on, keys, 4);
    if (held && alt + shift + ctrl + insert == 1)
        held = OnlyThatKey(insert);
    if (hooks.MouseHooked() && mouse)
        return held && needForce && needForce(alt, shift, ctrl, insert, mouse) != 0;
    return held;
}

} // namespace click_agent
