// engine/OwnerPageSearch.h
#pragma once
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

// What a probe of a candidate link found: the run's result and what its reply headers said.
struct LinkProbeReply {
    int result = -1;
    __int64 size = 0;
    std::string contentType;
    std::string fileName;  // from the reply headers
    std::string cookie;    // the probe's cookie after its run
};

// The search of an owner page's links for the one that now gives the download's file (same size,
// type and name as its first request).  The probes themselves are the caller's: this class picks
// the candidates, counts the matches and keeps the single one.
class OwnerPageSearch {
public:
    struct Facts {
        std::string current;      // the address that expired (its first form when known)
        std::string url0;         // the first request's address, "" when none
        std::string downloadHost;
        std::string pageAddress;  // the owner page (or referer) the links came from
        __int64 firstSize = 0;
        std::string firstType;
        std::string firstName;
        bool videoMode = false;
    };
    // 0, or 30016 when the download was stopped during the probe.  ownerCookies: pass 2 probes
    // carry the owner page's cookies (the caller sends them only where they may go).
    typedef std::function<int(const std::string& link, bool ownerCookies, LinkProbeReply& reply)> Probe;
    typedef std::function<void(const char* text)> Sink;

    enum { kMaxProbesPerPass = 100, kVideoSizeEnough = 512000 };
    // PassResult: what a pass of the links ended with.
    enum PassResult { kPassDone = 0, kPassGivenUp = 1, kPassStopped = 30016 };

    OwnerPageSearch(const Facts& facts, Probe probe, Sink log, Sink show, std::function<bool()> stopped);

    // The links hold the current address unchanged (case-insensitive): nothing to refresh.
    bool HoldsCurrent(const std::vector<std::string>& links) const;
    // Whether the link is worth a probe; logs the step that turned it down.
    bool IsCandidate(const std::string& link) const;
    PassResult RunPass(const std::vector<std::string>& links, bool ownerCookies);

    int MatchCount() const { return m_matches; }
    const std::string& Match() const { return m_match; }
    const std::string& MatchCookie() const { return m_matchCookie; }

    // A display form of a link at most 44 characters long: its start up to the first '/' from the
    // tenth character on (at most 32), "..." and its end.
    static std::string DisplayForm(const std::string& link);
    // The extension (with its dot) of an address's last path segment, before any '?' or '#'.
    static std::string ExtensionOf(const std::string& address);
    // The name under which the host's owner holds it: its last two labels, or three when the two are
    // a public suffix ("co.uk"); an address literal stands for itself.
    static std::string SiteOf(const std::string& host);
    // The owner page's cookies may go with a probe of the link: a host of the page's own site, and
    // never from an https page to a plain http link.
    static bool OwnerCookiesMayGo(const std::string& page, const std::string& link);
    // The host of an address text, "" when it does not parse.
    static std::string HostOf(const std::string& address);

private:
    bool SameSiteAsDownload(const std::string& host) const;
    bool Matches(const LinkProbeReply& reply) const;

    Facts m_facts;
    Probe m_probe;
    Sink m_log;
    Sink m_show;
    std::function<bool()> m_stopped;
    bool m_queryMode;
    std::string m_extension;
    bool m_knownExtension;
    std::vector<std::string> m_ownerSites;  // the sites links may lead to
    int m_matches;
    std::string m_match;
    std::string m_matchCookie;
};
