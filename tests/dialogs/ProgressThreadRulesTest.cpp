// tests/dialogs/ProgressThreadRulesTest.cpp
// The thread rules under load: real progress windows of real downloads from nginx are repainted,
// their details opened and closed, and their downloads paused, stopped and started again in a
// loop on the user-interface thread while the workers end their runs and destroy their sessions.
// Every call from outside a run that would have found its session destroyed is counted by the
// session (Session::AliveForOutsideUse); none may happen, and every file ends byte-exact.
#include "dialogs/CDownlProgressDlg.h"
#include "dialogs/ProgressTray.h"
#include "engine/RunView.h"
#include "engine/Session.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/PatternFile.h"
#include "tests/support/ScratchFolder.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// At most a number of messages: the windows post to themselves while they paint, and the loop
// must come back to its own work.
void Pump(int most = 1 << 30)
{
    MSG msg;
    for (int n = 0; n < most && PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE); ++n) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

class ProgressThreadRulesTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        ResetFixedTextsToEnglish();
        WriteSettingString("TempPath", m_temp.Path().c_str());
        WriteSettingString("LocalPath", m_target.Path().c_str());
        WriteSettingDword("ComplDlgShowing", 0);
        m_boxes.reset(new ScopedMessageBoxHandler([this](HWND, const char*, const char*, UINT) {
            ++m_boxCount;
            return IDOK;
        }));
    }
    void TearDown() override
    {
        for (const char* name : {"TempPath", "LocalPath", "ComplDlgShowing"})
            RegDeleteValueA(g_orxRegKey, name);
    }
    static void OpenWindow(SessionManager& d)
    {
        CDownlProgressDlg* window = new CDownlProgressDlg(&d);
        if (!window->Create()) {
            delete window;
            return;
        }
        d.progressDlg = window;
        ShowWindow(window->GetHwnd(), SW_SHOWNOACTIVATE);
    }

    orxtest::ScratchFolder m_temp{"tmp"};
    orxtest::ScratchFolder m_target{"dst"};
    orxtest::ScratchFolder m_server{"srv"};
    std::unique_ptr<ScopedMessageBoxHandler> m_boxes;
    int m_boxCount = 0;
};

