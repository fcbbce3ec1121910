// tests/app/COrxListCtrlDragTest.cpp
// Rows dragged out of the list with the real mouse: X input from xdotool through Wine's drag loop.
#include "app/AppPointers.h"
#include "app/COrxFoldersTree.h"
#include "app/COrxListCtrl.h"
#include "app/COrxMainDlgTree.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "scheduler/QueueCollection.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/ProgramSettings.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "platform/mfc/COleDataObject.h"
#include "platform/mfc/COleDropTarget.h"
#include <gtest/gtest.h>
#include <shlobj.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

COrxListCtrl* g_list;

// The main window's part: the list's LVN_BEGINDRAG starts its drag.
LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY && g_list && reinterpret_cast<NMHDR*>(lParam)->hwndFrom == g_list->m_hWnd &&
        reinterpret_cast<NMHDR*>(lParam)->code == LVN_BEGINDRAG) {
        g_list->OnBegindrag();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

struct DragScript {
    POINT from;
    POINT to;
    COrxListCtrl* list;
    // True once the drag is over its target.
    std::function<bool()> arrived;
    std::string failure;
    std::vector<std::string> seen;
};

bool Xdo(DragScript* s, const std::vector<std::string>& args)
{
    std::string error;
    if (orxtest::RunXdotool(args, &error))
        return true;
    s->failure = error;
    return false;
}

// Polls with a deadline: the other thread is in the drag loop.
template <typename Condition>
bool WaitFor(Condition condition, DWORD ms)
{
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > ms)
            return false;
        Sleep(10);
    }
    return true;
}

bool MoveInSteps(DragScript* s, POINT a, POINT b, int steps)
{
    for (int i = 1; i <= steps; ++i) {
        const long x = a.x + (b.x - a.x) * i / steps, y = a.y + (b.y - a.y) * i / steps;
        if (!Xdo(s, {"mousemove", std::to_string(x), std::to_string(y)}))
            return false;
    }
    return true;
}

DWORD WINAPI RunDrag(void* data)
{
    DragScript* s = static_cast<DragScript*>(data);
    if (!Xdo(s, {"mousemove", std::to_string(s->from.x), std::to_string(s->from.y)}) ||
        !Xdo(s, {"mousedown", "1"}))
        return 0;
    const POINT away = {s->from.x - 12, s->from.y + 2};
    if (!MoveInSteps(s, s->from, away, 4))
        return 0;
    if (!WaitFor([s] { return *static_cast<volatile BYTE*>(&s->list->dragging) != 0; }, 5000)) {
        s->failure = "the list did not start a drag";
        Xdo(s, {"mouseup", "1"});
        return 0;
    }
    s->seen.push_back("dragging");
    if (!MoveInSteps(s, away, s->to, 12))
        return 0;
    if (!WaitFor(s->arrived, 5000))
        s->failure = "the drag did not reach its target";
    else
        s->seen.push_back("over the target");
    Xdo(s, {"mouseup", "1"});
    if (!WaitFor([s] { return *static_cast<volatile BYTE*>(&s->list->dragging) == 0; }, 5000))
        s->failure = "the drag did not end";
    return 0;
}

// Takes file drops and keeps the paths of the block as dropped.
class FileDropTarget : public COleDropTarget {
public:
    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, POINT) override
    {
        entered = 1;
        listDragging = g_list ? g_list->dragging : 0;
        offersFiles = data->IsDataAvailable(CF_HDROP);
        return Effect(data);
    }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD, POINT) override
    {
        over = 1;
        return Effect(data);
    }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, POINT) override
    {
        HGLOBAL block = data->GetGlobalData(CF_HDROP);
        if (!block)
            return FALSE;
        const DROPFILES* drop = static_cast<const DROPFILES*>(GlobalLock(block));
        if (drop) {
            pFiles = drop->pFiles;
            wide = drop->fWide;
            const wchar_t* p = reinterpret_cast<const wchar_t*>(reinterpret_cast<const BYTE*>(drop) + drop->pFiles);
            while (*p) {
                paths.push_back(p);
                p += paths.back().size() + 1;
            }
            GlobalUnlock(block);
        }
        GlobalFree(block);
        return TRUE;
    }
    volatile LONG over = 0;
    LONG entered = 0;
    BYTE listDragging = 0;
    BOOL offersFiles = FALSE;
    DWORD pFiles = 0;
    BOOL wide = FALSE;
    std::vector<std::wstring> paths;

private:
    static DROPEFFECT Effect(COleDataObject* data)
    {
        return data->IsDataAvailable(CF_HDROP) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
};

class ListDragTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_registry.IsActive());
        ResetFixedTextsToEnglish();
        ASSERT_NO_FATAL_FAILURE(orxtest::OpenProgramSettings(m_downloads.Path()));
        OleInitialize(NULL);
        INITCOMMONCONTROLSEX init = {sizeof(init), ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&init);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "OrxListDragHost";
        wc.hCursor = LoadCursor(NULL, IDC_ARROW);
        RegisterClassA(&wc);
        // Topmost: the real mouse must meet these windows, not those of tests running beside this one.
        m_host = CreateWindowExA(WS_EX_TOPMOST, "OrxListDragHost", "", WS_POPUP | WS_VISIBLE, 0, 0, 700, 500, NULL,
                                 NULL, wc.hInstance, NULL);
        HWND tree = CreateWindowExA(0, WC_TREEVIEWA, "",
                                    WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                        TVS_SHOWSELALWAYS,
                                    0, 0, 250, 500, m_host, NULL, NULL, NULL);
        HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS,
                                    260, 0, 400, 300, m_host, reinterpret_cast<HMENU>(1002), NULL, NULL);
        // Another program's window that takes dropped files (no static: it is transparent to hit tests).
        m_shell.Attach(CreateWindowExA(0, "OrxListDragHost", "", WS_CHILD | WS_VISIBLE, 260, 320, 400, 160, m_host,
                                       NULL, wc.hInstance, NULL));
        ASSERT_TRUE(m_host && tree && list && m_shell.m_hWnd);
        m_shellTarget.Register(&m_shell);
        m_list.Attach(list);
        m_list.CreateColumns();
        m_list.downloads = &m_array;
        m_tree = std::make_unique<COrxMainDlgTree>();
        m_tree->Attach(tree);
        m_store = std::make_unique<COrxFoldersTree>();
        m_queues = std::make_unique<QueueCollection>();
        QueueCollectionPtr = m_queues.get();
        m_tree->Initialize(m_store.get());
        m_tree->dropTarget.list = &m_list;
        m_list.tree = m_tree.get();
        g_list = &m_list;
        SetForegroundWindow(m_host);
    }
    void TearDown() override
    {
        g_list = nullptr;
        m_shellTarget.Revoke();
        m_shell.Detach();
        m_tree.reset();
        m_list.Detach();
        DestroyWindow(m_host);
        QueueCollectionPtr = nullptr;
        OleUninitialize();
        CloseGlobalOrxRegKeyForTests();
    }
    SessionManager* AddRow(long id)
    {
        m_owned.emplace_back(new SessionManager);
        SessionManager* d = m_owned.back().get();
        d->id = id;
        m_array.Add(d);
        m_list.InsertItemW(m_list.GetItemCount(), L"file.avi", id);
        return d;
    }
    POINT ScreenCentre(HWND window, RECT r)
    {
        POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(window, &p);
        return p;
    }
    // Runs the script on a thread of its own while this thread serves the windows and the drag loop.
    void Drag(DragScript* script)
    {
        HANDLE thread = CreateThread(NULL, 0, RunDrag, script, 0, NULL);
        ASSERT_TRUE(thread);
        const DWORD start = GetTickCount();
        while (MsgWaitForMultipleObjects(1, &thread, FALSE, 500, QS_ALLINPUT) != WAIT_OBJECT_0) {
            MSG msg;
            while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            if (GetTickCount() - start > 60000)
                break;
        }
        CloseHandle(thread);
    }

    orxtest::ScratchRegistry m_registry;
    orxtest::ScratchFolder m_downloads{"dl"};
    HWND m_host = NULL;
    CWnd m_shell;
    FileDropTarget m_shellTarget;
    COrxListCtrl m_list;
    CSessionsArray m_array;
    std::vector<std::unique_ptr<SessionManager>> m_owned;
    std::unique_ptr<COrxFoldersTree> m_store;
    std::unique_ptr<QueueCollection> m_queues;
    std::unique_ptr<COrxMainDlgTree> m_tree;
};

