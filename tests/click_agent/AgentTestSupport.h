// tests/click_agent/AgentTestSupport.h
#pragma once
// The agent's dialog in the test's process, watching a stand-in shell-window collection on a
// fixed clock, and what its tests write and fire.
#include "click_agent/AgentSettings.h"
#include "click_agent/CDownloaderDlg.h"
#include "tests/click_agent/BrowserStandIns.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace orxtest {

const char kAgentSettings[] = "Software\\OrvexData";

inline void WriteAgentDword(const std::string& key, const char* name, DWORD value)
{
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &k, NULL));
    RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(k);
}

inline void WriteAgentText(const char* name, const std::string& value)
{
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CURRENT_USER, kAgentSettings, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &k, NULL));
    RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(k);
}

// The messages posted to this thread (the agent's rescans), delivered.
inline void DeliverPosted()
{
    MSG msg;
    for (int i = 0; i < 100 && PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

inline VARIANTARG Arg(VARTYPE type)
{
    VARIANTARG v;
    VariantInit(&v);
    v.vt = type;
    return v;
}

// BeforeNavigate2 as a browser fires it, with post data when given; the cancel flag it came back with.
inline VARIANT_BOOL Navigate(BrowserStandIn& browser, const std::wstring& address, const std::string* post = nullptr)
{
    VARIANT url = Arg(VT_BSTR), empty = Arg(VT_EMPTY), postData = Arg(VT_EMPTY), inner = Arg(VT_EMPTY);
    url.bstrVal = SysAllocStringLen(address.data(), static_cast<UINT>(address.size()));
    if (post) {
        SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(post->size()));
        void* data = nullptr;
        SafeArrayAccessData(bytes, &data);
        std::memcpy(data, post->data(), post->size());
        SafeArrayUnaccessData(bytes);
        inner.vt = VT_ARRAY | VT_UI1;
        inner.parray = bytes;
        postData.vt = VT_VARIANT | VT_BYREF;
        postData.pvarVal = &inner;
    }
    VARIANT_BOOL cancel = VARIANT_TRUE;
    std::vector<VARIANTARG> args(7);
    args[6] = Arg(VT_DISPATCH);
    args[6].pdispVal = static_cast<IWebBrowser2*>(&browser);
    for (int i : {5, 4, 3, 2, 1}) {
        args[i] = Arg(VT_VARIANT | VT_BYREF);
        args[i].pvarVal = i == 5 ? &url : i == 2 ? &postData : &empty;
    }
    args[0] = Arg(VT_BOOL | VT_BYREF);
    args[0].pboolVal = &cancel;
    browser.point.Fire(250, args);
    VariantClear(&url);
    VariantClear(&inner);
    return cancel;
}

// The collection the agent is given in place of the shell's.
inline ShellWindowsStandIn*& GivenShellWindows()
{
    static ShellWindowsStandIn* given = nullptr;
    return given;
}

inline IShellWindows* GiveShellWindows()
{
    GivenShellWindows()->AddRef();
    return GivenShellWindows();
}

// The agent's own dialog in this process, on a fixed clock, with the collection of the test.
class AgentDialogFixture : public testing::Test {
protected:
    static constexpr __int64 kNow = 1700000000;

    void SetUp() override
    {
        ASSERT_TRUE(m_registry.IsActive());
        ASSERT_TRUE(SUCCEEDED(OleInitialize(NULL)));
        click_agent::CloseAgentKeys();
        click_agent::SetAgentClock([]() -> __int64 { return kNow; });
        GivenShellWindows() = &m_windows;
        click_agent::CDownloaderDlg::SetShellWindowsSource(GiveShellWindows);
    }
    void TearDown() override
    {
        m_dialog.reset();
        click_agent::CDownloaderDlg::SetShellWindowsSource(nullptr);
        GivenShellWindows() = nullptr;
        click_agent::SetAgentClock(nullptr);
        click_agent::CloseAgentKeys();
        OleUninitialize();
    }
    // The dialog made as the agent makes it, and its first walk done.
    void StartAgent()
    {
        m_dialog.reset(new click_agent::CDownloaderDlg);
        ASSERT_TRUE(m_dialog->Create(click_agent::IDD_CLICK_AGENT));
        DeliverPosted();
    }
    // A browser that outlives the dialog, which holds it until its end.
    BrowserStandIn& Browser(const wchar_t* program, const wchar_t* title, HWND frame)
    {
        m_browsers.emplace_back(new BrowserStandIn(program, title, frame));
        return *m_browsers.back();
    }

    ScratchRegistry m_registry;
    ShellWindowsStandIn m_windows;
    std::vector<std::unique_ptr<BrowserStandIn>> m_browsers;
    std::unique_ptr<click_agent::CDownloaderDlg> m_dialog;
};

} // namespace orxtest
