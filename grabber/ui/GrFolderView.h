// grabber/ui/GrFolderView.h
#pragma once
#include "grabber/engine/Gr.h"
#include <string>
#include <vector>

// Folder View's reading of the engine's folder table.  The table comes from the crawl (and from a
// project file): parents may name no folder or lead round in a loop, so nothing here recurses or
// follows a chain further than the table is long.

// A folder node's text: what follows the path's last "/", the whole path when nothing does.
std::string GrFolderNodeText(const char* path);

// The folders that must get a node so that this one shows, its farthest hidden ancestor first: the
// folder and each parent up the chain, while in the table, not shown and not in the tree yet.
std::vector<long> GrFoldersToShow(const std::vector<GrSiteFolder>& table, long folder);

// The folders whose parent is this one (a folder index, or the site or other-sites root), in table order.
std::vector<long> GrChildFolders(const std::vector<GrSiteFolder>& table, long parent);
