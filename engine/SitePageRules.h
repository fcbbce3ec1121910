// engine/SitePageRules.h
#pragma once
#include <string>
#include <vector>

// The site lists of the expired-address refresh: host fragments of file-hosting services whose
// downloads are never refreshed from a page, and the one video site whose pages carry stream
// addresses in their scripts.  The texts are settings, so they are data: only host characters are
// kept, every test is a bounded substring search.
class SitePageRules {
public:
    // noRefreshList: fragments separated by blanks, commas or semicolons; videoHost: the site's host
    // without a leading dot ("" for none).
    // multipartHost: the site whose first replies come as multipart ranges ("" for none).
    SitePageRules(const char* noRefreshList, const char* videoHost, const char* multipartHost = "");
    // The settings "NoRefreshHosts", "VideoSiteHost" and "MultipartSiteHost", each with its
    // built-in default.
    static SitePageRules FromSettings();
    static const char* DefaultNoRefreshHosts();
    static const char* DefaultVideoSiteHost();

    bool IsNoRefreshHost(const char* host) const;
    // The download's host holds the video site's host with its leading dot.
    bool IsVideoHost(const char* host) const;
    // An address text (the owner page) holds the video site's host.
    bool IsVideoPage(const char* address) const;
    // The request host holds the multipart site's host.
    bool IsMultipartHost(const char* host) const;

    const std::vector<std::string>& NoRefreshFragments() const { return m_noRefresh; }

private:
    std::vector<std::string> m_noRefresh;
    std::string m_videoPlain;
    std::string m_videoDotted;
    std::string m_multipart;
};

// Case-insensitive: whether text holds part.  An empty part is in no text.
bool ContainsNoCase(const char* text, const char* part);

// The extension (with its dot) is one of the common extensions of pages, archives, media and
// documents, compared case-insensitively.
bool IsKnownFileExtension(const char* extension);
