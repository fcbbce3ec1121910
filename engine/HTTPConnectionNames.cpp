// engine/HTTPConnectionNames.cpp
// What a reply or a redirect changes of the download's names, and how the windows hear of it.
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "engine/LocalFileName.h"
#include "engine/RedirectKeeper.h"
#include "urlmodel/URL.h"
#include <cstring>
#include <string>

namespace {

enum {
    ID_PRG_URL_CHANGED = 5008,     // progress window, lParam 0
    ID_ADDRESS_CHANGED = 5013,     // owner window and download dialog, lParam the download id
    ID_DOWNLOAD_CHANGED = 5065,    // owner window, lParam the download id
    ID_UPDATE_REFERER = 5070,      // owner window, posted, lParam the download id
    ID_RECHECK_LOCAL_NAME = 5200,  // download dialog (lParam 0) or owner window (lParam the download id)
};

std::wstring NameOf(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

const char* NameOf(const char* path)
{
    const char* slash = path ? std::strrchr(path, '\\') : NULL;
    return slash ? slash + 1 : (path ? path : "");
}

HWND WndOf(HWND* p)
{
    return p ? *p : NULL;
}

bool IsPageExtension(const WideString& ext)
{
    return _wcsicmp(ext.GetText(), L".htm") == 0 || _wcsicmp(ext.GetText(), L".html") == 0;
}

} // namespace

long HTTPConnection::DownloadId() const
{
    return session ? session->downloadId : 0;
}

void HTTPConnection::RecheckLocalName()
{
    try {
        if (!url || !redirectKeeper || redirectKeeper->IsEmpty() || !std::strchr(TargetFile(), '?'))
            return;
        HWND dialog = session ? WndOf(session->infoWnd) : NULL;
        if (dialog && url->localFileNameW.IsEmpty()) {
            SendMessageA(dialog, WM_COMMAND, ID_RECHECK_LOCAL_NAME, 0);
            return;
        }
        if (HWND owner = session ? WndOf(session->ownerWnd) : NULL)
            SendMessageA(owner, WM_COMMAND, ID_RECHECK_LOCAL_NAME, DownloadId());
    } catch (...) {
        Log("Error during HTTPConnection::RecheckLocalName()\n");
    }
}

// A redirect named another file: the chosen local name follows it when its type changes.
void HTTPConnection::FollowRedirectedName(const std::string& file, bool hasQuery)
{
    if (!url || hasQuery || url->localFileNameW.IsEmpty())
        return;
    const std::wstring chosen = url->localFileNameW.GetText();
    WideString oldExt = chosen.size() > 3 ? ExtensionOfName(NameOf(chosen).c_str())
                                          : ExtensionOfName(WideString(NameOf(url->localFileName)).GetText());
    WideString fresh;
    MakeLocalFileName(*url, file.c_str(), url->codePage, fresh, true, true, false);
    SanitizeLocalFileName(fresh);  // never a folder separator: the name stays in its folder
    if (fresh.IsEmpty())
        return;
    const WideString newExt = ExtensionOfName(fresh.GetText());
    if (!oldExt.IsEmpty() && _wcsicmp(oldExt.GetText(), newExt.GetText()) == 0)
        return;
    if (url->bGICompl && IsPageExtension(newExt))
        return;
    WideString path;
    const WideString folder(chosen.substr(0, chosen.size() - NameOf(chosen).size()).c_str());
    if (FitNameInFolder(folder, fresh, path) || url->set_localFileNameW(path.GetText()))
        return;
    if (DownloadId())
        url->SaveLocalNameW(DownloadId());
    if (HWND owner = session ? WndOf(session->ownerWnd) : NULL)
        SendMessageA(owner, WM_COMMAND, ID_DOWNLOAD_CHANGED, DownloadId());
}

// The redirect's file name: taken alone when it is the working file's own name, else logged and
// followed by the local name.
int HTTPConnection::TakeRedirectedFileName(const std::string& file, bool hasQuery, const std::string& oldHost,
                                           const std::string& oldTarget)
{
    if (url->fileName && std::strcmp(url->fileName, file.c_str()) == 0)
        return 0;
    const char* working = NameOf(url->localFileName);
    const bool ownName = *working && _stricmp(working, file.c_str()) == 0;
    if (url->set_fileName(file.c_str()))
        return 30011;
    if (ownName)
        return 0;
    std::string line = "The server sent new location and new filename\n/* Old URL: " + oldHost + oldTarget + " */\n";
    Log(line.c_str());
    FollowRedirectedName(file, hasQuery);
    return 0;
}

void HTTPConnection::PostRefererUpdate()
{
    if (HWND owner = session ? WndOf(session->ownerWnd) : NULL)
        PostMessageA(owner, WM_COMMAND, ID_UPDATE_REFERER, DownloadId());
}

void HTTPConnection::AnnounceAddressChange()
{
    if (!session)
        return;
    if (HWND progress = WndOf(session->progressWnd))
        SendMessageA(progress, WM_COMMAND, ID_PRG_URL_CHANGED, 0);
    if (HWND owner = WndOf(session->ownerWnd))
        SendMessageA(owner, WM_COMMAND, ID_ADDRESS_CHANGED, DownloadId());
    if (HWND dialog = WndOf(session->infoWnd))
        SendMessageA(dialog, WM_COMMAND, ID_ADDRESS_CHANGED, DownloadId());
}

void HTTPConnection::AnnounceLocalNameChange()
{
    if (HWND owner = session ? WndOf(session->ownerWnd) : NULL)
        SendMessageA(owner, WM_COMMAND, ID_DOWNLOAD_CHANGED, DownloadId());
}
