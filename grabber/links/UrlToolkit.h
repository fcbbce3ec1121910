// grabber/links/UrlToolkit.h
#pragma once
#include <string>

// The address toolkit of the link readers: parsing an address into its parts, merging a relative link
// with a base, and the narrow and HTML forms a link takes in a rewritten page.  The percent-escaping
// helpers are urlmodel/UrlReencode.h's.

// Schemes the parser knows, in table order.
enum ParsedUrlScheme { kParsedFtp = 0, kParsedHttp = 1, kParsedHttps = 2, kParsedMms = 3 };

// ParseUrl's error codes.
enum ParseUrlError {
    kParseOk = 0,
    kParseUnknownScheme = 1,
    kParseEmptyHost = 2,
    kParseBadPort = 3,
    kParseBadUser = 4,
    kParseBracketedHostOpen = 5,  // "[" without "]"
    kParseBracketedHost = 6,
};

// One parsed address; made by ParseUrl, freed by FreeParsedUrl.
struct ParsedUrl {
    int scheme = kParsedHttp;  // ParsedUrlScheme
    std::string url;           // the text: re-encoded, rebuilt when it was not in its plain form
    std::string host;          // lower-case
    int port = 0;              // the scheme's default when the address gives none
    std::string path;          // without its leading "/", "." and ".." resolved
    std::string parameters;    // after ";"
    std::string query;         // after "?" (part of the path for ftp)
    std::string fragment;      // after "#"; never in url
    std::string folder;        // the path before its last "/", percent-decoded
    std::string fileName;      // the path after its last "/", percent-decoded
    bool hasUser = false;
    std::string userName;      // percent-decoded
    std::string password;      // percent-decoded
};

// The parsed address, or null with the error (ParseUrlError) when it cannot be parsed.
ParsedUrl* ParseUrl(const char* text, int* error);
void FreeParsedUrl(ParsedUrl* url);

// The relative link on the base, before "." and ".." are resolved (ParseUrl does that).
std::string MergeUrl(const char* base, const char* relative);

// Whether the text begins with a scheme: letters, digits, "+" or "-", then ":".
bool HasOwnScheme(const char* text);

// The text in the system code page when that gives the same wide text back, else in UTF-8; empty for
// an empty or null text.
void WideToAnsiOrUtf8(const wchar_t* wide, std::string& narrow);

// An address as an attribute value holds it: blank, double quote, "&", "<" and ">" as references.
std::string HtmlEscapeUrl(const std::string& text);
