// tests/support/EngineTransfer.h
#pragma once
#include "engine/ChunksList.h"
#include "tests/support/EngineTestSupport.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <memory>
#include <random>

namespace orxtest {

// One run of a download without a network: a chunk list bound to a download id and 16 connections
// that read their ranges from a source file.  Step() moves bytes the way a session's loop does:
// ranges complete, finished connections take new ranges, idle slots start while a split is worth it.
class EngineTransfer {
public:
    EngineTransfer(long id, const std::string& workFile, const std::string& source, __int64 fileSize);
    ~EngineTransfer();

    // SetDownlID and the first connection; the result of the first failing call.
    int Start(int connections = 16);
    // One pass over the connections with blocks of up to maxBlock bytes; false when nothing moved.
    bool Step(std::mt19937& random, int maxBlock);
    // Runs until all ranges are complete or budget bytes were moved (budget < 0: no limit).
    bool RunUntil(std::mt19937& random, __int64 budget, int maxBlock = 5000);
    // A stop: the part files are closed and the list goes, records and parts stay.
    void Stop();
    // ChunksList::JoinFile: the parts into the working file, the completion record written.
    int Join(DWORD skipLead = 0, DWORD flags = 0);

    URL url;
    QvErrorHandler log;
    std::unique_ptr<ChunksList> list;
    FileFeedConnection conns[16];
    bool active[16] = {};
    int stalled[16] = {};  // passes a connection sits out (a slow server)
    __int64 downloaded = 0;
    __int64 cycle = 0;
    __int64 fileSize;
    long id;
    std::string workFile;
    int connections = 16;
    // Chance in 1000 that an idle connection races a running range instead of waiting.
    int racePerMille = 0;
    int races = 0;        // races started
    int altWins = 0;      // races the racing connection won

private:
    void Complete(int i);
    void GiveRange(int i);
    bool Race(int i, std::mt19937& random);
    void SettleRace(int i);
    void DropIdle();
};

} // namespace orxtest
