// grabber/engine/GrabberProjectList.cpp
#include "grabber/engine/GrabberProjectList.h"
#include "foundation/AppGlobals.h"
#include "grabber/engine/GrabberProjectCatalog.h"
#include "scheduler/GrSchedule.h"

GrabberProjectList::GrabberProjectList(const GrabberProjectCatalog* catalog) : m_folderExists(false)
{
    try {
        if (!catalog)
            catalog = &GetGrabberProjectCatalog();
        m_folder = g_userDataFolder + "Grabber\\Projects\\";
        m_folderExists = CreateFolderLevels(m_folder);
        if (!m_folderExists)
            return;
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA(m_folder + "*.gsd", &found);
        if (find == INVALID_HANDLE_VALUE)
            return;
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            std::unique_ptr<GrSchedule> schedule(new GrSchedule);
            const CString path = m_folder + found.cFileName;
            if (!schedule->Read(path) || catalog->Find(schedule->projectId) < 0)
                continue;
            schedule->filePath = path;
            m_schedules.push_back(std::move(schedule));
        } while (FindNextFileA(find, &found));
        FindClose(find);
    } catch (...) {
    }
}

GrabberProjectList::~GrabberProjectList() {}

CString GrabberProjectList::FileOf(long id) const
{
    CString path;
    path.Format("%sproject%ld.gsd", m_folder.GetString(), id);
    return path;
}

GrSchedule* GrabberProjectList::FindById(long id)
{
    for (const auto& schedule : m_schedules)
        if (schedule->projectId == id)
            return schedule.get();
    return NULL;
}

void GrabberProjectList::Add(GrSchedule* schedule)
{
    if (!schedule)
        return;
    std::unique_ptr<GrSchedule> owned(schedule);
    owned->filePath = FileOf(owned->projectId);
    owned->Write(owned->filePath);
    m_schedules.push_back(std::move(owned));
}

void GrabberProjectList::Remove(long id)
{
    for (size_t i = 0; i < m_schedules.size(); ++i) {
        if (m_schedules[i]->projectId == id) {
            DeleteFileA(m_schedules[i]->filePath);
            m_schedules.erase(m_schedules.begin() + i);
            return;
        }
    }
}

void GrabberProjectList::DeleteScheduleFile(long id)
{
    DeleteFileA(FileOf(id));
}

void GrabberProjectList::CheckSchedules(HWND mainWindow)
{
    if (!mainWindow)
        return;  // a post to no window would go to this thread's queue
    for (const auto& schedule : m_schedules) {
        const LPARAM id = static_cast<LPARAM>(schedule->projectId);
        if (schedule->IsTimeToStart())
            PostMessage(mainWindow, WM_COMMAND, GRM_SCHEDULE_START, id);
        if (schedule->IsTimeToStop())
            PostMessage(mainWindow, WM_COMMAND, GRM_SCHEDULE_STOP, id);
    }
}

GrabberProjectList& GetGrabberProjectList()
{
    static GrabberProjectList list;
    return list;
}
