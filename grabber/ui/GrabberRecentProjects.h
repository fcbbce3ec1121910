// grabber/ui/GrabberRecentProjects.h
#pragma once
#include <windows.h>

class GrabberProjectCatalog;

enum {
    ID_GR_RECENT_FIRST = 34013,  // the first item of the Recent Projects submenu
    ID_GR_RECENT_LAST = 34016,
};

// The ids of the last four projects opened, most recent first, kept in
// "Software\OrvexData\GrabberSts\RecentProjects" as the DWORD values "1" to "4".  Read when made
// (only ids the catalog holds), written back when destroyed.
class GrabberRecentProjects {
public:
    enum { kMaxCount = 4 };
    explicit GrabberRecentProjects(const GrabberProjectCatalog& catalog);
    ~GrabberRecentProjects();
    GrabberRecentProjects(const GrabberRecentProjects&) = delete;
    GrabberRecentProjects& operator=(const GrabberRecentProjects&) = delete;

    // To the front; an id already listed moves there, a fifth id drops the oldest.
    void Add(long id);
    // An index at or beyond the count changes nothing.
    void Remove(int index);
    int GetCount() const { return m_count; }
    long GetAt(int index) const { return index >= 0 && index < m_count ? m_ids[index] : 0; }

    // Rebuilds, in the menu or any submenu below it, the submenu that starts with item 34013.
    void FillMenu(HMENU menu) const;
    void Save() const;

private:
    void Load();
    void FillRecentSubmenu(HMENU submenu) const;

    const GrabberProjectCatalog& m_catalog;
    long m_ids[kMaxCount];
    int m_count;
};
