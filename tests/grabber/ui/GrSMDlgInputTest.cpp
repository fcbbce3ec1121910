// tests/grabber/ui/GrSMDlgInputTest.cpp
// The site grabber window's list under real input (xdotool): a click on a check box, Open on a
// double click (the shell's open verb, taken by a stand-in handler that records what it opens),
// Open folder, and Properties ended with OK (1092).
#include "grabber/ui/GrSMDlg.h"
#include "foundation/SettingsKey.h"
#include "grabber/engine/GrItem.h"
#include "resources/OrxApp/CPropDlgRes.h"
#include "tests/grabber/engine/GrCrawlTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/UpdateHost.h"
#include <atomic>
#include <map>
#include <fstream>
#include <string>
#include <thread>

namespace {

// A file type whose open verb appends the path it is given to a record file, registered for the
// test's life (the file type's name is the process's own).  The folder verb too, put back after.
class OpenRecorder {
public:
    explicit OpenRecorder(const std::string& record) : record(record)
    {
        extension = ".orxgrw" + std::to_string(GetCurrentProcessId());
        type = "OrxGrwOpen" + std::to_string(GetCurrentProcessId());
        const std::string command = "C:\\windows\\system32\\cmd.exe /c echo %1>> \"" + record + "\"";
        Set(extension, type);
        Set(type + "\\shell\\open\\command", command);
        m_folderHad = Get("Directory\\shell\\open\\command", &m_folderCommand);
        Set("Directory\\shell\\open\\command", command);
        m_folderClassHad = Get("Folder\\shell\\open\\command", &m_folderClassCommand);
        Set("Folder\\shell\\open\\command", command);
    }
    ~OpenRecorder()
    {
        RegDeleteTreeA(HKEY_CLASSES_ROOT, extension.c_str());
        RegDeleteTreeA(HKEY_CLASSES_ROOT, type.c_str());
        if (m_folderHad)
            Set("Directory\\shell\\open\\command", m_folderCommand);
        else
            RegDeleteKeyA(HKEY_CLASSES_ROOT, "Directory\\shell\\open\\command");
        if (m_folderClassHad)
            Set("Folder\\shell\\open\\command", m_folderClassCommand);
        else
            RegDeleteKeyA(HKEY_CLASSES_ROOT, "Folder\\shell\\open\\command");
    }
    // The paths opened so far, one a line.
    std::string Opened() const { return grtest::ReadAll(record); }

    std::string record;
    std::string extension;
    std::string type;

private:
    static void Set(const std::string& key, const std::string& value)
    {
        HKEY handle = NULL;
        if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &handle, NULL) == 0) {
            RegSetValueExA(handle, NULL, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), (DWORD)value.size() + 1);
            RegCloseKey(handle);
        }
    }
    static bool Get(const std::string& key, std::string* value)
    {
        char text[1024] = "";
        LONG size = sizeof text;
        if (RegQueryValueA(HKEY_CLASSES_ROOT, key.c_str(), text, &size) != 0)
            return false;
        *value = text;
        return true;
    }
    bool m_folderHad = false;
    std::string m_folderCommand;
    bool m_folderClassHad = false;
    std::string m_folderClassCommand;
};