TEST_F(ListDragTest, ARowDraggedWithTheMouseOntoACategoryTakesTheCategory)
{
    SessionManager* download = AddRow(11);
    HTREEITEM video = m_tree->FindChildByData(m_tree->allDownloadsNode, 3);
    ASSERT_TRUE(video);
    RECT row = {LVIR_LABEL, 0, 0, 0};
    SendMessageA(m_list.m_hWnd, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
    RECT node;
    m_tree->GetItemRect(video, &node, TRUE);
    COrxMainDlgTree* tree = m_tree.get();
    DragScript script = {ScreenCentre(m_list.m_hWnd, row), ScreenCentre(m_tree->m_hWnd, node), &m_list,
                         [tree, video] { return *static_cast<HTREEITEM volatile*>(&tree->dropHighlightNode) == video; },
                         "", {}};
    Drag(&script);
    EXPECT_EQ("", script.failure);
    EXPECT_EQ((std::vector<std::string>{"dragging", "over the target"}), script.seen);
    EXPECT_EQ(3u, download->url.categoryID);
    EXPECT_EQ(1, download->url.CISBU);
    EXPECT_EQ(0, m_list.dragging);
    EXPECT_EQ(nullptr, m_tree->dropHighlightNode);  // the list ended the highlight
}

TEST_F(ListDragTest, AFinishedFileIsDroppedOnAnotherProgramAsAFileDrop)
{
    const std::string file = m_downloads.Path() + "done.avi";
    CloseHandle(CreateFileA(file.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL));
    SessionManager* download = AddRow(11);
    download->status = kStatusComplete;
    download->url.set_localFileNameW(std::wstring(file.begin(), file.end()).c_str());
    RECT row = {LVIR_LABEL, 0, 0, 0};
    SendMessageA(m_list.m_hWnd, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
    RECT shell;
    GetClientRect(m_shell.m_hWnd, &shell);
    FileDropTarget* target = &m_shellTarget;
    DragScript script = {ScreenCentre(m_list.m_hWnd, row), ScreenCentre(m_shell.m_hWnd, shell), &m_list,
                         [target] { return target->over != 0; }, "", {}};
    Drag(&script);
    EXPECT_EQ("", script.failure);
    EXPECT_EQ(20u, m_shellTarget.pFiles);
    EXPECT_TRUE(m_shellTarget.wide);
    EXPECT_EQ((std::vector<std::wstring>{std::wstring(file.begin(), file.end())}), m_shellTarget.paths);
    EXPECT_EQ(0u, download->url.categoryID);
    EXPECT_EQ(0, m_list.dragging);
}

// The drag source through the system's OLE drag loop, without the mouse: with no button held the
// loop drops at once where the cursor is.
TEST_F(ListDragTest, OnlyFinishedDownloadsWhoseFilesExistAreOffered)
{
    std::vector<std::wstring> expected;
    struct Case {
        const char* name;
        bool complete;
        bool exists;
    } cases[] = {{"one.avi", true, true}, {"partial.avi", false, true}, {"gone.avi", true, false},
                 {"two.zip", true, true}};
    long id = 20;
    for (const Case& c : cases) {
        const std::string file = m_downloads.Path() + c.name;
        if (c.exists)
            CloseHandle(CreateFileA(file.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL));
        SessionManager* d = AddRow(id++);
        d->status = c.complete ? kStatusComplete : kStatusStopped;
        d->url.set_localFileNameW(std::wstring(file.begin(), file.end()).c_str());
        if (c.complete && c.exists)
            expected.push_back(std::wstring(file.begin(), file.end()));
    }
    auto select = [&](int row, bool on) {
        LVITEMA state = {};
        state.stateMask = LVIS_SELECTED;
        state.state = on ? LVIS_SELECTED : 0;
        SendMessageA(m_list.m_hWnd, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
    };
    RECT shell;
    GetClientRect(m_shell.m_hWnd, &shell);
    const POINT at = ScreenCentre(m_shell.m_hWnd, shell);
    ASSERT_TRUE(SetCursorPos(at.x, at.y));

    select(-1, true);
    m_list.OnBegindrag();
    EXPECT_EQ(1, m_shellTarget.entered);
    EXPECT_EQ(1, m_shellTarget.listDragging);  // set for the length of the drag
    EXPECT_EQ(0, m_list.dragging);
    EXPECT_EQ(20u, m_shellTarget.pFiles);
    EXPECT_TRUE(m_shellTarget.wide);
    EXPECT_EQ(expected, m_shellTarget.paths);

    // A selection without a finished file still drags (for the tree), offering no files.
    m_shellTarget.entered = 0;
    m_shellTarget.paths.clear();
    select(-1, false);
    select(1, true);
    m_list.OnBegindrag();
    EXPECT_EQ(1, m_shellTarget.entered);
    EXPECT_FALSE(m_shellTarget.offersFiles);
    EXPECT_TRUE(m_shellTarget.paths.empty());

    // Without a selection nothing is dragged.
    m_shellTarget.entered = 0;
    select(-1, false);
    m_list.OnBegindrag();
    EXPECT_EQ(0, m_shellTarget.entered);
    EXPECT_EQ(0, m_list.dragging);
}

} // namespace
