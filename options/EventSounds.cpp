// options/EventSounds.cpp
#include "options/EventSounds.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/SettingsKey.h"
#include <cstdio>
#include <cstring>

namespace {

const char* const kValueNames[EventSounds::kEventCount] = {"evDownloadComplete", "evDownloadFailed",
                                                           "evQueueStarted", "evQueueFinished"};
const int kNameTexts[EventSounds::kEventCount] = {20246, 20247, 20249, 20248};
const DWORD kRecordSize = 325;

#ifdef ORX_TEST_SEAMS
EventSounds::PlayFunction g_testPlay = nullptr;
#endif

} // namespace

#ifdef ORX_TEST_SEAMS
void EventSounds::SetPlayFunctionForTests(PlayFunction play)
{
    g_testPlay = play;
}
#endif

EventSounds::EventSounds()
{
    std::memset(records, 0, sizeof(records));
    Load();
}

EventSounds::~EventSounds()
{
    if (m_winmm)
        FreeLibrary(m_winmm);
}

void EventSounds::Load()
{
    if (!g_orxRegKey)
        OpenGlobalOrxRegKey();
    for (int i = 0; i < kEventCount; ++i) {
        Record& r = records[i];
        BYTE value[kRecordSize] = {};
        DWORD type = 0, size = kRecordSize;
        bool read = g_orxRegKey && RegQueryValueExA(g_orxRegKey, kValueNames[i], NULL, &type, value, &size) ==
                                       ERROR_SUCCESS && size == kRecordSize;
        std::memset(&r, 0, sizeof(r));
        if (read) {
            // The stored texts may lack their terminators: each is cut to its field.
            std::memcpy(r.path, value + 64, sizeof(r.path) - 1);
            r.enabled = value[324] == 1;
        }
        lstrcpynA(r.name, GetFixedText(kNameTexts[i]), sizeof(r.name));
    }
}

void EventSounds::Play(Event event)
{
    if (event >= 0 && event < kEventCount && records[event].enabled && records[event].path[0])
        PlaySoundFile(records[event].path);
}

bool EventSounds::LoadWinmm()
{
    if (!m_winmm) {
        char path[MAX_PATH + 16] = "";
        UINT n = GetSystemDirectoryA(path, MAX_PATH);
        if (!n || n >= MAX_PATH)
            return false;
        lstrcatA(path, "\\winmm.dll");
        m_winmm = LoadLibraryA(path);
    }
    if (m_winmm && !m_play)
        m_play = reinterpret_cast<PlayFunction>(GetProcAddress(m_winmm, "PlaySoundA"));
    return m_play != nullptr;
}

void EventSounds::PlaySoundFile(const char* path)
{
    try {
#ifdef ORX_TEST_SEAMS
        PlayFunction play = g_testPlay;
#else
        PlayFunction play = nullptr;
#endif
        if (!play) {
            if (!LoadWinmm()) {
                char line[64];
                std::snprintf(line, sizeof(line), "Error %ld during LoadWINMMLibrary()\n", (long)GetLastError());
                GlobalErrorLog().Write(line, 1);
                return;
            }
            play = m_play;
        }
        DWORD attributes = path ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return;
        play(path, NULL, SND_FILENAME | SND_ASYNC);
    } catch (...) {
    }
}
