// urlmodel/ContentSniffing.cpp
#include "urlmodel/ContentSniffing.h"
#include "urlmodel/ContentClasses.h"
#include "platform/SystemLibrary.h"
#include "platform/mfc/CCriticalSection.h"
#include "platform/mfc/CString.h"
#include <cstring>

namespace {

// The modules stay loaded for the whole run once found.
struct LoadedModules {
    CCriticalSection lock;
    bool libraryTried = false;
    HMODULE library = NULL;
    OrxFileTypeFunction fileType = NULL;
    OrxExtensionForMimeTypeFunction extensionForMime = NULL;
};

LoadedModules& Modules()
{
    static LoadedModules modules;
    return modules;
}

// The folder of the running program file, with its final backslash.  Never taken from the
// registry: whoever can write a setting must not choose code that the program loads.
CString ProgramFolder()
{
    char path[MAX_PATH + 1] = "";
    DWORD n = GetModuleFileNameA(NULL, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return CString();
    path[n] = 0;
    char* slash = std::strrchr(path, '\\');
    if (!slash)
        return CString();
    slash[1] = 0;
    return CString(path);
}

} // namespace

void LoadFileTypeLibrary()
{
    LoadedModules& m = Modules();
    CSingleLock lock(&m.lock, TRUE);
    if (m.libraryTried)
        return;
    m.libraryTried = true;
    CString folder = ProgramFolder();
    if (folder.IsEmpty())
        return;
    CString path = folder + "orxftype.dll";
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        return;
    HMODULE library = LoadLibraryFromFolder(path);
    if (!library)
        return;
    OrxFileTypeFunction fileType = reinterpret_cast<OrxFileTypeFunction>(GetProcAddress(library, "OrxFileType"));
    OrxExtensionForMimeTypeFunction extensionForMime =
        reinterpret_cast<OrxExtensionForMimeTypeFunction>(GetProcAddress(library, "OrxExtensionForMimeType"));
    if (!fileType || !extensionForMime) {
        FreeLibrary(library);
        return;
    }
    m.library = library;
    m.fileType = fileType;
    m.extensionForMime = extensionForMime;
}

OrxFileTypeFunction GetOrxFileType()
{
    LoadedModules& m = Modules();
    CSingleLock lock(&m.lock, TRUE);
    return m.fileType;
}

OrxExtensionForMimeTypeFunction GetOrxExtensionForMimeType()
{
    LoadedModules& m = Modules();
    CSingleLock lock(&m.lock, TRUE);
    return m.extensionForMime;
}

HtmlFileTest GetHtmlFileTest()
{
    return FileStartsLikeHtml;
}
