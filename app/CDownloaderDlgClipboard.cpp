// app/CDownloaderDlgClipboard.cpp
// The clipboard monitor of the main window.
#include "app/CDownloaderDlg.h"
#include "app/ClipboardLinks.h"
#include "app/MainWndCommands.h"
#include "app/MainWndPayloads.h"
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
        if (!OpenClipboard(m_hWnd))
            return;
        std::string text = ReadClipboardText();
        if (text.empty() || text == g_lastClipboardText) {
            CloseClipboard();
            return;
        }
        g_lastClipboardText = text;
        links = new CSessionsArray;
        int count = ExtractClipboardLinks(*links);
        CloseClipboard();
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
