// grabber/engine/GrScope.cpp
// A stored item judged again after the user changed the settings.
#include "grabber/engine/Gr.h"
#include "grabber/engine/GrItem.h"
#include "grabber/engine/GrMessages.h"
#include <string>

namespace {

// The address's last component, its query included (a name with '?' is no known file type).
std::string FileNameOfUrl(const char* url)
{
    std::string text = url ? url : "";
    text = text.substr(0, text.find('#'));
    const size_t scheme = text.find("://");
    const size_t slash = text.rfind('/');
    if (slash == std::string::npos || (scheme != std::string::npos && slash < scheme + 3))
        return std::string();
    return text.substr(slash + 1);
}

std::wstring FileNameOfPath(const WideString& path)
{
    const std::wstring text = path.GetText();
    const size_t slash = text.rfind(L'\\');
    return slash == std::wstring::npos ? text : text.substr(slash + 1);
}

} // namespace

bool Gr::TakeDownloadedCopy(long index, GrItem& item)
{
    if (item.dlStatus != 3 || item.downloadState == kItemDownloaded)
        return false;
    if (!item.tempFile.IsEmpty() && GetFileAttributesA(item.tempFile) != INVALID_FILE_ATTRIBUTES)
        return RenLF(index, item) == 1;
    GrItem copy = item;
    copy.tempFile = item.cachedCopy;
    return !copy.tempFile.IsEmpty() && RenLF(index, copy) == 1;
}

void Gr::SetIVOCS(long index)
{
    try {
        GrItem item;
        if (!itemStore.ReadItem(index, item, false))
            return;
        const bool isStart = index == 0;
        const std::string name = FileNameOfUrl(item.url);
        item.inScope = 0;
        item.skipExtension = IsKnownFileType(name.c_str(), true, isStart) ? 1 : 0;
        const bool hasCopy = item.downloadState == kItemDownloaded || item.hasCachedCopy;
        const BYTE state = item.exploreState;
        const bool explored = (state == kExploreNothing && hasCopy) || state == kExploreRetryWaiting ||
                              state == kExploreNotHtml || state == kExploreFailed;
        const bool neverExplored = (state == kExploreNothing && !hasCopy) || (item.isHtml && !item.linksTaken);
        if (!item.skipExtension && ChLFs(item.parentIndex)) {
            const int link = isStart ? 1 : ChLFs(item);
            const int file = ChFFs(item);
            if ((link || file) && (!IsKnownFileType(name.c_str(), false, isStart) || !link || file))
                item.inScope = 1;
            if (item.inScope && explored) {
                const bool mirror = item.mirrorOf != 0 && settings.dntAddMrrs;
                item.inScope = file && CheckSize(item) && !mirror &&
                               IsNShow(FileNameOfPath(item.savePath).c_str(), isStart);
            } else if (item.inScope && neverExplored && (isStart || ChLFs(item))) {
                item.exploreState = kExploreWaiting;
                if (index < firstExploreCandidate)
                    firstExploreCandidate = index;
                if (fe > 0)
                    --fe;
            }
        }
        itemStore.WriteItem(index, item);
        if (!item.inScope)
            return;
        if (item.checked && item.downloadState == kItemDownloaded)
            ++fd;
        if (explored)
            ++ff;
        if (settings.dwnlAO && explored && !item.checked) {
            if (TakeDownloadedCopy(index, item)) {
                item.checked = 1;
                item.downloadState = kItemDownloaded;
                item.dlStatus = 3;
                item.status = kItemStatusComplete;
                CUTr(index, item);
                ++fd;
            } else {
                item.exploreState = kExploreWaiting;
                if (ff > 0)
                    --ff;
                if (fe > 0)
                    --fe;
            }
        }
        itemStore.WriteItem(index, item);
        itemStore.SetStatusIndex(item.status, index, true);
    } catch (...) {
        GrLogUnk("SetIVOCS");
    }
}
