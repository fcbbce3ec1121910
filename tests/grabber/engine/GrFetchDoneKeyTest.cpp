// tests/grabber/engine/GrFetchDoneKeyTest.cpp
// A finished resource fetch of a grabber helper reaches the grabber's window by a key of the process's
// table, never as a pointer.
#include "engine/DownloadMessages.h"
#include "engine/EngineServices.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <string>

namespace {

class FetchDoneKeyTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        ResetFixedTextsToEnglish();
        WriteSettingString("TempPath", m_temp.Path().c_str());
        m_window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
        ASSERT_NE(nullptr, m_window);
    }
    void TearDown() override
    {
        DestroyWindow(m_window);
        CloseGlobalOrxRegKeyForTests();
    }

    orxtest::ScratchRegistry m_registry;
    orxtest::ScratchFolder m_temp{"fdk"};
    orxtest::ScratchFolder m_target{"fdkdst"};
    HWND m_window = NULL;
};

TEST_F(FetchDoneKeyTest, FinishedHelperFetchIsPostedWithAKeyTakenOnce)
{
    SessionManager d;
    ASSERT_EQ(0, d.SetURL(kUrlSchemeHttp, "h.example", "/", "res.js", -1));
    d.CreateNewId(0, 1);
    ASSERT_NE(nullptr, d.url.localFileName);
    HANDLE f = CreateFileA(d.url.localFileName, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    DWORD written = 0;
    WriteFile(f, "var a;", 6, &written, NULL);
    CloseHandle(f);
    d.url.set_localFileNameW(WideString(m_target.File("res.js").c_str()).GetText());
    d.downloaded = d.fileSize = 6;
    d.notifyWnd = m_window;
    d.notifyItem = -5;
    d.FinishRun();

    MSG msg = {};
    ASSERT_TRUE(PeekMessageA(&msg, m_window, WM_GR_FETCH_DONE, WM_GR_FETCH_DONE, PM_REMOVE));
    EXPECT_NE(reinterpret_cast<LPARAM>(&d), msg.lParam);
    EXPECT_EQ(nullptr, GetKeyedRecords()->Take(kRecordGrLinkBatch, msg.lParam)) << "another kind names nothing";
    EXPECT_EQ(&d, GetKeyedRecords()->Take(kRecordGrabberFetch, msg.lParam));
    EXPECT_EQ(nullptr, GetKeyedRecords()->Take(kRecordGrabberFetch, msg.lParam)) << "a key is taken once";
    EXPECT_FALSE(PeekMessageA(&msg, m_window, WM_GR_FETCH_DONE, WM_GR_FETCH_DONE, PM_REMOVE));
}

} // namespace
