// grabber/ui/GrSaveToFolder.h
#pragma once
#include <string>

// The save-to page's folder texts.  documents: the shell's "Personal" folder, documentsName its
// last component (empty when not known); both as the program read them at start-up.

// A typed folder with a beginning of documentsName turned back into the documents folder.
std::wstring FolderFromShown(const std::wstring& shown, const std::wstring& documents, const std::wstring& documentsName);

// The fixed folder from the edit's text (at most 260 characters): a text holding ":\" or beginning
// with "\\" (a share) is taken as it is; any other is relative to the default download folder,
// every doubled backslash then reduced to one (a share's leading pair kept).
std::wstring ReadFixedFolder(const std::wstring& shown, const std::wstring& defaultFolder,
                             const std::wstring& documents, const std::wstring& documentsName);
