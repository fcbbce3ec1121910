// engine/CSessionsArray.cpp
#include "engine/CSessionsArray.h"
#include <cstring>
#include <new>
#include <string>
#include "engine/DownloadUi.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "platform/mfc/CException.h"
#include "urlmodel/SaveAsDialog.h"
#include "urlmodel/UH.h"
#include "urlmodel/UrlScheme.h"

namespace {

bool HasText(const char* text)
{
    return text && *text;
}

// Control characters would reach the RTMP connect text, a header or a file name.
bool HoldsControl(const char* text)
{
    for (const unsigned char* p = (const unsigned char*)text; p && *p; ++p)
        if (*p < 0x20 || *p == 0x7F)
            return true;
    return false;
}

bool SameText(const char* a, const char* b)
{
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

// The referer a request brought, or "" when the program made it up.
const char* RealReferer(const URL& url)
{
    return url.syntheticReferer || !url.referer ? "" : url.referer;
}

bool FileExists(const wchar_t* name)
{
    return GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES;
}

// The longest path a local name may have (the separator counted), as the default names are cut.
const int kMaxLocalPath = 259;

// "%s%s%s_%ld%s": drive and folder, base name, number, extension.  The base name gives up its last
// characters so that the numbered name still fits the path limit and keeps its extension.
void NumberedName(const WideString& folder, const WideString& base, long n, const WideString& extension,
                  WideString& out)
{
    wchar_t number[16];
    wsprintfW(number, L"_%ld", n);
    std::wstring kept(base.GetText());
    const int fixed = folder.GetLength() + (int)wcslen(number) + extension.GetLength();
    if (fixed + (int)kept.size() > kMaxLocalPath && fixed < kMaxLocalPath)
        kept.resize(kMaxLocalPath - fixed);
    out = folder;
    out.Append(kept.c_str());
    out.Append(number);
    out.Append(extension.GetText());
}

void SplitName(const wchar_t* name, WideString& folder, WideString& base, WideString& extension)
{
    const wchar_t* slash = wcsrchr(name, L'\\');
    const wchar_t* file = slash ? slash + 1 : name;
    const wchar_t* dot = wcsrchr(file, L'.');
    folder = std::wstring(name, file - name).c_str();
    base = std::wstring(file, dot ? (size_t)(dot - file) : wcslen(file)).c_str();
    extension = dot ? dot : L"";
}

int Ask(const char* format, const WideString& address, const WideString& name)
{
    WideString text;
    text.Format(format, address.GetText(), name.GetText());
    WideString caption(GetFixedText(20415));
    return GetDownloadUi().Ask(NULL, text.GetText(), caption.GetText(), MB_YESNOCANCEL | MB_ICONQUESTION |
                                                                              MB_SETFOREGROUND);
}

} // namespace

UrlTarget* CSessionsArray::TargetAt(int index) const
{
    return m_entries[index].download;
}

int CSessionsArray::Add(SessionManager* download)
{
    try {
        SessionsArrayEntry entry = {download, 0, 0};
        return (int)m_entries.Add(entry);
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    GlobalErrorLog().Write("Unk err in CSA 147\n", 1);
    return -1;
}

int CSessionsArray::AddUrl(const char* address, const char* referer, const char* cookie, const char* postData,
                           const char* description, const char* userAgent, int parseOption,
                           const wchar_t* localSource, const char* sourceExtension, const char* serverFileName,
                           const char* ownerPage)
{
    SessionManager* download = NULL;
    try {
        if (address && _strnicmp(address, "rtmp://", 7) == 0)
            return AddFromParts(address, NULL, NULL, NULL, NULL, NULL, NULL);
        download = new SessionManager;
        if (HasText(referer) && download->set_Referer(referer))
            throw 1;
        UH uh;
        if (!address || !uh.Parse(address, (UINT)parseOption)) {
            delete download;
            return -2;
        }
        if (uh.SetSmUrl(download, FALSE))
            throw 1;
        // The anonymous login is FTP's: elsewhere "anonymous" without a password stands for none.
        const bool ftp = NormalizeUrlScheme(download->url.scheme) == kUrlSchemeFtp;
        int rc = uh.user[0] ? download->SetLogin(uh.user, uh.password)
                            : download->SetLogin("anonymous", ftp ? GetAnonymousPassword() : "");
        if (rc)
            throw 1;
        if (HasText(cookie) && download->set_Cookie(cookie))
            throw 1;
        if (HasText(postData)) {
            download->url.postDataText = postData;
            download->url.SetPostData(postData, (DWORD)std::strlen(postData));
            download->url.hasPostData = 1;
            download->url.isPost = 1;
        }
        if (HasText(description) && download->SetDescription(description))
            throw 1;
        download->url.wideDescription = 1;
        if (HasText(userAgent) && download->SetUserAgent(userAgent))
            throw 1;
        if (localSource && *localSource) {
            download->localSource = localSource;
            if (HasText(sourceExtension))
                download->url.cachedExtension = sourceExtension;
        }
        if (HasText(serverFileName))
            download->url.dispositionName = serverFileName;
        if (HasText(ownerPage))
            download->url.owWPage = ownerPage;
        int index = Add(download);
        if (index < 0)
            throw 1;
        return index;
    } catch (CException* e) {
        e->Delete();
        GlobalErrorLog().Write("Unk err in CSA 48\n", 1);
    } catch (int) {
    } catch (...) {
        GlobalErrorLog().Write("Unk err in CSA 48\n", 1);
    }
    delete download;
    return -1;
}

int CSessionsArray::AddFromParts(const char* rtmpAddress, const char* referer, const char* userAgent,
                                 const char* fileName, const char* path, const char* ownerPage,
                                 const char* rtmpParams)
{
    SessionManager* download = NULL;
    try {
        const char* parts[] = {rtmpAddress, referer, userAgent, fileName, path, ownerPage, rtmpParams};
        for (const char* part : parts)
            if (HoldsControl(part))
                return -1;
        download = new SessionManager;
        CString host, playPath, app;
        int port = 0;
        if (!rtmpAddress || !SplitRtmpUrl(rtmpAddress, host, port, playPath, app) || host.IsEmpty())
            throw 1;
        URL& url = download->url;
        url.scheme = kUrlSchemeRtmp;
        url.port = port > 0 ? (DWORD)port : 1935;
        if (url.set_serverName(host) || download->SetLogin("anonymous", GetAnonymousPassword()))
            throw 1;
        if (HasText(fileName)) {
            CString address(rtmpAddress);
            int at = address.Find(fileName);
            url.rtmpConnectUrl = at > 0 ? address.Left(at - 1) : address;
            if (HasText(path) && url.set_serverPath(path))
                throw 1;
            if (HasText(userAgent) && download->SetUserAgent(userAgent))
                throw 1;
            if (HasText(referer) && download->set_Referer(referer))
                throw 1;
            if (HasText(ownerPage))
                url.owWPage = ownerPage;
            if (url.set_fileName(fileName))
                throw 1;
        } else {
            url.rtmpConnectUrl.Format("rtmp://%s:%d/%s", host.GetString(), (int)url.port, app.GetString());
            if (url.set_serverPath(app.IsEmpty() ? NULL : app.GetString()) || url.set_fileName(playPath))
                throw 1;
        }
        if (HasText(rtmpParams))
            url.ParseRtmpParams(rtmpParams);
        int index = Add(download);
        if (index < 0)
            throw 1;
        return index;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    delete download;
    return -1;
}

int CSessionsArray::GetIndexIfUrlInArray(const char* address, const char* referer, int parseOption)
{
    try {
        SessionManager probe;
        UH uh;
        if (!address || !uh.Parse(address, (UINT)parseOption) || uh.SetSmUrl(&probe, FALSE))
            return -1;
        const URL& wanted = probe.url;
        const char* given = referer ? referer : "";
        for (int i = 0; i < GetSize(); ++i) {
            const URL& url = m_entries[i].download->url;
            if (!SameText(url.fileName, wanted.fileName) || !SameText(url.serverName, wanted.serverName) ||
                url.scheme != wanted.scheme || !SameText(url.serverPath, wanted.serverPath))
                continue;
            if (std::strcmp(RealReferer(url), given) == 0)
                return i;
        }
        return -1;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    GlobalErrorLog().Write("Unknown error during CSessionsArray::GetIndexIfUrlInArray()\n", 0);
    return -1;
}

int CSessionsArray::FindSameDownload(const char* address, UINT codePage, const wchar_t* folder, const wchar_t* fileName)
{
    try {
        SameDownloadRule rule;
        if (!rule.Set(address, codePage, folder, fileName))
            return -1;
        int found = -1;
        for (int i = 0; i < GetSize(); ++i) {
            const SessionManager* d = m_entries[i].download;
            // A download not recorded yet is no rerun's: the watcher sees records only.
            if (!d || d->id <= 0 || (found >= 0 && m_entries[found].download->id < d->id))
                continue;
            if (rule.Matches(ListedDownloadFacts::OfUrl(d->url)))
                found = i;
        }
        return found;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    GlobalErrorLog().Write("Unknown error during CSessionsArray::FindSameDownload()\n", 0);
    return -1;
}

int CSessionsArray::FindOtherByLocalFileName(const wchar_t* name, int skip)
{
    for (int i = 0; i < GetSize(); ++i) {
        if (i == skip)
            continue;
        const SessionManager* d = m_entries[i].download;
        // Windows names do not tell case apart: "A.zip" and "a.zip" are one file.
        if (!d->url.localFileNameW.IsEmpty() && d->status != kStatusComplete &&
            _wcsicmp(d->url.localFileNameW.GetText(), name) == 0)
            return i;
    }
    return -1;
}

int CSessionsArray::CheckLocalFileName(SessionManager* download, WideString& name, int setName)
{
    try {
        if (!download->requestedName.IsEmpty() && _wcsicmp(download->requestedName.GetText(), name.GetText()) == 0)
            return kLocalNameGoOn;
        CString text;
        download->url.ToString(text, FALSE);
        WideString address(text.GetString());
        int self = -1;
        for (int i = 0; i < GetSize(); ++i)
            if (m_entries[i].download == download)
                self = i;
        for (;;) {
            bool onDisk = FileExists(name.GetText()) && !download->url.bRPCHK;
            bool listed = !onDisk && !download->acceptedListedName &&
                          (FindOtherByLocalFileName(name.GetText(), self) >= 0 || HeldByUnlisted(name.GetText()));
            if (!onDisk && !listed)
                return kLocalNameGoOn;
            int answer = Ask(GetFixedText(onDisk ? 20211 : 20212), address, name);
            if (answer == IDCANCEL)
                return kLocalNameCancel;
            if (answer == IDYES) {
                if (onDisk)
                    download->url.bRPCHK = 1;
                else
                    download->acceptedListedName = 1;
                continue;
            }
            WideString chosen;
            if (BuildSaveAsFilter(name.GetText(), chosen) == 1 && !chosen.IsEmpty()) {
                download->url.bRPCHK = 1;
                name = chosen;
                if (setName)
                    download->SetLocalName(name.GetText());
            }
        }
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    GlobalErrorLog().Write("Unknown error during CSessionsArray::CheckLocalFileName()\n", 0);
    GetDownloadUi().Ask(NULL, WideString(GetFixedText(20217)).GetText(), L"CheckLocalFileName()",
                        MB_OK | MB_ICONWARNING);
    return kLocalNameCancel;
}

bool CSessionsArray::HeldByUnlisted(const wchar_t* name) const
{
    return m_unlisted && m_unlisted->HoldsLocalName(name);
}

bool CSessionsArray::IsNameFree(const wchar_t* name, CSessionsArray* other, int skip)
{
    if (FileExists(name) || HeldByUnlisted(name))
        return false;
    if (other)
        return other->FindOtherByLocalFileName(name, skip) < 0 && FindOtherByLocalFileName(name, -1) < 0;
    return FindOtherByLocalFileName(name, skip) < 0;
}

int CSessionsArray::MakeUniqueLocalFileName(WideString& name, CSessionsArray* other, int skip,
                                            const wchar_t* stopName)
{
    WideString folder, base, extension, probe;
    SplitName(name.GetText(), folder, base, extension);
    WideString current = name;
    bool probeTen = true, probeHundred = true;
    for (long n = 2;; ++n) {
        if (IsNameFree(current.GetText(), other, skip))
            break;
        if (stopName && *stopName && _wcsicmp(current.GetText(), stopName) == 0)
            break;
        if (n > 10 && probeTen) {
            NumberedName(folder, base, n + 10, extension, probe);
            if (IsNameFree(probe.GetText(), other, skip)) {
                probeTen = false;
            } else {
                long jump = 11;
                if (n + 10 > 100 && probeHundred) {
                    NumberedName(folder, base, n + 110, extension, probe);
                    if (IsNameFree(probe.GetText(), other, skip))
                        probeHundred = false;
                    else
                        jump = 111;
                }
                n += jump;
            }
        }
        NumberedName(folder, base, n, extension, current);
    }
    name = current;
    return 1;
}

PendingDeleteList::~PendingDeleteList()
{
    DeleteFinished();
}

PendingDeleteList::Node* PendingDeleteList::Add(SessionManager* download)
{
    Node* node = new (std::nothrow) Node{download, NULL};
    if (!node)
        return NULL;
    Node** tail = &m_head;
    while (*tail)
        tail = &(*tail)->next;
    *tail = node;
    return node;
}

void PendingDeleteList::DeleteFinished()
{
    Node** link = &m_head;
    while (*link) {
        Node* node = *link;
        SessionManager* download = node->download;
        if (download && download->IsBusy()) {
            link = &node->next;
            continue;
        }
        if (download && download->coverUpOnDelete) {
            try {
                download->CoverUpTheTraces();
            } catch (...) {
            }
        }
        delete download;
        *link = node->next;
        delete node;
    }
}

int PendingDeleteList::GetCount() const
{
    int count = 0;
    for (Node* n = m_head; n; n = n->next)
        ++count;
    return count;
}

PendingDeleteList& GetPendingDeleteList()
{
    static PendingDeleteList list;
    return list;
}

int CSessionsArray::FindIndexById(long id) const
{
    auto hint = m_indexHints.find(id);
    const int size = GetSize();
    if (hint != m_indexHints.end() && hint->second < size && m_entries[hint->second].download &&
        m_entries[hint->second].download->id == id)
        return hint->second;
    // A miss notes every entry's index again in one pass: after a sort each id would miss in turn,
    // and a walk over the whole list (the exit's stop of every download) searched it whole for each.
    // Backwards, so that of two entries with one id the first is noted, as a search from the start finds.
    int found = -1;
    for (int i = size - 1; i >= 0; --i)
        if (const SessionManager* d = m_entries[i].download) {
            m_indexHints[d->id] = i;
            if (d->id == id)
                found = i;
        }
    return found;
}
