// urlmodel/URLFields.cpp
#include "urlmodel/URL.h"
#include "urlmodel/ContentClasses.h"
#include "urlmodel/ZipDirectory.h"
#include "urlmodel/URLTextAllocator.h"
#include "urlmodel/QvErrorHandler.h"
#include "foundation/SettingsKey.h"
#include "foundation/WindowsVersion.h"
#include "platform/mfc/CException.h"
#include <cstdlib>
#include <cstring>

namespace {

void* DefaultAlloc(size_t size)
{
    return std::malloc(size);
}

#ifdef ORX_TEST_SEAMS
UrlTextAllocator g_alloc = DefaultAlloc;
#else
const UrlTextAllocator g_alloc = DefaultAlloc;
#endif

// A body is held in memory whole; more than this is never a request body.
const DWORD kMaxPostData = 0x7FFFFFFE;

// The extension of a path's last component with its dot; "" when it has none.
CString ExtensionOf(const char* path)
{
    if (!path)
        return CString();
    const char* dot = NULL;
    for (const char* p = path; *p; ++p) {
        if (*p == '\\' || *p == '/')
            dot = NULL;
        else if (*p == '.')
            dot = p;
    }
    return CString(dot ? dot : "");
}

CString ExtensionOf(const wchar_t* path)
{
    const wchar_t* dot = NULL;
    for (const wchar_t* p = path; p && *p; ++p) {
        if (*p == L'\\' || *p == L'/')
            dot = NULL;
        else if (*p == L'.')
            dot = p;
    }
    if (!dot)
        return CString();
    char narrow[MAX_PATH * 2] = "";
    WideCharToMultiByte(CP_ACP, 0, dot, -1, narrow, sizeof(narrow) - 1, NULL, NULL);
    return CString(narrow);
}

// By the Windows version read once at start-up (GetVersionEx).
const char* ChooseUserAgent()
{
    EnsureWindowsVersionFlags();
    if (!g_isNtFamily)
        return "Mozilla/4.0 (compatible; MSIE 7.0; Windows 98)";
    if (g_winMajorVersion < 6)
        return "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1)";
    return "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.0)";
}

} // namespace

#ifdef ORX_TEST_SEAMS
void SetUrlTextAllocator(UrlTextAllocator allocator)
{
    g_alloc = allocator ? allocator : DefaultAlloc;
}
#endif

CString GetAnonymousPassword()
{
    return ReadSettingString("AnonymousPassword", kAnonymousPassword);
}

URL::URL()
    : serverName(NULL), serverPath(NULL), fileName(NULL), userName(NULL), password(NULL), port(0), referer(NULL),
      cookie(NULL), lastModified(NULL), scheme(kUrlSchemeFtp), localPath(NULL), localFileName(NULL),
      description(NULL), lastResult(NULL), contentClassBinary(0), contentClassMedia(0), contentClassMp3Zip(0),
      contentType(NULL), FRFileSize(0), st_time(0), cFlags(0), codePage(0), hasHighEscapes(0), bChCnt(0),
      sniffAnyType(0), bRetAfFR(0), bGICompl(0), bOneRqAlw(0), bOUD_Ch(0), bRPCHK(0), isPost(0),
      postData(NULL), postDataLength(0), hasPostData(0), securityLibrary(NULL), pFreeCredentialsHandle(NULL),
      pAcquireCredentialsHandleA(NULL), pQuerySecurityPackageInfoA(NULL), pFreeContextBuffer(NULL),
      pInitializeSecurityContextA(NULL), pCompleteAuthToken(NULL), pEnumerateSecurityPackagesA(NULL),
      pDeleteSecurityContext(NULL), needER(1), categoryID(0), typeChecked(0), isHtml(0), wideDescription(0),
      bPHSBU(0), postKeepEmpty(0), rtmpParamsParsed(0), CISBU(0), exLenToSkip(0), useBasicAuth(1),
      authSchemeText(authScheme), reencodeTarget(0), dispositionNameUtf8(0), gzipEncoded(0), keepCompressed(0),
      suppressReferer1(0), suppressReferer2(0), checkCachedCopy(0), replyDelayMean(0), replyDelayVariance(0),
      replyDelayMax(0), replyDelayCount(0), dataGapMean(0), dataGapVariance(0), dataGapMax(0), dataGapCount(0),
      ftpCwdUtf8(0), ftpRetrUtf8(0), ftpSizeUtf8(0), ftpAbsolutePath(1), ftpFullPaths(0), ftpNoopMark(0),
      capabilities(0), audioCodecs(0), videoCodecs(0), videoFunction(0), duration(0), userArgsData(NULL),
      userArgsLength(0), log(NULL), errorLog(NULL), regKey(NULL), firstReplySeen(0), pageMark1(0),
      pageMark2(0), hostingNoticeShown(0), infoRequest(0), bodyWanted(0), sniffState(0), skipCheck(0),
      postDataSent(0), fileStartSampleLength(0), fileStartCompareCount(0), fileStartHitCount(0), earlySecondConnection(1),
      refererTried(0), refererWasPage(0), originalPage(0), syntheticReferer(0), noSyntheticReferer(0),
      firstAddressRestored(0), typeProbe(0), ssl3Only(0), addressEncoded(0), connectFailed(0),
      keyframeAligned(0), runStartTime(0), networkError(0), movedToTarget(0), noCompression(0),
      utf8Description(0), fGDFB(0), fGDFE(0), infoSize(0), bodyAnyType(0), periodicRun(0), checkForChange(0)
{
    std::memset(lastTryDate, 0, sizeof(lastTryDate));
    std::memset(dateAdded, 0, sizeof(dateAdded));
    std::memset(authScheme, 0, sizeof(authScheme));
    std::memset(securityTable, 0, sizeof(securityTable));
    userAgent = ChooseUserAgent();
}

