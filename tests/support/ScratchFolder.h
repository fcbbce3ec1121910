// tests/support/ScratchFolder.h
#pragma once
#include <string>

namespace orxtest {

// A fresh folder under the temporary folder, removed with its content at the end.
// Path() ends with a backslash.
class ScratchFolder {
public:
    explicit ScratchFolder(const char* tag = "t");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const char* name) const { return m_path + name; }

private:
    std::string m_path;
};

bool ReadWholeFile(const std::string& path, std::string* data);
bool WriteWholeFile(const std::string& path, const std::string& data);
void RemoveTree(const std::string& folder);

} // namespace orxtest
