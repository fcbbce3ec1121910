// grabber/ui/GrFolderView.cpp
#include "grabber/ui/GrFolderView.h"
#include <algorithm>

std::string GrFolderNodeText(const char* path)
{
    const std::string text = path ? path : "";
    const size_t slash = text.rfind('/');
    if (slash == std::string::npos || slash + 1 == text.size())
        return text;
    return text.substr(slash + 1);
}

std::vector<long> GrFoldersToShow(const std::vector<GrSiteFolder>& table, long folder)
{
    std::vector<long> chain;
    std::vector<bool> seen(table.size(), false);
    while (folder >= 0 && folder < (long)table.size() && !seen[folder]) {
        const GrSiteFolder& entry = table[folder];
        if (entry.shown || entry.inTree)
            break;
        seen[folder] = true;
        chain.push_back(folder);
        folder = entry.parent;
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

std::vector<long> GrChildFolders(const std::vector<GrSiteFolder>& table, long parent)
{
    std::vector<long> children;
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].parent == parent && (long)i != parent)
            children.push_back((long)i);
    return children;
}
