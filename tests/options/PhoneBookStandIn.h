// tests/options/PhoneBookStandIn.h
#pragma once
// An in-memory phone book behind the dial-up manager's entry points: it answers 603 to a buffer
// too small, can fail its reads, and records what is stored.
#include "scheduler/CDUP.h"
#include <windows.h>
#include <map>
#include <string>
#include <vector>

namespace orxtest {

// The phone book the page reads through the manager's entry points.
struct DialParams {
    std::string user, password;
    bool hasPassword;
};
struct PhoneBook {
    std::vector<std::string> entries;
    std::map<std::string, DialParams> params;
    DWORD enumError = 0;
    bool readFails = false;
    std::vector<DWORD> enumSizes;  // the buffer size of each call
    std::vector<std::string> sets;  // "entry|user|password|remove"
};
inline PhoneBook g_book;

inline DWORD WINAPI EnumStandIn(LPCSTR, LPCSTR, RasEntryName400* names, LPDWORD bytes, LPDWORD count)
{
    g_book.enumSizes.push_back(*bytes);
    if (g_book.enumError)
        return g_book.enumError;
    const DWORD need = static_cast<DWORD>(g_book.entries.size() * sizeof(RasEntryName400));
    *count = static_cast<DWORD>(g_book.entries.size());
    if (*bytes < need) {
        *bytes = need;
        return 603;
    }
    for (size_t i = 0; i < g_book.entries.size(); ++i)
        lstrcpynA(names[i].szEntryName, g_book.entries[i].c_str(), sizeof(names[i].szEntryName));
    return 0;
}

inline DWORD WINAPI GetParamsStandIn(LPCSTR, RasDialParams400* p, LPBOOL hasPassword)
{
    auto it = g_book.params.find(p->szEntryName);
    if (g_book.readFails || it == g_book.params.end())
        return 623;
    lstrcpynA(p->szUserName, it->second.user.c_str(), sizeof(p->szUserName));
    lstrcpynA(p->szPassword, it->second.password.c_str(), sizeof(p->szPassword));
    *hasPassword = it->second.hasPassword;
    return 0;
}

inline DWORD WINAPI SetParamsStandIn(LPCSTR, RasDialParams400* p, BOOL removePassword)
{
    g_book.sets.push_back(std::string(p->szEntryName) + "|" + p->szUserName + "|" + p->szPassword + "|" +
                          (removePassword ? "remove" : "keep"));
    return 0;
}

inline void UseStandIns(CDUP& dup)
{
    dup.rasLoaded = 1;
    dup.ras = RasFunctions();
    dup.ras.EnumEntries = &EnumStandIn;
    dup.ras.GetEntryDialParams = &GetParamsStandIn;
    dup.ras.SetEntryDialParams = &SetParamsStandIn;
}

} // namespace orxtest