URL::~URL()
{
    try {
        char** texts[] = {&serverName, &serverPath, &fileName, &userName,      &password,
                          &referer,    &cookie,     &lastModified, &localPath, &localFileName,
                          &description, &lastResult, &contentType};
        for (char** t : texts) {
            std::free(*t);
            *t = NULL;
        }
        std::free(postData);
        postData = NULL;
        std::free(userArgsData);
        userArgsData = NULL;
        delete zipDirectory;
        zipDirectory = NULL;
        if (regKey) {
            RegCloseKey(regKey);
            regKey = NULL;
        }
        if (securityLibrary) {
            FreeLibrary(securityLibrary);
            securityLibrary = NULL;
        }
    } catch (CException* e) {
        e->Delete();
        WriteLog("Unknown error in URL destructor\n");
    } catch (...) {
        WriteLog("Unknown error in URL destructor\n");
    }
}

void URL::WriteLog(const char* text) const
{
    if (log && text)
        log->Write(text);
}

int URL::SetText(char*& field, const char* text, const char* failureText)
{
    if (!text) {
        std::free(field);
        field = NULL;
        return 0;
    }
    // The new text may be the current one or a part of it: copy before freeing.
    size_t length = std::strlen(text);
    char* copy = (char*)g_alloc(length + 1);
    if (copy)
        std::memcpy(copy, text, length + 1);
    std::free(field);
    field = copy;
    if (!copy) {
        WriteLog(failureText);
        return 30011;
    }
    return 0;
}

int URL::set_serverName(const char* text)
{
    return SetText(serverName, text, "URL::set_serverName(): Not enough memory!\n");
}

int URL::set_serverPath(const char* text)
{
    return SetText(serverPath, text && *text ? text : NULL, "URL::set_serverPath(): Not enough memory!\n");
}

int URL::set_fileName(const char* text)
{
    return SetText(fileName, text, "URL::set_fileName(): Not enough memory!\n");
}

int URL::set_userName(const char* text)
{
    return SetText(userName, text, "URL::set_userName: Not enough memory!\n");
}

int URL::set_password(const char* text)
{
    return SetText(password, text, "URL::set_password: Not enough memory!\n");
}

int URL::set_Referer(const char* text)
{
    return SetText(referer, text, "URL::set_Referer(): Not enough memory!\n");
}

int URL::set_Cookie(const char* text)
{
    return SetText(cookie, text, "URL::set_Cookie(): Not enough memory!\n");
}

int URL::set_localPath(const char* text)
{
    return SetText(localPath, text, "URL::set_localPath(): Not enough memory!\n");
}

int URL::set_description(const char* text)
{
    return SetText(description, text, "URL::set_description(): Not enough memory!\n");
}

int URL::set_contentType(const char* text)
{
    return SetText(contentType, text, "URL::set_contentType(): Not enough memory!\n");
}

int URL::set_localFileName(const char* text)
{
    int rc = SetText(localFileName, text, "URL::set_localFileName(): Not enough memory!\n");
    if (rc == 0 && localFileNameW.IsEmpty()) {
        CString ext = ExtensionOf(localFileName);
        if (ext.CompareNoCase(extension) != 0) {
            extension = ext;
            RefreshContentClasses();
        }
    }
    return rc;
}

int URL::set_localFileNameW(const wchar_t* path)
{
    WideString copy(path);  // path may point into the current value
    localFileNameW = copy;
    CString ext = ExtensionOf(localFileNameW.GetText());
    if (ext.CompareNoCase(extension) != 0) {
        extension = ext;
        RefreshContentClasses();
    } else if ((scheme == kUrlSchemeHttp || scheme == kUrlSchemeHttps) && contentClassBinary != 3) {
        contentClassBinary = IsBinaryExtension(extension) ? 2 : 1;
    }
    return 0;
}

void URL::RefreshContentClasses()
{
    contentClassMedia = IsMediaExtension(extension) ? 2 : 1;
    contentClassMp3Zip = IsMp3OrZipExtension(extension) ? 2 : 1;
    // The format checks follow the classes: a media file is described from its start, an MP3 or
    // ZIP file from its end; a check already done (3) stays done.
    if (fGDFB != 3)
        fGDFB = contentClassMedia == 2 ? 2 : 0;
    if (fGDFE != 3)
        fGDFE = contentClassMp3Zip == 2 ? 2 : 0;
    if (!localFileNameW.IsEmpty() && scheme == kUrlSchemeHttp)
        contentClassBinary = IsBinaryExtension(extension) ? 2 : 1;
}

void URL::ClearContentType()
{
    std::free(contentType);
    contentType = NULL;
}

void URL::SetPostData(const void* bytes, DWORD length)
{
    // length + 1 must not wrap to a tiny block that the copy then overruns.
    if (!bytes)
        length = 0;
    if (length > kMaxPostData) {
        std::free(postData);
        postData = NULL;
        postDataLength = 0;
        hasPostData = 0;
        return;
    }
    // bytes may point into the current body: copy before freeing.
    BYTE* copy = (BYTE*)g_alloc((size_t)length + 1);
    if (copy) {
        if (length)
            std::memcpy(copy, bytes, length);
        copy[length] = 0;
    }
    std::free(postData);
    postData = copy;
    postDataLength = copy ? length : 0;
    hasPostData = copy ? 1 : 0;
}