class GrSMDlgInputTest : public grtest::CrawlFixture {
protected:
    void SetUp() override
    {
        grtest::CrawlFixture::SetUp();
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        recorder.reset(new OpenRecorder(folder.File("opened.txt")));
    }
    void TearDown() override
    {
        window.reset();
        recorder.reset();
        grtest::CrawlFixture::TearDown();
    }
    // Items 0 and 2 downloaded to their own files, item 1 not.
    void PutItems()
    {
        const char* names[] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
            const std::string name = names[i] + recorder->extension;
            PutItem("http://s/" + name, name.c_str(), 0);
            GrItem item = Item(i);
            item.downloadState = i == 1 ? kItemNotDownloaded : kItemDownloaded;
            item.fileName = name.c_str();
            ASSERT_TRUE(gr->itemStore.WriteItem(i, item));
            std::ofstream(save + name) << "file " << i;
        }
    }
    void OpenWindow()
    {
        window.reset(new GrSMDlg);
        ASSERT_TRUE(window->Create(gr.get(), NULL));
        gr->siteWnd = window->m_hWnd;
        window->OnInsRP();
        window->SelectNode(window->Root(1));
        SetWindowPos(window->m_hWnd, HWND_TOP, 40, 40, 900, 500, SWP_SHOWWINDOW);
        SetForegroundWindow(window->m_hWnd);
        UpdateWindow(window->m_hWnd);
    }
    POINT RowPoint(int row, int code, int dx)
    {
        RECT rect = {code};
        SendMessageA(window->ListWindow(), LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&rect));
        POINT point = {code == LVIR_BOUNDS ? rect.left + dx : (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        ClientToScreen(window->ListWindow(), &point);
        return point;
    }
    void Click(POINT point, int clicks)
    {
        std::string error;
        // The window just shown may not be on the X server yet.
        ASSERT_TRUE(orxtest::RunXdotool({"search", "--sync", "--onlyvisible", "--name", "^Orx Site Grabber$"}, &error))
            << error;
        ASSERT_TRUE(orxtest::RunXdotool({"mousemove", std::to_string(point.x), std::to_string(point.y), "click",
                                         "--repeat", std::to_string(clicks), "1"},
                                        &error))
            << error;
    }
    bool PumpUntil(const std::function<bool()>& done, DWORD boundMs = 10000)
    {
        const DWORD start = GetTickCount();
        while (!done() && GetTickCount() - start < boundMs) {
            MSG msg;
            while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
        }
        return done();
    }
    std::string Line(long index)
    {
        const std::string path = GrSMDlg::Ansi(Item(index).savePath.GetText());
        return path;
    }

    std::unique_ptr<OpenRecorder> recorder;
    std::unique_ptr<GrSMDlg> window;
};

TEST_F(GrSMDlgInputTest, ACheckBoxClickChecksAndADoubleClickOpensOnlyADownloadedFile)
{
    PutItems();
    OpenWindow();
    ASSERT_EQ(3u, window->VisibleItems().size());
    // The check box of row 1 (left of its icon).
    Click(RowPoint(1, LVIR_BOUNDS, 8), 1);
    ASSERT_TRUE(PumpUntil([&] { return Item(1).checked == 1; }));
    EXPECT_EQ(0, Item(0).checked);
    EXPECT_EQ(0, Item(2).checked);
    // Row 2 is downloaded: a double click opens its own file.
    Click(RowPoint(2, LVIR_LABEL, 0), 2);
    ASSERT_TRUE(PumpUntil([&] { return recorder->Opened().find('\n') != std::string::npos; })) << recorder->Opened();
    EXPECT_EQ(Line(2) + "\r\n", recorder->Opened());
    // Row 1 is not: its double click opens nothing, while row 0's, after it, opens row 0's file.
    Click(RowPoint(1, LVIR_LABEL, 0), 2);
    Click(RowPoint(0, LVIR_LABEL, 0), 2);
    ASSERT_TRUE(PumpUntil([&] { return recorder->Opened().find(Line(0)) != std::string::npos; })) << recorder->Opened();
    ASSERT_TRUE(PumpUntil([&] { return recorder->Opened().back() == '\n'; }));
    EXPECT_EQ(Line(2) + "\r\n" + Line(0) + "\r\n", recorder->Opened());
    // Open folder on the selected row: the file's own folder.
    DeleteFileA(recorder->record.c_str());
    SendMessageA(window->m_hWnd, WM_COMMAND, ID_GRL_OPEN_FOLDER, 0);
    // The handler's line is whole once its line end is there.
    ASSERT_TRUE(PumpUntil([&] { return recorder->Opened().find('\n') != std::string::npos; })) << recorder->Opened();
    EXPECT_EQ(save, recorder->Opened().substr(0, recorder->Opened().find_first_of("\r\n")));
}

