// app/CDownloaderDlgClipboard.cpp
// The clipboard monitor of the main window.
#include "app/CDownloaderDlg.h"
#include "app/ClipboardLinks.h"
#include "app/MainWndCommands.h"
#include "dialogs/MainWndPayloads.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/SettingsKey.h"
#include "urlmodel/UH.h"
#include <cstring>
#include <string>

namespace {

// The clipboard text the monitor last looked at, for the whole run.
std::string g_lastClipboardText;

bool HasDownloadScheme(const char* address)
{
    for (const char* scheme : {"http://", "ftp://", "mms://", "https://", "rtmp://"})
        if (_strnicmp(address, scheme, std::strlen(scheme)) == 0)
            return true;
    return false;
}

void DeleteLinks(CSessionsArray* links)
{
    for (int i = 0; i < links->GetSize(); ++i)
        delete links->GetDownload(i);
    delete links;
}

// The clipboard opened for the length of the object: it is closed on every way out, an exception
// included, so that no other program of the desktop finds it locked.
class OpenedClipboard {
public:
    explicit OpenedClipboard(HWND owner) : m_open(OpenClipboard(owner) != FALSE) {}
    ~OpenedClipboard() { Close(); }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
    bool IsOpen() const { return m_open; }
    void Close()
    {
        if (m_open)
            CloseClipboard();
        m_open = false;
    }

private:
    bool m_open;
};

} // namespace

void CDownloaderDlg::OnDrawClipboard()
{
    CSessionsArray* links = nullptr;
    try {
        // The chain is shared by every program of the desktop: a viewer that does not answer (a
        // process stopped in a debugger, a test waiting) must not stop this one.
        DWORD_PTR answer = 0;
        if (nextClipboardViewer)
            SendMessageTimeoutA(nextClipboardViewer, WM_DRAWCLIPBOARD, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, 500,
                                &answer);
        if (ReadSettingDword("MonitorUrlClipboard", 0) == 0)
            return;
        OpenedClipboard clipboard(m_hWnd);
        if (!clipboard.IsOpen())
            return;
        std::string text = ReadClipboardText();
        if (text.empty() || text == g_lastClipboardText)
            return;
        g_lastClipboardText = text;
        links = new CSessionsArray;
        int count = ExtractClipboardLinks(*links);
        clipboard.Close();
        if (count >= 2) {
            LPARAM key = PayloadTable::Put(kPayloadLinksArray, links);
            if (key && PostMessageA(m_hWnd, WM_COMMAND, ID_SHOW_CLIPBOARD_LINKS, key))
                return;
            PayloadTable::Take(kPayloadLinksArray, key);
            DeleteLinks(links);
            return;
        }
        CString address;
        if (count == 1)
            links->GetDownload(0)->url.ToString(address, FALSE);
        DeleteLinks(links);
        links = nullptr;
        if (count == 1 && HasDownloadScheme(address) && UH::HasMonitoredExtension(address))
            AddUrl(address);
        return;
    } catch (...) {
    }
    errorLog.Write("Unkerr in CDwnlDlg::OnDrawClipboard\n", 1);
}
