// tests/support/ScratchRegistry.h
#pragma once
#include <windows.h>
#include <string>

namespace orxtest {

// Maps HKEY_CURRENT_USER onto a fresh key of its own for the life of the object, so that tests
// running in parallel never see each other's settings.  The key and everything below it is
// deleted at the end.
class ScratchRegistry {
public:
    ScratchRegistry();
    ~ScratchRegistry();
    ScratchRegistry(const ScratchRegistry&) = delete;
    ScratchRegistry& operator=(const ScratchRegistry&) = delete;

    // Path of the scratch key below the real HKEY_CURRENT_USER, e.g. for `reg query`.
    const std::string& RealPath() const { return m_path; }
    bool IsActive() const { return m_key != NULL; }

private:
    HKEY m_key = NULL;
    std::string m_path;
};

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
