// grabber/engine/GrItem.cpp
#include "grabber/engine/GrItem.h"

GrItem::GrItem()
    : size(0), doneBytes(0), downloadId(0), parentIndex(0), mirrorOf(0), categoryId(0), lastResult(0), level(0),
      levelOutside(-1), fileTypeId(0), folderIndex(0), dlStatus(0), exploreState(0), downloadState(0), status(0),
      inScope(0), skipExtension(0), checked(0), tempReleased(0), aboveStart(0), otherSite(0), otherHost(0),
      hasCachedCopy(0), fetchStarted(0), countsAsDownload(0), isHtml(0), linksTaken(0), hasDownloadRecord(0),
      savePathFixed(0), fileNamePos(-1), childrenCapacity(0)
{
}

GrItem::~GrItem() {}
