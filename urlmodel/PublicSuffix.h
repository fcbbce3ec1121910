// urlmodel/PublicSuffix.h
#pragma once

// Whether a name (a ":port" after it is ignored) is one under which registries hand out names to
// unrelated owners: a single label ("com"), a second-level label such as "co" or "com" under a
// two-letter country code ("co.uk", "com.au"), or one of a few such names under generic ones
// ("uk.com").  Sites and login patterns never end at such a name.
bool IsPublicSuffix(const char* name);

// An IPv4 address (the last label all digits) or a bracketed IPv6 one: its neighbours are not
// its owner's.
bool IsAddressLiteral(const char* host);
