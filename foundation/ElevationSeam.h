// foundation/ElevationSeam.h
#pragma once
#include <windows.h>
#include <objbase.h>
#include <functional>

class WideString;

// The answers of the system that the elevation wrappers depend on, each replaceable so that tests
// can play any system (Wine's token always reads elevated, and it has no elevation moniker).  An
// empty member means the real call.  Only the test build (ORX_TEST_SEAMS) has these functions;
// the program always asks the system.  The Windows version comes from the flags of WindowsVersion.h,
// which tests set directly.
struct ElevationSystem {
    // Whether the process already runs elevated (real: IsProcessElevated).
    std::function<bool()> processElevated;
    // The Program Files and Windows folders, in any form (real: the shell's folders, then the
    // registry and the system's Windows folder).  Empty when unknown.
    std::function<void(WideString& programFiles, WideString& windowsFolder)> protectedFolders;
    // Binds the moniker display name for the interface (real: CoGetObject).
    std::function<HRESULT(const wchar_t* displayName, BIND_OPTS3* options, REFIID iid, void** object)> bindObject;
};

// Install while no wrapper runs (read without a lock); returns what it replaced.
ElevationSystem SetElevationSystem(const ElevationSystem& system);
const ElevationSystem& GetElevationSystem();

// Installs a system for the life of the object and restores the previous one.
class ScopedElevationSystem {
public:
    explicit ScopedElevationSystem(const ElevationSystem& system) : m_previous(SetElevationSystem(system)) {}
    ~ScopedElevationSystem() { SetElevationSystem(m_previous); }
    ScopedElevationSystem(const ScopedElevationSystem&) = delete;
    ScopedElevationSystem& operator=(const ScopedElevationSystem&) = delete;

private:
    ElevationSystem m_previous;
};
