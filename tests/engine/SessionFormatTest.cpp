// tests/engine/SessionFormatTest.cpp
// The format checks of real downloads: the download's extension decides which check runs, with no
// one setting it by hand, and a check done once is not done again after a restart.
#include "engine/SessionManager.h"
#include "engine/SessionRecords.h"
#include "engine/ZipDirectory.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/FixtureBytes.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/ScratchFolder.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>

using namespace orxtest;

namespace {

std::string Chunk(const char* id, const std::string& data)
{
    return std::string(id, 4) + Le32((DWORD)data.size()) + data;
}

// An AVI file of 320x240 at 25 frames a second, 10 seconds, and frame data after its headers.
std::string SmallAvi()
{
    std::string avih = Le32(40000) + Le32(0) + Le32(0) + Le32(0) + Le32(250) + Le32(0) + Le32(1) + Le32(0) + Le32(320) +
                       Le32(240) + std::string(16, '\0');
    std::string strh = std::string("vidsMJPG", 8) + Le32(0) + Le16(0) + Le16(0) + Le32(0) + Le32(1) + Le32(25) +
                       Le32(0) + Le32(250) + Le32(0) + Le32(0) + Le32(0) + std::string(8, '\0');
    std::string strl = "strl" + Chunk("strh", strh) + Chunk("strf", std::string(40, '\0'));
    std::string hdrl = "hdrl" + Chunk("avih", avih) + Chunk("LIST", strl);
    std::string body = "AVI " + Chunk("LIST", hdrl) + Chunk("LIST", "movi" + std::string(60000, '\x11'));
    return "RIFF" + Le32((DWORD)body.size()) + body;
}

class SessionFormatTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        ResetFixedTextsToEnglish();
        WriteSettingString("TempPath", m_temp.Path().c_str());
        WriteSettingString("LocalPath", m_target.Path().c_str());
        WriteSettingDword("ComplDlgShowing", 0);
    }
    void TearDown() override
    {
        for (const char* name : {"TempPath", "LocalPath", "ComplDlgShowing"})
            RegDeleteValueA(g_orxRegKey, name);
    }
    // A download of the file, its info window the recorder; false when it did not complete.
    bool Fetch(SessionManager& d, int port, const char* name)
    {
        d.SetURL(kUrlSchemeHttp, "127.0.0.1", "/", name, port);
        d.url.set_localFileNameW(WideString(m_target.File(name).c_str()).GetText());
        d.unattended = 1;
        d.infoWnd = m_info.Handle();
        if (d.DoDownload(1) != 0)
            return false;
        return PumpUntilDone([&d] { return !d.IsBusy(); }, 60000) && d.status == kStatusComplete;
    }

    ScratchFolder m_temp{"fmttmp"};
    ScratchFolder m_target{"fmtdst"};
    ScratchFolder m_server{"fmtsrv"};
    ScriptedUi m_ui;
    CommandRecorder m_info;
};

TEST_F(SessionFormatTest, TheExtensionDecidesTheCheckOfARealDownload)
{
    NginxPeer nginx(m_server.Path());
    nginx.At("~ \\.avi$").Directive("types { } default_type video/x-msvideo;");
    nginx.At("~ \\.zip$").Directive("types { } default_type application/zip;");
    ASSERT_TRUE(nginx.PutFile("clip.avi", SmallAvi()));
    ASSERT_TRUE(nginx.PutFile("plain.zip", Fixture("plain.zip")));
    ASSERT_TRUE(nginx.PutFile("other.bin", SmallAvi()));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;

    SessionManager avi;
    ASSERT_TRUE(Fetch(avi, nginx.Port(), "clip.avi"));
    ASSERT_TRUE(avi.url.description != NULL);
    EXPECT_NE(std::string::npos, std::string(avi.url.description).find("AVI: Res. 320x240, 25 samp per sec"))
        << avi.url.description;
    EXPECT_EQ(3u, avi.url.fGDFB);

    m_info.Clear();
    SessionManager zip;
    ASSERT_TRUE(Fetch(zip, nginx.Port(), "plain.zip"));
    int ready = 0;
    for (const auto& m : m_info.Messages())
        if (m.message == WM_COMMAND && LOWORD(m.wParam) == ID_ZIP_PREVIEW_READY && m.lParam == zip.id)
            ++ready;
    EXPECT_EQ(1, ready);
    ASSERT_TRUE(zip.url.zipDirectory != NULL);
    EXPECT_GT(zip.url.zipDirectory->entries.GetSize(), 0);
    EXPECT_EQ(3u, zip.url.fGDFE);

    // Another extension gets no check, whatever the bytes.
    SessionManager other;
    ASSERT_TRUE(Fetch(other, nginx.Port(), "other.bin"));
    EXPECT_TRUE(other.url.description == NULL || std::string(other.url.description).find("AVI") == std::string::npos);
    EXPECT_EQ(0u, other.url.fGDFB);
}

// The record keeps a check done: the download read from it again does not check again.
TEST_F(SessionFormatTest, ACheckDoneStaysDoneInTheRecord)
{
    SessionManager d;
    ASSERT_EQ(0, d.SetURL(kUrlSchemeHttp, "127.0.0.1", "/", "clip.avi", 80));
    d.url.set_localFileNameW(WideString(m_target.File("clip.avi").c_str()).GetText());
    EXPECT_EQ(2u, d.url.fGDFB);  // a media name wants the check at the start
    d.CreateNewId(0, 1);
    d.url.SaveToReg(d.id, 0);
    DWORD done = 3;
    HKEY key = NULL;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_CURRENT_USER, ("Software\\OrvexData\\" + std::to_string(d.id)).c_str(), 0, KEY_ALL_ACCESS,
                            &key));
    RegSetValueExA(key, "fGDFB", 0, REG_DWORD, (const BYTE*)&done, sizeof(done));
    RegCloseKey(key);
    SessionManager again;
    ASSERT_EQ(0, again.LoadUrlFromReg(d.id, NULL));
    EXPECT_EQ(3u, again.url.fGDFB);
    d.DeleteFromRegistry();
}

} // namespace
