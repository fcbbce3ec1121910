// tests/dialogs/WindowCascadeTest.cpp
// Where the download windows open: the cascade's corners as a table, the stored place, and a
// batch of four real downloads from nginx with their real progress windows and completion
// notices, a box of another window in front and the real mouse clicking it.
#include "dialogs/WindowCascade.h"
#include "dialogs/CDownloadCompleteDlg.h"
#include "dialogs/DialogDownloadUi.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/PatternFile.h"
#include "tests/support/ScratchFolder.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Corner(POINT p)
{
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

POINT CornerOf(HWND window)
{
    RECT r = {};
    GetWindowRect(window, &r);
    POINT p = {r.left, r.top};
    return p;
}

void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

template <class Pred>
bool PumpUntil(Pred done, DWORD timeoutMs)
{
    for (DWORD start = GetTickCount(); !done();) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Pump();
        MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

TEST(CascadeCornerTest, InsideTheAreaAndOnNoTakenCorner)
{
    const RECT area = {0, 0, 1000, 800};
    const SIZE size = {300, 200};
    struct Case {
        const char* name;
        POINT wanted;
        SIZE size;
        std::vector<POINT> taken;
        POINT expected;
    } cases[] = {
        {"free", {100, 120}, size, {}, {100, 120}},
        {"taken: one step on", {100, 120}, size, {{100, 120}}, {120, 140}},
        {"two taken in a row", {100, 120}, size, {{100, 120}, {120, 140}}, {140, 160}},
        {"another taken corner is no obstacle", {100, 120}, size, {{120, 120}, {100, 140}}, {100, 120}},
        {"past the right edge: moved inside", {900, 100}, size, {}, {700, 100}},
        {"past the bottom edge: moved inside", {100, 750}, size, {}, {100, 600}},
        {"left of and above the area", {-500, -40}, size, {}, {0, 0}},
        {"larger than the area: its edges", {300, 300}, {1200, 900}, {}, {0, 0}},
        // The next step would leave the area: the steps start again near its top-left.
        {"taken at the bottom right", {700, 600}, size, {{700, 600}}, {20, 20}},
        {"a second diagonal starts further right", {700, 600}, size, {{700, 600}, {20, 20}}, {40, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Corner(c.expected), Corner(CascadeCorner(c.wanted, c.size, area, 20, c.taken)));
    }
    // Every corner taken: an answer all the same, inside the area.
    std::vector<POINT> all;
    for (int x = 0; x <= 700; ++x)
        for (int y = 0; y <= 600; y += 20)
            all.push_back(POINT{x, y});
    POINT p = CascadeCorner({100, 100}, size, area, 20, all);
    EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x + 300 <= 1000 && p.y + 200 <= 800) << Corner(p);
}

class WindowCascadeTest : public testing::Test {
protected:
    void SetUp() override
    {
        orxtest::FreshSettingsKey();
        ForgetPlacesForTests();
    }
    void TearDown() override
    {
        for (HWND w : m_windows)
            DestroyWindow(w);
        ForgetPlacesForTests();
    }
    // A progress window's stand-in: a popup of its size, placed as one; only shown windows take
    // their places from the next.
    HWND Open(bool show = true)
    {
        HWND w = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 530, 360, NULL, NULL, NULL, NULL);
        PlaceProgressWindow(w);
        if (show)
            ShowWindow(w, SW_SHOWNOACTIVATE);
        m_windows.push_back(w);
        return w;
    }
    std::vector<HWND> m_windows;
};

TEST_F(WindowCascadeTest, ACascadeFromTheCentreAndOnFromWhereTheUserMovedOne)
{
    POINT origin = {0, 0};
    const RECT area = WorkAreaNear(origin);
    const int step = CascadeStep();
    HWND first = Open();
    POINT centred = {area.left + (area.right - area.left - 530) / 2, area.top + (area.bottom - area.top - 360) / 2};
    EXPECT_EQ(Corner(centred), Corner(CornerOf(first)));
    HWND second = Open();
    EXPECT_EQ(Corner({centred.x + step, centred.y + step}), Corner(CornerOf(second)));
    // Moved by the user: the next one follows it, and so does the first of the next run.
    SetWindowPos(second, NULL, 100, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RememberProgressPlace(second);
    EXPECT_EQ(Corner({100 + step, 150 + step}), Corner(CornerOf(Open())));
    LONG stored[2] = {0, 0};
    DWORD type = 0, length = sizeof(stored);
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(g_orxRegKey, "PrgrDlgPlace", NULL, &type,
                                              reinterpret_cast<BYTE*>(stored), &length));
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
    EXPECT_EQ(100, stored[0]);
    EXPECT_EQ(150, stored[1]);
    ForgetPlacesForTests();
    HWND nextRun = Open();
    // The stored corner and the next are taken by the two windows still there: two steps on.
    EXPECT_EQ(Corner({100 + 2 * step, 150 + 2 * step}), Corner(CornerOf(nextRun)));
}

// A stored place is used only when a window there lies on a screen; any other value is not.
TEST_F(WindowCascadeTest, AStoredPlaceOffTheScreenOrOfAnotherFormIsNotUsed)
{
    POINT origin = {0, 0};
    const RECT area = WorkAreaNear(origin);
    const POINT centred = {area.left + (area.right - area.left - 530) / 2,
                           area.top + (area.bottom - area.top - 360) / 2};
    const LONG good[2] = {200, 120}, distant[2] = {60000, 40000}, overhang[2] = {area.right - 100, 100};
    // Its right and bottom edges lie past the largest LONG.
    const LONG largest[2] = {0x7FFFFF00, 0x7FFFFF00};
    const DWORD dword = 200;
    struct Case {
        const char* name;
        DWORD type;
        const void* data;
        DWORD size;
        POINT expected;
    } cases[] = {
        {"on the screen", REG_BINARY, good, sizeof(good), {200, 120}},
        {"far off the screen", REG_BINARY, distant, sizeof(distant), centred},
        {"partly off the screen", REG_BINARY, overhang, sizeof(overhang), centred},
        {"at the end of the numbers", REG_BINARY, largest, sizeof(largest), centred},
        {"too short", REG_BINARY, good, 4, centred},
        {"a number", REG_DWORD, &dword, sizeof(dword), centred},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetPlacesForTests();
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(g_orxRegKey, "PrgrDlgPlace", 0, c.type,
                                                static_cast<const BYTE*>(c.data), c.size));
        HWND w = Open(false);
        EXPECT_EQ(Corner(c.expected), Corner(CornerOf(w)));
        DestroyWindow(w);
        m_windows.pop_back();
    }
}

