// urlmodel/UH.h
#pragma once
#include <windows.h>
#include <wininet.h>
#include "platform/mfc/CString.h"

class UrlTarget;

// Address parser: splits an address text (at most 2000 characters) into the parts a download needs.
// A short-lived local object; all its buffers are inside it.
class UH {
public:
    UH();
    virtual ~UH();
    // The cracker's pointers point into the object itself.
    UH(const UH&) = delete;
    UH& operator=(const UH&) = delete;

    // 1 when the text was split into the fields below; 0 for a text over 2000 characters, one the
    // cracker refuses, a port outside 1-65535, a broken host or IPv6 literal, or a control character
    // (raw, %-escaped or as a character reference) in user, password, host or path, or raw anywhere.
    // Login, host and port are only ever those of the authority (before the first '/', '?' or '#').
    // codePage is the code page of the page the address came from.
    int Parse(const char* text, UINT codePage);
    // Canonicalises the text in place (browser mode) when the result fits bufferSize, then parses it.
    int CanonicalizeAndParse(char* text, DWORD bufferSize, UINT codePage);
    // Hands the parsed parts to the controller; its result (0 accepted), -1 after an unexpected failure.
    // keepText stores the address without login in the record's Url0.
    int SetSmUrl(UrlTarget* sessionManager, BOOL keepText);
    // A host with bytes above 0x7F becomes its ASCII (IDNA) form.
    void NHN();

    // Fills a new controller from an RTMP address: 0, or -1 when the address gives no host or a step
    // fails; on -1 the controller has been deleted.
    static int SetRtmpUrl(const char* text, UrlTarget* sessionManager);

    // Blank-separated extensions without dots, case-insensitive, an entry may end in '*'; a numbered
    // volume (".001") is tried on the extension before it.
    static bool MatchExtensionList(const char* name, const char* list);
    static bool HasMonitoredExtension(const char* address);
    static bool HasMonitoredExtensionUnescaped(const char* address, UINT codePage);
    static bool HasDefaultExtension(const char* name);
    // The built-in list HasDefaultExtension tests against.
    static const char* GetDefaultExtensionList();
    static bool HasRegistryExtension(const char* name);

    URL_COMPONENTSA components;  // its text pointers point at the buffers below
    char extraInfo[2000];        // query and fragment, from '?' or '#' on
    char host[200];
    char password[100];
    char user[100];
    char path[2000];             // path with file name
    char schemeName[10];
    UINT codePage;
    BYTE hasHighEscapes;         // the text held a %xx escape above 0x7F
    BYTE hostConverted;          // NHN replaced the host by its ASCII form

private:
    bool Crack(const char* text, bool decode);
    void SyncLengths();
};

// Splits "user:password" at the first ':'; false when the text is empty, starts with ':', has no ':'
// or nothing after it.
bool SplitUserPassword(const char* text, CString& user, CString& password);
// True when some '%' is followed by two hex digits of a value above 127.
bool HasHighEscapes(const char* text);
// rtmp://host[:port]/app[/instance][/playpath]; port is left as given when its text is too long.
bool SplitRtmpUrl(const char* text, CString& host, int& port, CString& playPath, CString& app);
// The address without the login of its authority ("user:password@" before the host); login gets
// what was taken out.  Only the authority counts: an '@' in the path or query stays.
CString RemoveAddressLogin(const char* address, CString* login = NULL);
