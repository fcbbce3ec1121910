// engine/DownloadResult.h
#pragma once

// Result of a download run: 0 success, these codes, a Winsock or Win32 error passed through, or -1.
enum DownloadResult {
    kResultOk = 0,
    kResultUnknownError = -1,
    kResultTimeout = 30002,
    kResultReplyIncomplete = 30003,         // between engine parts only
    kResultCannotDownload = 30009,
    kResultOutOfMemory = 30011,
    kResultCannotDownload2 = 30015,
    kResultStopped = 30016,
    kResultRecordUnreadable = 30017,
    kResultMayHaveExpired = 30018,
    kResultFolderNotCreated = 30022,
    kResultConnectError = 30024,
    kResultFtpLoginFailed = 30026,
    kResultFtpLoginFailed2 = 30027,
    kResultFtpFileNotFound = 30028,
    kResultFtpRefused = 30029,
    kResultFtpNoResume = 30035,
    kResultAuthRequired = 30040,
    kResultProxyAuthRequired = 30041,
    kResultSiteUnavailable = 30046,
    kResultChunksNotRebuilt = 30047,
    kResultSizeUnknown = 30048,
    kResultInvalidReply = 30049,
    kResultMovedToFtp = 30051,              // between engine parts only
    kResultChunksNotRebuilt2 = 30052,
    kResultFileNotFound = 30053,
    kResultNoPermission = 30054,
    kResultNoInternet = 30055,
    kResultNoDialUp = 30056,
    kResultNoInternet2 = 30057,
    kResultProxyConnectFailed = 30061,
    kResultServiceNotReported = 30062,
    kResultProxyAuthRequired2 = 30063,
    kResultBuildSequenceBroken = 30064,
    kResultAskOpenRange = 30065,            // between engine parts only
    kResultCachedCopyCurrent = 30067,
    kResultDeletedByThread = 30070,
    kResultNoResumeAfterBreak = 30071,
    kResultBadRestartReply = 30072,
    kResultAddressExpired = 30074,
    kResultNothingToAppend = 30076,         // between engine parts only
    kResultFileMissing = 30077,
    // A folder of the target path leaves no room for a file name.
    kResultPathTooLong = 30078,
    // The server's certificate failed the chain policy for its host and the user has not accepted it.
    kResultCertificateRefused = 30079,
    // The server offers only SSL 3.0, which the program no longer speaks.
    kResultSsl3OnlyServer = 30080,
    // Between engine parts only: a gzip body that does not decode (the driver fetches it again
    // uncompressed).
    kResultBodyDamaged = 30090,
};
