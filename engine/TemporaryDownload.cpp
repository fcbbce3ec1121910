// engine/TemporaryDownload.cpp
#include "engine/TemporaryDownload.h"
#include "engine/SessionManager.h"
#include "engine/SetQvProxy.h"
#include "urlmodel/SiteLoginStore.h"
#include "urlmodel/UH.h"
#include "urlmodel/URL.h"
#include <cstring>

TemporaryDownload::TemporaryDownload(const URL& forDownload, void* context)
    : m_download(new SessionManager), m_parseOption(forDownload.codePage), m_ran(false)
{
    SessionManager& d = *m_download;
    d.context = context;
    d.ownerWnd = NULL;
    d.itemDownload = 1;   // no id and no record of its own
    d.unattended = 1;
    d.noResultMessage = 1;
    d.useBrowserCache = 0;
    d.url.codePage = forDownload.codePage;
    if (!forDownload.userAgent.IsEmpty())
        d.SetUserAgent(forDownload.userAgent);
}

TemporaryDownload::~TemporaryDownload()
{
    try {
        Discard();
    } catch (...) {
    }
}

bool TemporaryDownload::SetAddress(const char* address)
{
    SessionManager& d = *m_download;
    UH parsed;
    if (!address || !parsed.Parse(address, m_parseOption) || !parsed.host[0] || parsed.SetSmUrl(&d, FALSE))
        return false;
    d.url.hasHighEscapes = parsed.hasHighEscapes;
    // The login the address carries is for its own host: the run decides it again on a redirect.
    if (parsed.user[0])
        return d.SetLogin(parsed.user, parsed.password) == 0;
    return d.SetLogin("anonymous", GetAnonymousPassword()) == 0;
}

void TemporaryDownload::WorkFor(Session& parent, __int64 byteLimit, int seconds)
{
    m_download->parentRun = &parent;
    m_download->byteLimit = byteLimit;
    m_download->secondsLimit = seconds;
}

int TemporaryDownload::Run()
{
    SessionManager& d = *m_download;
    // A login the site store keeps for the address wins over one set by the caller.
    if (SiteLoginsPtr)
        SiteLoginsPtr->ApplyLogin(d);
    SetQvProxy(d);
    m_ran = true;
    return d.DoDownload(0);
}

bool TemporaryDownload::Complete() const
{
    return m_download->status == kStatusComplete;
}

std::string TemporaryDownload::FilePath() const
{
    const char* path = m_download->url.localFileName;
    return path ? path : "";
}

bool TemporaryDownload::IsWebPage() const
{
    const char* type = m_download->url.contentType;
    return type && _strnicmp(type, "text/html", 9) == 0;
}

void TemporaryDownload::Discard()
{
    if (!m_ran)
        return;
    m_ran = false;
    const std::string path = FilePath();
    if (!path.empty())
        DeleteFileA(path.c_str());
    m_download->CancelDownload();
}
