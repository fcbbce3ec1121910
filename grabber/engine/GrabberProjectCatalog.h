// grabber/engine/GrabberProjectCatalog.h
#pragma once
#include "platform/mfc/CString.h"
#include <string>
#include <vector>

// The saved grabber projects {id, name, project file}, kept in "projects.dat" in the Grabber folder
// of the per-user data folder, two lines a project.
class GrabberProjectCatalog {
public:
    struct Entry {
        long id;
        CString name;
        CString path;
    };
    enum { kMaxLine = 520, kFolderNotCreated = 30022 };

    GrabberProjectCatalog();
    virtual ~GrabberProjectCatalog();

    // 0; 30022 (after a message) when the folder cannot be created; -1 on an unexpected failure.
    // Reads the file when it exists; a line that breaks the rules ends the reading, the entries read
    // so far stay.
    int Load();
    // The entry's index; an id already there changes nothing.  Line ends in the texts become blanks.
    int Append(long id, const char* name, const char* path);
    void Remove(long id);
    // Writes every entry beside the old file and then over it; false when that fails.
    bool Rewrite();
    int Find(long id) const;
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    const Entry& GetAt(int index) const { return m_entries[index]; }

    CString filePath;  // empty until Load

private:
    int AddEntry(long id, const char* name, const char* path);
    void Parse(const std::string& content);

    std::vector<Entry> m_entries;
};

// The one catalog of the program.
GrabberProjectCatalog& GetGrabberProjectCatalog();

// Creates each missing level of the folder; false with the system's error when one cannot be made.
bool CreateFolderLevels(const char* folder);
