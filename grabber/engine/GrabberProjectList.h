// grabber/engine/GrabberProjectList.h
#pragma once
#include "platform/mfc/CString.h"
#include <windows.h>
#include <memory>
#include <vector>

class GrSchedule;
class GrabberProjectCatalog;

// The schedules of the scheduled grabber projects, one file "project<id>.gsd" each in the folder
// Grabber\Projects\ of the per-user data folder.  The main window's queue timer asks it which
// projects must start or stop now.
class GrabberProjectList {
public:
    enum { GRM_SCHEDULE_START = 5188, GRM_SCHEDULE_STOP = 5189 };

    // Makes sure the folder exists (silently; the list stays empty when it cannot) and loads every
    // schedule file whose project the catalog holds (others are left where they are).  The catalog
    // must be loaded first; null: the program's one.
    explicit GrabberProjectList(const GrabberProjectCatalog* catalog = NULL);
    virtual ~GrabberProjectList();
    GrabberProjectList(const GrabberProjectList&) = delete;
    GrabberProjectList& operator=(const GrabberProjectList&) = delete;

    GrSchedule* FindById(long id);
    // Takes the schedule: its file is written and it joins the list.
    void Add(GrSchedule* schedule);
    void Remove(long id);
    void DeleteScheduleFile(long id);
    // For each schedule in list order: 5188 when it must start now, then 5189 when it must stop.
    void CheckSchedules(HWND mainWindow);

    int GetCount() const { return static_cast<int>(m_schedules.size()); }
    GrSchedule* GetAt(int index) const { return m_schedules[index].get(); }
    bool FolderExists() const { return m_folderExists; }
    const CString& GetFolder() const { return m_folder; }

private:
    CString FileOf(long id) const;

    CString m_folder;
    bool m_folderExists;
    std::vector<std::unique_ptr<GrSchedule>> m_schedules;
};

// The program's one list (built on first use, after the catalog was loaded).
GrabberProjectList& GetGrabberProjectList();
