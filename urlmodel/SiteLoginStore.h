// urlmodel/SiteLoginStore.h
#pragma once
#include <windows.h>
#include "platform/mfc/CArray.h"
#include "platform/mfc/CCriticalSection.h"
#include "platform/mfc/CMap.h"
#include "platform/mfc/CString.h"

#include "urlmodel/UrlTarget.h"

class URL;

struct SiteLogin {
    CString user;
    CString password;
};

// Results of SaveLogin.
enum SaveLoginResult {
    kLoginSaved = 0,
    kLoginPatternRefused = 1,       // too long for a registry key name or holding "\": nothing changed
    kLoginNotStored = 2,            // kept for this run, but the registry refused it
    kLoginPatternNeverMatches = 3,  // no address could ever be covered: nothing changed
    kLoginPatternUnbounded = 4,     // its "*" would reach other owners' hosts: nothing changed
    kLoginTextRefused = 5,          // user or password too long, or no password: nothing changed
};

// The question asked for each listed download when a login is applied to the list or taken off it:
// Yes, Yes to all, No or No to all (a closed question counts as No).  The program installs its
// dialog; a store without one asks nothing and changes no download.
class YesToAllQuestion {
public:
    enum Answer { kClosed = 0, kYes = 1, kYesToAll = 2, kNo = 3, kNoToAll = 4 };
    virtual ~YesToAllQuestion() {}
    virtual int Ask(HWND owner, const char* text, const char* caption) = 0;
};

// Stored logins per address pattern ("scheme://host[:port][/path]", "*" allowed), kept under
// "Software\OrvexData\Passwords".  The login editor changes the store on the user-interface thread
// while download threads look logins up, so every access holds the lock and lookups copy out.
//
// A pattern gives its login only to its own scheme, host and port: the host is compared as a whole,
// or, with "*", label by label, and the path by prefix on segment boundaries.  In a host a "*"
// stands only in labels left of a fixed suffix of two whole labels or more that is not a public
// suffix ("*.example.com", "dl*.example.com"); a leading "*" label stands for one or more labels.
// A "*" never reaches from the host into the path.  A pattern without "://" names no scheme and
// gives nothing; one with "http://" written twice (older versions) is tried last.  SaveLogin
// refuses patterns that could never match or would be unbounded; older ones that were stored
// are loaded and give nothing.  The file-hosting groups keep the download's scheme (or go from
// http to https).
class SiteLoginStore {
public:
    SiteLoginStore();
    ~SiteLoginStore();
    SiteLoginStore(const SiteLoginStore&) = delete;
    SiteLoginStore& operator=(const SiteLoginStore&) = delete;

    // port 0 stands for the scheme's default port; path is the path with the file name.
    bool FindLogin(DWORD scheme, const char* server, DWORD port, const char* path, SiteLogin& login,
                   bool useGroups) const;
    bool FindLoginForUrl(const URL& url, SiteLogin& login) const;
    int SaveLogin(const char* pattern, const char* user, const char* password);
    int DeleteLogin(const char* pattern);
    bool Lookup(const char* pattern, SiteLogin& login) const;
    void GetPatterns(CStringArray& patterns) const;

    // Sets the stored login of the download's address on the download, groups on.
    void ApplyLogin(UrlTarget& download) const;
    bool IsBestLoginFor(const char* pattern, const URL& url) const;
    void SetDownloads(UrlTargetList* downloads) { m_downloads = downloads; }
    void SetQuestion(YesToAllQuestion* question) { m_question = question; }
    // owner: the window the questions belong to (the login editor); null takes the active window.
    void ApplyLoginToDownloads(const char* pattern, HWND owner = NULL);
    void ResetLoginOfDownloads(const char* pattern, HWND owner = NULL);

    // The pattern covers the address ("scheme://host[:port]/path"), under the rules above, and holds
    // a "*".  Patterns without "*" never match here.
    static bool WildcardMatch(const char* address, const char* pattern);

    BYTE hasDoubledScheme;

private:
    void Load();
    // The longest pattern that covers the address, plain patterns before wildcard ones.
    // doubledHttpOnly: only the patterns stored with "http://" written twice.
    bool FindBestPattern(DWORD scheme, const char* server, DWORD port, const char* path, CString& pattern,
                         SiteLogin* login, bool doubledHttpOnly = false) const;
    bool FindInGroups(DWORD scheme, const char* server, DWORD port, const char* path, SiteLogin& login) const;
    void WalkDownloads(const char* pattern, bool reset, HWND owner);
    // The pattern is the download's best one and, for a reset, the download has its login.
    bool WalkCovers(const char* pattern, UrlTarget& download, bool reset, const SiteLogin& stored) const;
    // Where the download is listed now (tried first at lastIndex); -1: no longer listed.
    int IndexOfDownload(const UrlTarget* download, int lastIndex) const;

    CMap<CString, const CString&, SiteLogin, const SiteLogin&> m_entries;
    UrlTargetList* m_downloads;
    YesToAllQuestion* m_question = nullptr;
    mutable CCriticalSection m_lock;
};

// Sets userName and password of the record from the stored login of its address, groups on.
void ApplyStoredLoginToUrl(URL& url);

// The main window's store; null while there is none.
extern SiteLoginStore* SiteLoginsPtr;
