// tests/support/MainWindowFixture.h
#pragma once
// A real main window (IDD_MAIN_DIALOG of the test's resources) over an array that holds one
// download, id 77, with its row; commands and the engine's keyed reports are sent to it.
#include <windows.h>
#include "app/CDownloaderDlg.h"
#include "app/MainWndCommands.h"
#include "dialogs/MainWndPayloads.h"
#include "engine/CSessionsArray.h"
#include "engine/DownloadMessages.h"
#include "engine/Session.h"
#include "engine/SessionManager.h"
#include "foundation/SizeText.h"
#include "tests/support/MainWindowTest.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace orxtest {

class LinksDialogs : public IntakeDialogs {
public:
    int AskDuplicate(HWND, const char*) override { return kDuplicateNumbered; }
    bool AskAddress(HWND, const char*, CString&, bool&, CString&, CString&) override { return false; }
    HWND ShowDownloadInfo(const DownloadInfoRequest&) override { return NULL; }
    bool ShowTakeOverFailed(HWND, const char*) override { return false; }
    HWND ShowStopWaiting(HWND, const wchar_t*) override { return NULL; }
    // Notes the links and cancels: the list frees them.
    bool ShowLinksList(const LinksListRequest& request, LinksListAnswer&) override
    {
        modes.push_back(request.mode);
        for (int i = 0; i < request.links->GetSize(); ++i) {
            CString address;
            request.links->GetDownload(i)->url.ToString(address, FALSE);
            addresses.push_back((const char*)address);
        }
        return false;
    }
    std::vector<int> modes;
    std::vector<std::string> addresses;
};

// A running session as the rows see it during a transfer report.
class IdleSession : public Session {
public:
    void SendAllConnInfo() override {}
    int getFile() override { return 0; }
    void Stop() override {}
};

inline std::string Narrow(const wchar_t* w)
{
    char buffer[1024] = "";
    WideCharToMultiByte(CP_ACP, 0, w ? w : L"", -1, buffer, sizeof(buffer) - 1, NULL, NULL);
    return buffer;
}

class MainWindowFixture : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenMainWindowForTest(dlg, array, folder.Path(), &dialogs, &ui));
        listWnd = dlg.list.GetSafeHwnd();
        d = new SessionManager;
        d->id = 77;
        array.Add(d);
        ASSERT_GE(dlg.list.AddItem(d, FALSE, FALSE), 0);
    }
    void TearDown() override { CloseMainWindowForTest(dlg, array); }
    LRESULT Command(WPARAM id, LPARAM lParam = 0) { return SendMessageA(dlg.m_hWnd, WM_COMMAND, id, lParam); }
    std::string Cell(int column) { return ListCellText(listWnd, dlg.FindRow(77), column); }
    void Status(int status)
    {
        StatusChange change = {77, status};
        ScopedPayload record(kPayloadStatusChange, &change);
        Command(ID_STATUS_CHANGED, record.Key());
    }
    void Transfer(__int64 bytes, int rate)
    {
        TransferInfo info = {77, bytes, rate};
        ScopedPayload record(kPayloadTransferInfo, &info);
        Command(ID_TRANSFER_INFO, record.Key());
    }
    static std::string Percent(const char* whole, const char* hundredths)
    {
        return std::string(whole) + (const char*)UserDecimalSeparator() + hundredths + "%";
    }

    ScratchRegistry registry;
    ScratchFolder folder{"mainwindow"};
    LinksDialogs dialogs;
    QuietDownloadUi ui;
    CSessionsArray array;
    CDownloaderDlg dlg;
    HWND listWnd = NULL;
    SessionManager* d = nullptr;
};

} // namespace orxtest
