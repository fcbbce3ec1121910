// tests/options/COptProxyDownloadTest.cpp
// What the Proxy page stores is what downloads go by: the proxy and its login typed into the page
// (xdotool), then a file fetched from nginx through Debian's tinyproxy and squid, which ask for
// that login.
#include "options/CAllControlsSheet.h"
#include "options/COptProxy.h"
#include "engine/SessionManager.h"
#include "engine/SetQvProxy.h"
#include "foundation/FixedText.h"
#include "tests/options/SheetInput.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/PatternFile.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SessionRun.h"
#include "tests/support/UpdateHost.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <functional>
#include <memory>
#include <string>

using namespace orxtest;

namespace {

const char kCaption[] = "Proxy sheet";
const __int64 kSize = 1024 * 1024 + 13;

bool ClickOk(InputScript& s, HWND sheet)
{
    POINT at = {};
    if (!s.WaitFor([&] { return ControlOnTop(GetDlgItem(sheet, IDOK), at); }, "OK on top"))
        return false;
    std::string error;
    if (orxtest::ClickControl(sheet, IDOK, &error))
        return true;
    s.Fail("OK: " + error);
    return false;
}

// Types the HTTP proxy and its login into the page and presses OK.
void StoreProxyByHand(int port)
{
    const std::string portText = std::to_string(port);
    InputScript script([&](InputScript& s) {
        HWND sheet = NULL;
        if (!s.WaitFor([&] { return (sheet = ShownDialog(kCaption, NULL)) != NULL; }, "the sheet"))
            return;
        HWND page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        if (ClickSheetControl(s, page, IDC_OP_HTTP_USE) && TypeInSheet(s, page, IDC_OP_HTTP_PROXY, "127.0.0.1") &&
            TypeInSheet(s, page, IDC_OP_HTTP_PORT, portText.c_str()) &&
            TypeInSheet(s, page, IDC_OP_HTTP_USER, "alice") && TypeInSheet(s, page, IDC_OP_HTTP_PASSWORD, "s3cret") &&
            TypeInSheet(s, page, IDC_OP_HTTP_CONFIRM, "s3cret"))
            ClickOk(s, sheet);
        if (!s.WaitFor([&] { return !IsWindow(sheet); }, "the sheet to close"))
            PostMessageA(sheet, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    RunSingleOptionsPage(kCaption, CAllControlsSheet::kProxyPage, NULL);
    EXPECT_EQ("", script.Failure());
}

struct Proxy {
    const char* name;
    std::function<std::unique_ptr<LoginPeer>(const std::string& folder)> make;
    std::function<std::string(LoginPeer&)> log;
};

TEST(COptProxyDownloadTest, DownloadsGoThroughTheStoredProxyWithItsLogin)
{
    INITCOMMONCONTROLSEX init = {sizeof(init), ICC_TAB_CLASSES};
    InitCommonControlsEx(&init);
    ResetFixedTextsToEnglish();
    ScratchFolder folder{"optproxydl"};
    NginxPeer nginx{folder.Path()};
    bool (*writePattern)(const std::string&, __int64) = WritePatternFile;
    ASSERT_TRUE(writePattern(nginx.Root() + "p.bin", kSize));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    const std::string target = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/p.bin";
    const Proxy proxies[] = {
        {"tinyproxy",
         [](const std::string& f) { return std::unique_ptr<LoginPeer>(new TinyproxyPeer(f, "alice", "s3cret")); },
         [](LoginPeer& p) { return static_cast<TinyproxyPeer&>(p).Log(); }},
        {"squid", [](const std::string& f) { return std::unique_ptr<LoginPeer>(new SquidPeer(f, "alice", "s3cret")); },
         [](LoginPeer& p) { return static_cast<SquidPeer&>(p).Log(); }},
    };
    long id = 8300;
    for (const Proxy& proxy : proxies) {
        SCOPED_TRACE(proxy.name);
        FreshSettingsKey();
        ScratchFolder own{(std::string("optproxy-") + proxy.name).c_str()};
        std::unique_ptr<LoginPeer> peer = proxy.make(own.Path());
        ASSERT_TRUE(peer->Start(&error)) << error;
        StoreProxyByHand(peer->Port());
        SessionManager d;
        ASSERT_EQ(0, d.SetURL(kUrlSchemeHttp, "127.0.0.1", "/", "p.bin", nginx.Port()));
        SetQvProxy(d);
        std::string work = folder.File((std::to_string(id) + ".bin").c_str());
        WriteDownloadValues(id, work, 0);
        SessionRun run(id, kUrlSchemeHttp, "127.0.0.1", nginx.Port(), "p.bin", work, folder.File("run.log"),
                       &d.proxy, 4);
        EXPECT_EQ(0, run.Go()) << run.LogText();
        __int64 firstBad = -1;
        EXPECT_TRUE(CheckPatternFile(work, kSize, &firstBad)) << firstBad;
        EXPECT_NE(std::string::npos, proxy.log(*peer).find(target)) << proxy.log(*peer);
        ++id;
    }
}

} // namespace