TEST_F(GrSMDlgInputTest, PropertiesEndedWithOkWriteTheChangedDescriptionBack)
{
    PutItems();
    OpenWindow();
    Click(RowPoint(0, LVIR_LABEL, 0), 1);
    ASSERT_TRUE(PumpUntil([&] { return SendMessageA(window->ListWindow(), LVM_GETSELECTIONMARK, 0, 0) == 0; }));
    std::atomic<bool> clicked(false);
    std::string error;
    std::thread user([&] {
        HWND dialog = NULL;
        for (int i = 0; i < 200 && !dialog; ++i) {
            dialog = FindWindowA(NULL, "File Properties");
            if (!dialog)
                Sleep(50);
        }
        if (!dialog)
            return;
        // Typed into the description's field (the wide edit over the template's).
        RECT field = {};
        GetWindowRect(GetDlgItem(dialog, IDC_FP_DESCRIPTION), &field);
        // Once the dialog is on the X server: typing before it shows goes elsewhere.
        clicked = orxtest::RunXdotool({"search", "--sync", "--onlyvisible", "--name", "^File Properties$"}, &error) &&
                  orxtest::RunXdotool({"mousemove", std::to_string((field.left + field.right) / 2),
                                       std::to_string((field.top + field.bottom) / 2), "click", "1", "type",
                                       "a new description"},
                                      &error) &&
                  orxtest::ClickControl(dialog, IDC_FP_OK, &error);
    });
    SendMessageA(window->m_hWnd, WM_COMMAND, ID_GRL_PROPERTIES, 0);
    user.join();
    ASSERT_TRUE(clicked) << error;
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    EXPECT_EQ("a new description", std::string(Item(0).description));
    EXPECT_EQ("", std::string(Item(1).description));
}

} // namespace

namespace {

TEST_F(GrSMDlgInputTest, TheContextMenuOffersOnlyWhatTheRowsAllow)
{
    PutItems();
    OpenWindow();
    struct Case {
        int row;
        bool open;
        bool folder;
    };
    // Row 1 is not downloaded; row 0 is, but its file is gone.
    const std::string gone = GrSMDlg::Ansi(Item(0).savePath.GetText());
    ASSERT_TRUE(DeleteFileA(gone.c_str()));
    const Case cases[] = {{2, true, true}, {1, false, false}, {0, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        Click(RowPoint(c.row, LVIR_LABEL, 0), 1);
        ASSERT_TRUE(PumpUntil([&] { return SendMessageA(window->ListWindow(), LVM_GETSELECTIONMARK, 0, 0) == c.row; }));
        std::map<UINT, bool> enabled;
        std::atomic<bool> read(false);
        std::string error;
        std::thread user([&] {
            // The menu is up once its window shows; its items' states are read, then Escape closes it.
            HWND menu = NULL;
            for (int i = 0; i < 200 && !menu; ++i) {
                menu = FindWindowA("#32768", NULL);
                if (!menu || !IsWindowVisible(menu)) {
                    menu = NULL;
                    Sleep(50);
                }
            }
            for (UINT id : {ID_GRL_OPEN, ID_GRL_OPEN_FOLDER, ID_GRL_CHECK_SELECTED, ID_GRL_UNCHECK_SELECTED,
                            ID_GRL_PROPERTIES})
                enabled[id] = !(GetMenuState(window->ContextMenu(), id, MF_BYCOMMAND) & MF_GRAYED);
            read = true;
            orxtest::RunXdotool({"key", "Escape"}, &error);
        });
        const POINT at = RowPoint(c.row, LVIR_LABEL, 0);
        std::string clickError;
        ASSERT_TRUE(orxtest::RunXdotool({"mousemove", std::to_string(at.x), std::to_string(at.y), "click", "3"},
                                        &clickError))
            << clickError;
        PumpUntil([&] { return read.load(); });
        user.join();
        ASSERT_EQ(5u, enabled.size()) << error;
        EXPECT_EQ(c.open, enabled[ID_GRL_OPEN]);
        EXPECT_EQ(c.folder, enabled[ID_GRL_OPEN_FOLDER]);
        EXPECT_TRUE(enabled[ID_GRL_CHECK_SELECTED]);
        EXPECT_TRUE(enabled[ID_GRL_UNCHECK_SELECTED]);
        EXPECT_TRUE(enabled[ID_GRL_PROPERTIES]);
    }
}

} // namespace
