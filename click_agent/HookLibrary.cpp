// click_agent/HookLibrary.cpp
#include "click_agent/HookLibrary.h"
#include "click_agent/AgentErrorLog.h"
#include <string>

namespace click_agent {

namespace {

template <typename T> T Export(HMODULE module, const char* name)
{
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace

void HookLibrary::Load(bool windowsNT)
{
    if (m_module || !AgentFolder()[0])
        return;
    const std::wstring path = std::wstring(AgentFolder()) + L"orxmkb.dll";
    m_module = LoadLibraryExW(path.c_str(), NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!m_module)
        return;
    m_needForce = Export<ForceTest>(m_module, "NeedForce");
    m_installMouse = Export<Action>(m_module, "InstallMouseHook");
    m_removeMouse = Export<Action>(m_module, "RemoveMouseHook");
    if (windowsNT) {
        if (m_needForce && m_installMouse && m_removeMouse)
            m_mouseHooked = m_installMouse() != 0;
        return;
    }
    m_installKeyboard = Export<Action>(m_module, "InstallHook");
    m_removeKeyboard = Export<Action>(m_module, "RemoveHook");
    m_needPrevent = Export<PreventTest>(m_module, "NeedPrevent");
    if (m_installKeyboard && m_removeKeyboard && (m_needPrevent || m_needForce))
        m_keyboardHooked = m_installKeyboard() != 0;
    if (m_installMouse && m_removeMouse)
        m_mouseHooked = m_installMouse() != 0;
}

void HookLibrary::Unload()
{
    if (m_keyboardHooked && m_removeKeyboard)
        m_removeKeyboard();
    if (m_mouseHooked && m_removeMouse)
        m_removeMouse();
    m_keyboardHooked = m_mouseHooked = false;
    if (m_module)
        FreeLibrary(m_module);
    m_module = NULL;
    m_installMouse = m_removeMouse = m_installKeyboard = m_removeKeyboard = nullptr;
    m_needPrevent = nullptr;
    m_needForce = nullptr;
}

} // namespace click_agent
