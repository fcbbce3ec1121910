// tests/protocols/MmsDriverTest.cpp
// mms addresses through the download controller and the MMS driver: the stream ends in its target
// as the server's file, and a stop part-way resumes through the controller to the same file.
#include "protocols/MmsDriver.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/MmsTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <thread>

namespace {

// The bytes of the files under a folder (the download's parts in its data folder).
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
        else
            total += ((__int64)fd.nFileSizeHigh << 32) | fd.nFileSizeLow;
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return total;
}

class MmsDriverTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        ResetFixedTextsToEnglish();
        WriteSettingString("TempPath", m_temp.Path().c_str());
        WriteSettingString("LocalPath", m_target.Path().c_str());
        WriteSettingDword("ComplDlgShowing", 0);
        InstallMmsDriver();
        std::string error;
        ASSERT_TRUE(orxtest::MakeAsf(m_server.File("long.asf"), orxtest::kAsfLongVideoAudio, &error)) << error;
        ASSERT_TRUE(orxtest::SplitAsf(m_server.File("long.asf"), &m_parts));
    }
    void TearDown() override
    {
        SetProtocolDriver(kUrlSchemeMms, nullptr);
        for (const char* name : {"TempPath", "LocalPath", "ComplDlgShowing"})
            RegDeleteValueA(g_orxRegKey, name);
    }
    void Prepare(SessionManager& d, int port, const char* name)
    {
        ASSERT_EQ(0, d.SetURL(kUrlSchemeMms, "127.0.0.1", "/", "long.asf", port));
        d.url.set_localFileNameW(WideString(m_target.File(name).c_str()).GetText());
        d.unattended = 1;
    }
    void ExpectComplete(SessionManager& d, const char* name)
    {
        EXPECT_EQ(kStatusComplete, d.status);
        EXPECT_EQ(0, d.result);
        std::string data, expected = m_parts.header;
        for (const std::string& p : m_parts.packets)
            expected += p;
        ASSERT_TRUE(orxtest::ReadWholeFile(m_target.File(name), &data));
        ASSERT_EQ(expected.size() + 62 * m_parts.videoStreams, data.size());
        EXPECT_TRUE(data.compare(0, expected.size(), expected) == 0);
        EXPECT_EQ((__int64)data.size(), d.fileSize);
        orxtest::ProbeResult p = orxtest::Probe(m_target.File(name));
        EXPECT_EQ("video,audio", p.streams) << p.error;
    }

    orxtest::ScratchFolder m_temp{"tmp"};
    orxtest::ScratchFolder m_target{"dst"};
    orxtest::ScratchFolder m_server{"srv"};
    orxtest::AsfParts m_parts;
    orxtest::ScriptedUi m_ui;
};

TEST_F(MmsDriverTest, AnMmsAddressEndsInItsTargetAsTheServersFile)
{
    EXPECT_EQ(&GetMmsDriver(), GetProtocolDriver(kUrlSchemeMms));
    orxtest::MmsServerPeer server(m_server.Path(), m_server.File("long.asf"));
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    SessionManager d;
    Prepare(d, server.Port(), "direct.asf");
    ASSERT_EQ(0, d.DoDownload(1));
    ASSERT_TRUE(orxtest::PumpUntilDone([&d] { return !d.IsBusy(); }, 60000));
    ExpectComplete(d, "direct.asf");
}

// Stopped through the controller while it runs, the download is started again and ends whole.
TEST_F(MmsDriverTest, AStopThroughTheControllerResumes)
{
    orxtest::MmsServerPeer server(m_server.Path(), m_server.File("long.asf"), "rate=1000000");
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    SessionManager d;
    Prepare(d, server.Port(), "stopped.asf");
    ASSERT_EQ(0, d.DoDownload(1));
    // The window side never reads the running session: the parts on disk tell how far it came.
    ASSERT_TRUE(orxtest::PumpUntilDone([&] { return !d.IsBusy() || BytesUnder(m_temp.Path()) > 500000; }, 60000));
    d.StopDownload();
    ASSERT_TRUE(orxtest::PumpUntilDone([&d] { return !d.IsBusy(); }, 60000));
    EXPECT_NE(kStatusComplete, d.status);
    ASSERT_EQ(0, d.DoDownload(1));
    ASSERT_TRUE(orxtest::PumpUntilDone([&d] { return !d.IsBusy(); }, 60000));
    ExpectComplete(d, "stopped.asf");
    EXPECT_GE(orxtest::CountOf(server.CommandLog(), "0x15 header"), 2);
}

} // namespace
