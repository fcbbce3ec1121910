// tests/support/ScratchRegistry.h
#pragma once
#include <windows.h>
#include <string>

namespace orxtest {

// Maps HKEY_CURRENT_USER onto a fresh key of its own for the life of the object, so that tests
// running in parallel never see each other's settings.  The key and everything below it is
// deleted at the end.
// A test that starts the program runs in a Wine prefix of its own (ORX_PROGRAM_PREFIX is set),
// where the program and the test share the real HKEY_CURRENT_USER: there nothing is mapped, and
// the program's key (Software\OrvexData) is deleted at the start and at the end instead, and the
// user's application-data folder (which PrepareProgramUserKey changes) is put back at the end.
class ScratchRegistry {
public:
    ScratchRegistry();
    ~ScratchRegistry();
    ScratchRegistry(const ScratchRegistry&) = delete;
    ScratchRegistry& operator=(const ScratchRegistry&) = delete;

    // Path of the scratch key below the real HKEY_CURRENT_USER, e.g. for `reg query`; empty in a
    // program tests' prefix.
    const std::string& RealPath() const { return m_path; }
    bool IsActive() const { return m_key != NULL || m_shared; }

private:
    HKEY m_key = NULL;
    bool m_shared = false;
    std::string m_path;
    std::string m_appData[2];  // the two shell-folder values as they were; "\x01" when absent
    DWORD m_appDataType[2] = {};
};

// True in the program tests' own Wine prefix.
bool InProgramPrefix();

// Reads a value straight from the registry, independent of the program's own readers.
bool RawReadValue(HKEY root, const char* subKey, const char* name, DWORD* type, std::string* data);
bool KeyExists(HKEY root, const char* subKey);
// Where HKEY_CURRENT_USER of this process really lies below the user's hive, for programs that
// do not share the mapping (reg.exe, a program under test): the test program and each fixture
// map it onto scratch keys, one inside the other, so RealPath() alone is not enough.  Empty when
// it cannot be read.
std::string CurrentUserRealPath();
// A child process of a test takes its parent's registry: HKEY_CURRENT_USER is mapped onto the key
// at realPath (the parent's CurrentUserRealPath()) below the user's hive, and the child's own
// scratch key goes (a child that is killed leaves nothing behind).
bool MapCurrentUserTo(const std::string& realPath);

} // namespace orxtest
