// options/EventSounds.h
#pragma once
#include <windows.h>

// The four event sounds of the settings: one 325-byte record each {name, path, enabled}.
class EventSounds {
public:
    enum Event { kDownloadComplete, kDownloadFailed, kQueueStarted, kQueueFinished, kEventCount };

    struct Record {
        char name[64];
        char path[260];
        BYTE enabled;
    };

    // Reads the records from the settings key (a missing or short value is a sound switched off).
    EventSounds();
    virtual ~EventSounds();
    EventSounds(const EventSounds&) = delete;
    EventSounds& operator=(const EventSounds&) = delete;

    void Load();
    // Plays the event's file when its record is switched on.
    void Play(Event event);
    // Plays a ".wav" file asynchronously when it exists.
    void PlaySoundFile(const char* path);

    Record records[kEventCount];

    // For tests (test builds only): what PlaySoundFile hands to the system (null restores PlaySoundA).
    typedef BOOL(WINAPI* PlayFunction)(LPCSTR sound, HMODULE module, DWORD flags);
    static void SetPlayFunctionForTests(PlayFunction play);

private:
    bool LoadWinmm();

    HMODULE m_winmm = NULL;
    PlayFunction m_play = nullptr;
};
