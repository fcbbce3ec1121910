// engine/HTTPTransferChecks.cpp
// Checks of the transfer loop between its passes: a web page that arrives in place of the file,
// and a transfer that stalls because its address expired.
#include "engine/HTTPSession.h"
#include "engine/DownloadUi.h"
#include "engine/EngineClock.h"
#include "engine/ExpiredLinkRefresh.h"
#include "engine/HTTPConnection.h"
#include "engine/EngineServices.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "urlmodel/URL.h"
#include <cmath>
#include <cstring>

namespace {

enum { kCheckFileTypeCommand = 5112, kSniffBytes = 50 };

bool HasPageExtension(const WideString& path)
{
    const wchar_t* text = path.GetText();
    const wchar_t* slash = wcsrchr(text, L'\\');
    const wchar_t* dot = wcsrchr(slash ? slash : text, L'.');
    return dot && (_wcsicmp(dot, L".html") == 0 || _wcsicmp(dot, L".htm") == 0);
}

// min(mean + 3 standard deviations, maximum) of a delay statistic, in seconds.
double UsualDelay(double mean, double variance, double maximum)
{
    double limit = mean + 3 * std::sqrt(variance > 0 ? variance : 0);
    return limit > maximum ? maximum : limit;
}

} // namespace

// Once the first bytes are in, a download whose type was not known is sniffed: a probe ends, a
// page in place of the file is asked about and named as a page.  0 goes on, else the loop's result.
int HTTPSession::CheckForWebPage()
{
    if (m_webPageChecked || !url || url->sniffState != 2)
        return 0;
    HTTPConnection& c0 = m_connections[0];
    const __int64 wanted = fileSize > 0 && fileSize <= kSniffBytes ? fileSize : kSniffBytes;
    const bool bodyEnded = (c0.chunked && c0.lastChunkSeen) || c0.state == 14;
    if (c0.totalReceived < wanted && !(bodyEnded && c0.totalReceived > 0))
        return 0;
    const bool html = url->IsHtmlContent();
    const bool infoOnly = IsInfoRequestOnly();
    if (infoOnly || probeOnly) {
        if (!html && !url->typeChecked && !bodyEnded)
            return 0;  // the sniffer wants more of the file
        m_webPageChecked = true;
        c0.Disconnect();
        chunks.CloseAllFiles();
        chunks.Erase();
        chunks.resumedBytes = 0;
        chunks.fileSize = 0;
        downloaded = 0;
        return infoOnly ? 30016 : 30058;
    }
    m_webPageChecked = true;
    const char* type = url->contentType;
    const CString& sniffed = url->checkedContentType;
    if (chunks.downloadId > 0 && !sniffed.IsEmpty() &&
        (!type || _strnicmp(type, sniffed, sniffed.GetLength()) != 0)) {
        if (HWND owner = Wnd(ownerWnd))
            SendMessageA(owner, WM_COMMAND, kCheckFileTypeCommand, (LPARAM)chunks.downloadId);
        if (HWND info = Wnd(infoWnd))
            SendMessageA(info, WM_COMMAND, kCheckFileTypeCommand, (LPARAM)chunks.downloadId);
    }
    if (!html)
        return 0;
    const bool pageName = url->localFileNameW.IsEmpty() || HasPageExtension(url->localFileNameW);
    if (!quiet) {
        const WideString caption(url->fileName ? url->fileName : "");
        const bool typeDiffers = type && *type && !url->infoType.IsEmpty() && url->infoType != type;
        const bool sizeDiffers = fileSize > 0 && url->infoSize > 0 && url->infoSize != fileSize;
        if (!StartsImmediately() && (typeDiffers || sizeDiffers)) {
            url->infoType.Empty();
            url->infoSize = 0;
            GetDownloadUi().Ask(NULL, WideString(GetFixedText(20763)).GetText(), caption.GetText(),
                                MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TOPMOST);
            return 30016;
        }
        if (!pageName) {
            const int answer = GetDownloadUi().Ask(NULL, WideString(GetFixedText(20176)).GetText(), caption.GetText(),
                                                   MB_YESNO | MB_SETFOREGROUND | MB_TOPMOST);
            StartProgressWatch();  // the time the question was up is no stall of the server
            if (answer == IDNO)
                return 30016;
        }
    }
    return pageName ? 0 : url->SetHtmlExtension();
}

// Nothing came for a while although the transfer had started: the address may have expired, so
// the owner page is asked for a new one and connection 0 asks again.  0 goes on, else the result.
int HTTPSession::RefreshWhenStalled(__int64& stallStartMs, __int64& loopStartBytes, __int64 passStartBytes)
{
    if (longSpeed != 0 || downloaded <= loopStartBytes || downloaded != passStartBytes) {
        stallStartMs = 0;
        return 0;
    }
    const __int64 now = GetEngineClock().NowMs();
    if (stallStartMs == 0) {
        stallStartMs = now;
        return 0;
    }
    double a = UsualDelay(url->dataGapMean, url->dataGapVariance, url->dataGapMax);
    double b = UsualDelay(url->replyDelayMean, url->replyDelayVariance, url->replyDelayMax);
    const __int64 limit = 10000 + (__int64)(5000 * (a > b ? a : b));
    if (now - stallStartMs <= limit)
        return 0;
    stallStartMs = 0;
    if (!RefreshExpiredLinkOf(*this))
        return 0;
    if (stop)
        return 30016;
    int r = RequestAgain();
    if (r)
        return r;
    loopStartBytes = downloaded;
    InfMsg(GetFixedText(20143), 1);
    return 0;
}
