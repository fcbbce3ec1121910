// click_agent/HookLibrary.h
#pragma once
#include <windows.h>

namespace click_agent {

// The outside mouse and keyboard hook library "orxmkb.dll", loaded only from the agent's own
// folder by its full path: a copy planted in the current folder or on the path is never taken.
class HookLibrary {
public:
    typedef int(__cdecl* Action)();
    typedef int(__cdecl* PreventTest)(int alt, int shift, int ctrl);
    typedef int(__cdecl* ForceTest)(int alt, int shift, int ctrl, int insert, int mouse);

    HookLibrary() = default;
    ~HookLibrary() { Unload(); }
    HookLibrary(const HookLibrary&) = delete;
    HookLibrary& operator=(const HookLibrary&) = delete;

    // Loads the library and installs the hooks the system calls for (the keyboard hook on
    // Windows 9x only).
    void Load(bool windowsNT);
    // Removes the hooks that were installed and frees the library.
    void Unload();

    bool KeyboardHooked() const { return m_keyboardHooked; }
    bool MouseHooked() const { return m_mouseHooked; }
    PreventTest NeedPrevent() const { return m_needPrevent; }
    ForceTest NeedForce() const { return m_needForce; }

private:
    HMODULE m_module = NULL;
    bool m_keyboardHooked = false;
    bool m_mouseHooked = false;
    Action m_installMouse = nullptr;
    Action m_removeMouse = nullptr;
    Action m_installKeyboard = nullptr;
    Action m_removeKeyboard = nullptr;
    PreventTest m_needPrevent = nullptr;
    ForceTest m_needForce = nullptr;
};

} // namespace click_agent
