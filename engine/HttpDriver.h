// engine/HttpDriver.h
#pragma once
#include <windows.h>
#include <wininet.h>
#include "engine/SessionManager.h"

// The driver of http and https downloads: sixteen HTTP connections and one HTTP session per run.
class HttpDriver : public ProtocolDriver {
public:
    int Run(SessionManager& download) override;
    // One run of the HTTP session (through the download's proxy when it has one), without the end
    // of the run: the FTP driver asks an HTTP proxy this way first.
    int RunDirect(SessionManager& download, INTERNET_CACHE_ENTRY_INFOA* entry);
};

// The driver the http and https schemes use unless another was set.
HttpDriver& GetHttpDriver();

// The browser cache's entry of an address: 1 with a new entry (free it with delete[] of its bytes),
// else 0 and no entry.
int GetUrlCacheEntry(const char* address, INTERNET_CACHE_ENTRY_INFOA** entry);