TEST_F(ProgressThreadRulesTest, RepaintDetailsAndStopWhileDownloadsEnd)
{
    orxtest::NginxPeer nginx(m_server.Path());
    nginx.At("/p/").Directive("types { } default_type application/x-orx-pattern; limit_rate 32k;");
    const int kDownloads = 4;
    const __int64 size = 1536 * 1024 + 3;
    ASSERT_TRUE(nginx.PutFile("p/placeholder", ""));
    for (int i = 0; i < kDownloads; ++i)
        ASSERT_TRUE(orxtest::WritePatternFile(nginx.Root() + "p\\f" + std::to_string(i) + ".bin", size));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;

    const LONG goneBefore = UsesOfGoneSessionsForTests();
    std::mt19937 random(20240601);
    std::vector<std::unique_ptr<SessionManager>> downloads;
    for (int i = 0; i < kDownloads; ++i) {
        downloads.emplace_back(new SessionManager);
        SessionManager& d = *downloads.back();
        const std::string name = "f" + std::to_string(i) + ".bin";
        ASSERT_EQ(0, d.SetURL(kUrlSchemeHttp, "127.0.0.1", "/p/", name.c_str(), nginx.Port()));
        d.url.set_localFileNameW(WideString(m_target.File(name.c_str()).c_str()).GetText());
    }
    // Rounds: every download runs with a window, and the window is worked on until the run ends.
    int stops = 0, stoppedRuns = 0, paints = 0, details = 0, views = 0, running = 0, withBytes = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        std::vector<bool> stopped(downloads.size(), false);
        std::vector<__int64> stopAt(downloads.size(), -1);
        for (auto& d : downloads) {
            if (d->status == kStatusComplete)
                continue;
            if (!d->progressDlg)
                OpenWindow(*d);
            // As the main window starts a stopped download: the run, then its window shown with
            // Pause on its button again (a window paused in an earlier round would take the
            // next pause for a start).
            d->DoDownload(1);
            d->ShowProgressDlg();
        }
        const DWORD deadline = GetTickCount() + 60000;
        for (bool busy = true; busy && GetTickCount() < deadline;) {
            busy = false;
            for (size_t k = 0; k < downloads.size(); ++k) {
                SessionManager* d = downloads[k].get();
                busy = busy || d->IsBusy();
                const HWND w = d->progressWnd;
                if (w && IsWindow(w)) {
                    RedrawWindow(w, NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW);
                    SendMessageA(w, WM_PRG_REPAINT_PICTURE, 0, 0);
                    ++paints;
                    if (random() % 4 == 0) {
                        SendMessageA(w, WM_COMMAND, IDC_PRG_DETAILS, 0);
                        ++details;
                    }
                }
                RunView view;
                d->ReadRunView(view, RunView::kRanges | RunView::kRows);
                ++views;
                if (view.running)
                    ++running;
                if (view.downloaded > 0)
                    ++withBytes;
                // In the first rounds each run is stopped once bytes have come, at a point the
                // random draw picks in the first half of what it had left when first seen: a pause
                // from its window, or a stop from outside it.  A point of the transfer, not a chance
                // per look, so that the stop comes however few looks a loaded machine allows.
                // The first round stops at the first look that sees bytes come, so that even a
                // machine that allows a look or two per run stops some.
                if (round < 4 && !stopped[k] && view.running && view.downloaded > 0 && stopAt[k] < 0)
                    stopAt[k] = round == 0 ? view.downloaded
                                           : view.downloaded + (__int64)(random() % (std::uint64_t)(
                                                                             (size - view.downloaded) / 2 + 1));
                if (round < 4 && !stopped[k] && stopAt[k] >= 0 && view.downloaded >= stopAt[k]) {
                    if (w && IsWindow(w) && (round + k) % 2)
                        SendMessageA(w, WM_COMMAND, IDC_PRG_PAUSE, 0);
                    else
                        d->StopDownload();
                    stopped[k] = true;
                    ++stops;
                }
            }
            Pump(20);
            MsgWaitForMultipleObjects(0, NULL, FALSE, 5, QS_ALLINPUT);
        }
        ASSERT_LT(GetTickCount(), deadline) << "a run did not end";
        for (size_t k = 0; k < downloads.size(); ++k) {
            EXPECT_TRUE(downloads[k]->status == kStatusComplete || downloads[k]->status == kStatusStoppedByUser)
                << downloads[k]->status;
            if (stopped[k] && downloads[k]->status == kStatusStoppedByUser)
                ++stoppedRuns;
        }
    }
    // What the last rounds did not finish ends now, without interference.
    for (auto& d : downloads)
        if (d->status != kStatusComplete)
            d->DoDownload(1);
    const DWORD deadline = GetTickCount() + 60000;
    for (bool busy = true; busy && GetTickCount() < deadline;) {
        busy = false;
        for (auto& d : downloads)
            busy = busy || d->IsBusy();
        Pump();
        MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
    }
    for (int i = 0; i < kDownloads; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kStatusComplete, downloads[i]->status);
        __int64 firstBad = -1;
        EXPECT_TRUE(orxtest::CheckPatternFile(m_target.File(("f" + std::to_string(i) + ".bin").c_str()), size,
                                              &firstBad))
            << firstBad;
    }
    std::printf("%d stops (%d ended their run), %d repaints, %d details, %d views (%d of a running session, %d with "
                "bytes)\n",
                stops, stoppedRuns, paints, details, views, running, withBytes);
    EXPECT_GT(stops, 0) << views << " views, " << running << " running, " << withBytes << " with bytes";
    EXPECT_GT(stoppedRuns, 0) << stops << " stops";
    EXPECT_GT(paints, 0);
    EXPECT_GT(details, 0);
    EXPECT_GT(views, 0);
    EXPECT_EQ(goneBefore, UsesOfGoneSessionsForTests()) << "a session was used after it was destroyed";
    EXPECT_EQ(0, m_boxCount);
    for (auto& d : downloads)
        delete d->progressDlg;
    Pump();
}

} // namespace
