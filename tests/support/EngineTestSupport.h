// tests/support/EngineTestSupport.h
#pragma once
#include "engine/ChListRecord.h"
#include "engine/Connection.h"
#include <string>
#include <vector>

namespace orxtest {

// The base64 of an NTLM challenge (type 2 message) of domain TESTDOM, for peers that play a server
// or proxy asking for NTLM.
std::string NtlmChallengeToken();

// A connection whose "server" is a local file: it receives the bytes of its range from there, in
// blocks of at most blockLimit bytes (0: as many as asked).
class FileFeedConnection : public Connection {
public:
    std::string source;
    int blockLimit = 0;
    void SetFds(fd_set*, fd_set*, fd_set*) override {}
    void RestartOnNLM() override { ++restarts; }
    int restarts = 0;

protected:
    int ReceiveRaw(SOCKET, char* buffer, int n) override;
};

// Bytes 0..n-1 where byte i is a function of i and the seed; every offset distinct enough that a
// shifted or repeated range shows.
std::string PatternBytes(__int64 offset, size_t n, unsigned seed = 1);
bool WritePatternFile(const std::string& path, __int64 size, unsigned seed = 1);
unsigned long Crc32OfFile(const std::string& path, __int64* size = nullptr);
// A file of the given size whose content is a hole but for tail bytes written at its end.
bool MakeSparseFile(const std::string& path, __int64 size, const std::string& tail);

// The ChList key of a download id, opened (created) for direct reads and writes in tests.
class ChListKey {
public:
    explicit ChListKey(long id);
    // Opened afresh by each call: the list may have deleted and made the key again since.
    HKEY Key() const;
    void Put(int id, int nextID, __int64 start, const char* suffix = "");
    bool Get(int id, ChListRecord* r, const char* suffix = "") const;
    // "id:next:start" of every record in chain order from "0" (at most 64 steps).
    std::string Chain() const;
    // The raw 16 bytes of a value.
    std::string Raw(const char* name) const;

    int ValueCount() const;

private:
    std::string m_path;
    mutable HKEY m_key = NULL;
};

// LocalFileName and FileSize of "Software\OrvexData\<id>".
void WriteDownloadValues(long id, const std::string& workFile, __int64 fileSize);

} // namespace orxtest