TEST(NoticeCornerTest, ItsOwnPlaceUnlessThatCoversABox)
{
    const RECT area = {0, 0, 1000, 800};
    const SIZE size = {300, 200};
    const RECT box = {150, 150, 450, 300};
    struct Case {
        const char* name;
        POINT wanted;
        std::vector<POINT> taken;
        std::vector<RECT> keepOff;
        POINT expected;
    } cases[] = {
        {"nothing in the way", {100, 100}, {}, {}, {100, 100}},
        {"a box elsewhere", {100, 100}, {}, {{600, 600, 900, 700}}, {100, 100}},
        {"over a box: right of it", {100, 100}, {}, {box}, {454, 100}},
        {"over a box, its right taken: below it", {100, 100}, {{454, 100}}, {box}, {100, 304}},
        {"a wide box: below it", {100, 100}, {}, {{50, 50, 950, 300}}, {100, 304}},
        // Nowhere beside it: its own place all the same.
        {"a box as large as the area", {100, 100}, {}, {{10, 10, 990, 790}}, {100, 100}},
        {"taken: one step on first", {100, 100}, {{100, 100}}, {}, {120, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Corner(c.expected), Corner(NoticeCorner(c.wanted, size, area, 20, c.taken, c.keepOff)));
    }
}

TEST_F(WindowCascadeTest, ANoticeTakesItsProgressWindowsPlaceOffTheBoxes)
{
    HWND progress = Open(false);
    SetWindowPos(progress, NULL, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(progress, SW_SHOWNOACTIVATE);
    struct Case {
        const char* name;
        bool box;
        POINT expected;
    } cases[] = {
        {"its progress window's place", false, {200, 150}},
        // A topmost box over that place: the notice opens right of it.
        {"beside the box", true, {200 + 400 + 4, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowWindow(progress, SW_SHOWNOACTIVATE);
        HWND box = c.box ? CreateWindowExA(WS_EX_TOPMOST, "STATIC", "", WS_POPUP | WS_VISIBLE, 200, 150, 400, 100, NULL,
                                           NULL, NULL, NULL)
                         : NULL;
        HWND notice = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 450, 210, NULL, NULL, NULL, NULL);
        ShowNotice(notice, progress);
        Pump();
        EXPECT_EQ(Corner(c.expected), Corner(CornerOf(notice)));
        EXPECT_TRUE(IsWindowVisible(notice));
        EXPECT_FALSE(GetWindowLongA(notice, GWL_EXSTYLE) & WS_EX_TOPMOST);
        EXPECT_NE(notice, GetActiveWindow());
        EXPECT_FALSE(IsWindowVisible(progress));
        DestroyWindow(notice);
        if (box)
            DestroyWindow(box);
    }
}

// ---- A batch of four real downloads ----

class QuietUi : public DownloadUi {
public:
    int Ask(HWND, const wchar_t*, const wchar_t*, UINT) override { return IDOK; }
    bool PromptLogin(const char*, const char*, const char*, HWND, CString&, CString&) override { return false; }
    int ShowCompletion(__int64, int, const wchar_t*, const wchar_t*, HWND) override { return kCompletionNone; }
    void ShowUpdateNotice() override {}
    ProgressWindow* CreateProgressWindow(SessionManager&) override { return nullptr; }
    bool Launch(const wchar_t*, const wchar_t*, const wchar_t*) override { return false; }
};

// The box of another window the user is answering: topmost, as the program's boxes are, over the
// place where the notices come.  It counts the clicks its button takes.
class Box {
public:
    Box(int x, int y)
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "OrxTestBox";
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        RegisterClassA(&wc);
        const int w = 260, h = 120;
        m_window = CreateWindowExA(WS_EX_TOPMOST, "OrxTestBox", "Box", WS_POPUP | WS_CAPTION | WS_VISIBLE, x, y, w, h,
                                   NULL, NULL, wc.hInstance, NULL);
        m_button = CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 70, 40, 120, 30, m_window,
                                   reinterpret_cast<HMENU>(1), wc.hInstance, NULL);
        s_clicks = 0;
    }
    ~Box() { DestroyWindow(m_window); }
    HWND Handle() const { return m_window; }
    POINT ButtonCentre() const
    {
        RECT r = {};
        GetWindowRect(m_button, &r);
        POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        return p;
    }
    static int Clicks() { return s_clicks; }

private:
    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
    {
        if (m == WM_COMMAND && LOWORD(wp) == 1 && HIWORD(wp) == BN_CLICKED)
            ++s_clicks;
        return DefWindowProcA(w, m, wp, lp);
    }
    HWND m_window = NULL;
    HWND m_button = NULL;
    static int s_clicks;
};
int Box::s_clicks = 0;

struct NoticeSearch {
    DWORD process;
    std::vector<HWND>* found;
};

BOOL CALLBACK CollectNotice(HWND w, LPARAM data)
{
    NoticeSearch* s = reinterpret_cast<NoticeSearch*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    char name[16] = "", title[64] = "";
    GetClassNameA(w, name, sizeof(name));
    GetWindowTextA(w, title, sizeof(title));
    if (process == s->process && IsWindowVisible(w) && lstrcmpA(name, "#32770") == 0 &&
        lstrcmpA(title, "Download complete") == 0)
        s->found->push_back(w);
    return TRUE;
}

std::vector<HWND> VisibleNotices()
{
    std::vector<HWND> found;
    NoticeSearch search = {GetCurrentProcessId(), &found};
    EnumWindows(CollectNotice, reinterpret_cast<LPARAM>(&search));
    return found;
}

bool Inside(HWND w)
{
    RECT r = {};
    GetWindowRect(w, &r);
    POINT corner = {r.left, r.top};
    return LiesInside(r, WorkAreaNear(corner));
}

TEST_F(WindowCascadeTest, ABatchOfFourOpensCascadedAndItsNoticesTakeNoClickOrFocus)
{
    orxtest::ScratchFolder temp("tmp"), target("dst"), server("srv");
    WriteSettingString("TempPath", temp.Path().c_str());
    WriteSettingString("LocalPath", target.Path().c_str());
    WriteSettingDword("ComplDlgShowing", 1);
    WriteSettingDword("bShTipDD", 1);
    ResetFixedTextsToEnglish();
    QuietUi quiet;
    DialogDownloadUi ui(quiet);
    SetDownloadUi(&ui);
    orxtest::NginxPeer nginx(server.Path());
    nginx.At("/b/").Directive("types { } default_type application/x-orx-pattern;");
    const int kDownloads = 4;
    const __int64 size = 100 * 1024 + 7;
    ASSERT_TRUE(nginx.PutFile("b/placeholder", ""));
    for (int i = 0; i < kDownloads; ++i)
        ASSERT_TRUE(orxtest::WritePatternFile(nginx.Root() + "b\\f" + std::to_string(i) + ".bin", size));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    // The cascade starts where the user last left a window: low on the left, away from the
    // centred dialogs of tests beside this one.
    const LONG place[2] = {40, 520};
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(g_orxRegKey, "PrgrDlgPlace", 0, REG_BINARY,
                                            reinterpret_cast<const BYTE*>(place), sizeof(place)));

    std::vector<std::unique_ptr<SessionManager>> downloads;
    for (int i = 0; i < kDownloads; ++i) {
        downloads.emplace_back(new SessionManager);
        SessionManager& d = *downloads.back();
        const std::string name = "f" + std::to_string(i) + ".bin";
        ASSERT_EQ(0, d.SetURL(kUrlSchemeHttp, "127.0.0.1", "/b/", name.c_str(), nginx.Port()));
        d.url.set_localFileNameW(WideString(target.File(name.c_str()).c_str()).GetText());
        d.ShowProgressDlg();
        ASSERT_TRUE(d.progressWnd != NULL);
    }
    std::vector<std::string> progressCorners;
    for (auto& d : downloads) {
        HWND w = d->progressWnd;
        EXPECT_TRUE(IsWindowVisible(w));
        EXPECT_TRUE(Inside(w)) << Corner(CornerOf(w));
        EXPECT_NE("0,0", Corner(CornerOf(w)));
        progressCorners.push_back(Corner(CornerOf(w)));
    }
    for (size_t i = 0; i < progressCorners.size(); ++i)
        for (size_t j = i + 1; j < progressCorners.size(); ++j)
            EXPECT_NE(progressCorners[i], progressCorners[j]) << i << " and " << j;

    EXPECT_EQ("40,520", progressCorners[0]);
    // The user turns to a box over the windows and stays there while the downloads end.
    Box box(60, 560);
    POINT boxCorner = CornerOf(box.Handle());
    ASSERT_TRUE(orxtest::RunXdotool({"mousemove", std::to_string(boxCorner.x + 12), std::to_string(boxCorner.y + 12),
                                     "click", "1"},
                                    &error))
        << error;
    SetForegroundWindow(box.Handle());
    PumpUntil([&] { return GetForegroundWindow() == box.Handle(); }, 3000);
    for (auto& d : downloads)
        d->DoDownload(1);
    ASSERT_TRUE(PumpUntil([&] { return VisibleNotices().size() == kDownloads; }, 60000))
        << VisibleNotices().size() << " notices";
    const std::vector<HWND> notices = VisibleNotices();
    std::vector<std::string> noticeCorners;
    RECT boxRect = {};
    GetWindowRect(box.Handle(), &boxRect);
    for (HWND n : notices) {
        RECT r = {}, overlap = {};
        GetWindowRect(n, &r);
        EXPECT_FALSE(IntersectRect(&overlap, &r, &boxRect)) << Corner(CornerOf(n));
        EXPECT_NE("0,0", Corner(CornerOf(n)));
        EXPECT_FALSE(GetWindowLongA(n, GWL_EXSTYLE) & WS_EX_TOPMOST);
        EXPECT_NE(n, GetForegroundWindow());
        GUITHREADINFO thread = {};
        thread.cbSize = sizeof(thread);
        ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(n, NULL), &thread));
        EXPECT_NE(n, thread.hwndActive);
        EXPECT_TRUE(Inside(n)) << Corner(CornerOf(n));
        noticeCorners.push_back(Corner(CornerOf(n)));
    }
    for (size_t i = 0; i < noticeCorners.size(); ++i)
        for (size_t j = i + 1; j < noticeCorners.size(); ++j)
            EXPECT_NE(noticeCorners[i], noticeCorners[j]) << i << " and " << j;
    // The notices stand in for their progress windows: one window per download.
    EXPECT_TRUE(PumpUntil(
        [&] {
            for (auto& d : downloads)
                if (d->progressWnd && IsWindowVisible(d->progressWnd))
                    return false;
            return true;
        },
        10000));
    // The real mouse's click on the box's button lands there, not on a notice behind it.
    POINT button = box.ButtonCentre();
    ASSERT_TRUE(orxtest::RunXdotool({"mousemove", std::to_string(button.x), std::to_string(button.y), "click", "1"},
                                    &error))
        << error;
    EXPECT_TRUE(PumpUntil([] { return Box::Clicks() == 1; }, 5000));
    EXPECT_EQ(static_cast<size_t>(kDownloads), VisibleNotices().size());

    for (HWND n : notices)
        PostMessageA(n, WM_COMMAND, IDC_DC_CLOSE, 0);
    EXPECT_TRUE(PumpUntil(
        [&] {
            for (auto& d : downloads)
                if (d->IsBusy())
                    return false;
            return true;
        },
        30000));
    for (int i = 0; i < kDownloads; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kStatusComplete, downloads[i]->status);
        __int64 firstBad = -1;
        EXPECT_TRUE(orxtest::CheckPatternFile(target.File(("f" + std::to_string(i) + ".bin").c_str()), size,
                                              &firstBad))
            << firstBad;
    }
    for (auto& d : downloads)
        delete d->progressDlg;
    Pump();
    SetDownloadUi(nullptr);
}

} // namespace
