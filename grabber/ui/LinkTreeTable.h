// grabber/ui/LinkTreeTable.h
#pragma once
#include <windows.h>
#include <string>
#include <vector>

// One page of the Link View tree: 12 bytes in the tree file, little-endian.
struct LinkTreeRecord {
    long page;        // item index of the page
    long parent;      // item index of the page it was found on, -1 for the start page
    BYTE used;        // 1 for every record
    BYTE reserved[2];
    BYTE hasChildren; // 1 when another record names this page as its parent
};

// The pages of the Link View tree, saved beside the project database as "<base>_tvlda.pdb": the
// records back to back, no header; the count is the file's size divided by 12.
class LinkTreeTable {
public:
    enum { kRecordSize = 12, kGrowth = 500 };

    int GetCount() const { return (int)m_records.size(); }
    const LinkTreeRecord& GetAt(int index) const { return m_records[index]; }
    LinkTreeRecord& GetAt(int index) { return m_records[index]; }
    // The index of the page's record, -1 when it has none.
    int Find(long page) const;
    void Add(const LinkTreeRecord& record);
    void RemoveAll() { m_records.clear(); }

    // Reads "<base>_tvlda.pdb", creating it empty when missing.  Records are taken as far as they
    // read right: the first naming a page outside 0 to itemCount - 1 or a parent outside -1 to
    // itemCount - 1 ends the table.  False, the table unchanged, when the file cannot be opened or
    // read; an empty file leaves the table as it is.
    bool Load(const std::string& basePath, long itemCount);
    // Writes the table over the file; a file that cannot be written is left.
    void Save(const std::string& basePath) const;

    static std::string FilePath(const std::string& basePath) { return basePath + "_tvlda.pdb"; }

private:
    std::vector<LinkTreeRecord> m_records;
};
