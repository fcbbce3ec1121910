// grabber/engine/GrItem.h
#pragma once
#include "foundation/WideString.h"
#include "platform/mfc/CString.h"
#include <windows.h>
#include <string>
#include <vector>

// The explore state of a page item.
enum GrExploreState {
    kExploreNothing = 0,
    kExploreWaiting = 1,
    kExploreFetching = 2,
    kExploreRetryWaiting = 3,
    kExploreNotHtml = 4,
    kExploreRetrying = 5,
    kExploreFailed = 6,
};

// The download state of a file item; 4, 5 and 6 are never picked for a new download.
enum GrDownloadState {
    kItemNotDownloaded = 0,
    kItemNoUsableCopy = 1,
    kItemCopyKept = 2,
    kItemStoppedByUser = 3,
    kItemDownloaded = 4,
    kItemDownloading = 5,
    kItemDownloadFailed = 6,
};

// The file list's status column.
enum GrItemStatus {
    kItemStatusNone = 0,
    kItemStatusComplete = 1,
    kItemStatusNotFound = 2,
    kItemStatusForbidden = 3,
    kItemStatusError = 4,
    kItemStatusDownloading = 5,
};

// One link the site grabber found, read from and written back to the project database.
class GrItem {
public:
    GrItem();
    virtual ~GrItem();

    __int64 size;
    __int64 doneBytes;
    long downloadId;
    long parentIndex;
    long mirrorOf;
    long categoryId;
    long lastResult;
    long level;
    long levelOutside;
    long fileTypeId;
    long folderIndex;
    BYTE dlStatus;
    BYTE exploreState;   // GrExploreState
    BYTE downloadState;  // GrDownloadState
    BYTE status;         // GrItemStatus
    BYTE inScope;
    BYTE skipExtension;
    BYTE checked;
    BYTE tempReleased;
    BYTE aboveStart;
    BYTE otherSite;
    BYTE otherHost;
    BYTE hasCachedCopy;
    BYTE fetchStarted;
    BYTE countsAsDownload;
    BYTE isHtml;
    BYTE linksTaken;
    BYTE hasDownloadRecord;
    BYTE savePathFixed;
    CString url;
    long fileNamePos;  // where the file name begins in url, -1 when none
    CString contentType;
    WideString savePath;
    WideString originalName;
    CString tempFile;
    CString fileName;
    CString cookie;
    CString description;  // UTF-8
    CString userName;
    CString password;
    CString typeName;
    CString cachedCopy;
    CString finalUrl;
    CString lastModified;
    std::string postData;
    std::vector<DWORD> children;
    long childrenCapacity;
    std::vector<DWORD> convertedLinks;
};
