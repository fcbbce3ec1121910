// tests/protocols/RtmpDriverTest.cpp
// rtmp addresses through the download controller and the RTMP driver: the stream from nginx's
// RTMP module ends in its target as a whole FLV file, and a stop part-way resumes through the
// controller to the same stream.
#include "protocols/RtmpDriver.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/RtmpTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "urlmodel/UH.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <memory>

using namespace orxtest;

namespace {

const int kClipSeconds = 12;

__int64 BytesUnder(const std::string& folder)
{
    __int64 total = 0;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    do {
        const std::string name = fd.cFileName;
        if (name == "." || name == "..")
            continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            total += BytesUnder(folder + name + "\\");
        else if (name.size() < 4 || name.compare(name.size() - 4, 4, ".log") != 0)
            total += ((__int64)fd.nFileSizeHigh << 32) | fd.nFileSizeLow;
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return total;
}

class RtmpDriverTest : public RtmpStreamFixture {
protected:
    static void SetUpTestSuite() { SetUpStream(kClipSeconds); }
    static void TearDownTestSuite() { TearDownStream(); }
    void SetUp() override
    {
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        ResetFixedTextsToEnglish();
        WriteSettingString("TempPath", m_temp.Path().c_str());
        WriteSettingString("LocalPath", m_target.Path().c_str());
        WriteSettingDword("ComplDlgShowing", 0);
        InstallRtmpDriver();
    }
    void TearDown() override
    {
        SetProtocolDriver(kUrlSchemeRtmp, nullptr);
        for (const char* name : {"TempPath", "LocalPath", "ComplDlgShowing"})
            RegDeleteValueA(g_orxRegKey, name);
    }
    // A controller for the address as the intake makes it.
    SessionManager* Prepare(const char* name)
    {
        SessionManager* d = new SessionManager;
        const std::string address = "rtmp://127.0.0.1:" + std::to_string(Port()) + "/vod/clip.flv";
        UH uh;
        if (uh.SetRtmpUrl(address.c_str(), d) != 0)
            return nullptr;  // the parser deleted it
        d->url.set_localFileNameW(WideString(m_target.File(name).c_str()).GetText());
        d->unattended = 1;
        return d;
    }
    void ExpectComplete(SessionManager& d, const char* name)
    {
        EXPECT_EQ(kStatusComplete, d.status);
        EXPECT_EQ(0, d.result);
        ExpectWholeStream(m_target.File(name));
        __int64 size = 0;
        GetFileSizeByName(m_target.File(name).c_str(), &size);
        EXPECT_EQ(size, d.fileSize);
        EXPECT_EQ(kClipSeconds, d.mediaDuration);
    }

    ScratchFolder m_temp{"tmp"};
    ScratchFolder m_target{"dst"};
    ScriptedUi m_ui;
};

TEST_F(RtmpDriverTest, AnRtmpAddressEndsInItsTargetAsAWholeStream)
{
    EXPECT_EQ(&GetRtmpDriver(), GetProtocolDriver(kUrlSchemeRtmp));
    std::unique_ptr<SessionManager> d(Prepare("direct.flv"));
    ASSERT_TRUE(d);
    ASSERT_EQ(0, d->DoDownload(1));
    ASSERT_TRUE(PumpUntilDone([&d] { return !d->IsBusy(); }, 120000));
    ExpectComplete(*d, "direct.flv");
}

// Stopped through the controller while it runs, the download is started again and ends whole.
TEST_F(RtmpDriverTest, AStopThroughTheControllerResumes)
{
    std::unique_ptr<SessionManager> d(Prepare("stopped.flv"));
    ASSERT_TRUE(d);
    ASSERT_EQ(0, d->DoDownload(1));
    // The window side never reads the running session: the parts on disk tell how far it came.
    ASSERT_TRUE(PumpUntilDone([&] { return !d->IsBusy() || BytesUnder(m_temp.Path()) > 120000; }, 60000));
    d->StopDownload();
    ASSERT_TRUE(PumpUntilDone([&d] { return !d->IsBusy(); }, 60000));
    EXPECT_NE(kStatusComplete, d->status);
    ASSERT_EQ(0, d->DoDownload(1));
    ASSERT_TRUE(PumpUntilDone([&d] { return !d->IsBusy(); }, 120000));
    ExpectComplete(*d, "stopped.flv");
}

} // namespace
