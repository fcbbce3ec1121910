// urlmodel/PublicSuffix.cpp
#include "urlmodel/PublicSuffix.h"
#include "platform/mfc/CString.h"
#include <cstring>

namespace {

// Second-level labels that registries of country codes open to everyone.
const char* const kOpenSecondLevelLabels[] = {
    "ac",  "ad",   "asso", "biz", "co",  "com", "ed",  "edu", "firm", "gen", "go",     "gob", "gouv",
    "gov", "gr",   "gv",   "ind", "info", "int", "k12", "lg",  "ltd", "me",  "mil",    "mod", "ne",
    "net", "nhs",  "nic",  "nom", "nt",  "or",  "org", "plc", "police", "res", "sch", "tm",  "web",
};
// Names under generic top-level domains that are run as registries.
const char* const kOpenGenericNames[] = {"eu.com", "gb.com", "gb.net", "uk.com", "uk.net", "us.com", "eu.org"};

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool InList(const char* const* list, size_t count, const CString& name)
{
    for (size_t i = 0; i < count; ++i) {
        if (name.CompareNoCase(list[i]) == 0)
            return true;
    }
    return false;
}

// The name without a ":port" after it.
CString WithoutPort(const char* text)
{
    const char* colon = std::strrchr(text, ':');
    return colon && text[0] != '[' ? CString(text, static_cast<int>(colon - text)) : CString(text);
}

} // namespace

bool IsPublicSuffix(const char* text)
{
    if (!text || !*text || text[0] == '[')
        return false;
    CString name = WithoutPort(text);
    int dot = name.Find('.');
    if (dot < 0)
        return true;
    if (name.Find('.', dot + 1) >= 0)
        return false;
    CString top = name.Mid(dot + 1);
    if (top.GetLength() == 2 && IsAsciiLetter(top[0]) && IsAsciiLetter(top[1]) &&
        InList(kOpenSecondLevelLabels, sizeof(kOpenSecondLevelLabels) / sizeof(kOpenSecondLevelLabels[0]),
               name.Left(dot)))
        return true;
    return InList(kOpenGenericNames, sizeof(kOpenGenericNames) / sizeof(kOpenGenericNames[0]), name);
}

bool IsAddressLiteral(const char* text)
{
    if (!text || !*text)
        return false;
    if (text[0] == '[')
        return true;
    CString host = WithoutPort(text);
    int last = host.ReverseFind('.') + 1;
    if (last >= host.GetLength())
        return false;
    for (int i = last; i < host.GetLength(); ++i) {
        if (host[i] < '0' || host[i] > '9')
            return false;
    }
    return true;
}
