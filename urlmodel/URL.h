// urlmodel/URL.h
#pragma once
#include <windows.h>
#ifndef SECURITY_WIN32
#define SECURITY_WIN32
#endif
#include <sspi.h>
#include "platform/mfc/CString.h"
#include "foundation/OnDemandBytes.h"
#include "foundation/WideString.h"
#include "urlmodel/UrlScheme.h"

class QvErrorHandler;
class ZipDirectory;
class GlobalErrorLog;
class RegValueSnapshot;

// The password of "anonymous" logins (e-mail form), a setting with this default.
inline constexpr char kAnonymousPassword[] = "DaZodi@";
CString GetAnonymousPassword();

// One download's address and everything kept about it between the request and the finished file.
// Texts (char*) are heap copies owned by the record: null when not set, replaced by their setter.
// Registry writers take the download id; id 0 means there is no record and only the fields change.
class URL {
public:
    URL();
    ~URL();
    URL(const URL&) = delete;
    URL& operator=(const URL&) = delete;

    // Each setter frees the old text and keeps a copy of the new one (null clears).  Out of memory:
    // the setter's own line goes to the download log, the field is left null and the result is 30011.
    int set_serverName(const char* text);
    int set_serverPath(const char* text);      // an empty path is kept as null
    int set_fileName(const char* text);
    int set_userName(const char* text);
    int set_password(const char* text);
    int set_Referer(const char* text);
    int set_Cookie(const char* text);
    int set_localPath(const char* text);
    int set_description(const char* text);
    int set_localFileName(const char* text);   // takes `extension` from it while `localFileNameW` is empty
    int set_contentType(const char* text);
    int set_localFileNameW(const wchar_t* path);
    void ClearContentType();

    void WriteLog(const char* text) const;

    // The address as text.  withLogin puts "user:password@" in: use that form only to build a
    // request, never for a log, a list column or the clipboard.
    CString& ToString(CString& out, BOOL withLogin) const;
    // The address for display: no login, "xn--" hosts in their Unicode form.
    void GetDisplayUrl(WideString& out) const;

    void RefreshContentClasses();
    // Keeps a copy of the body followed by one zero byte; out of memory, or a length that no block can
    // hold, leaves the body unset.
    void SetPostData(const void* bytes, DWORD length);
    void ParseExtraHeaders(const char* text);
    void ParseRtmpParams(const char* text);
    // The text kept in `Cookie` for an RTMP download whose parameters were read.
    CString BuildRtmpParams() const;

    // ---- Download registry record "Software\OrvexData\<id>" ----
    bool OpenQvRegSubKey(long id);
    int SaveToReg(long id, __int64 fileSize);
    int SaveExtraValuesToReg(long id);
    void LoadExtraValuesFromReg(long id);
    void LoadExtraValuesFromReg(RegValueSnapshot& values);  // the record read in one pass
    void KeepOriginalRequest(long id);
    void SaveRequestFlags(long id);
    int set_LastModified(const char* text, long id);    // 0, 1 key not opened, 30011, -1
    int set_MDTM(const char* text, long id);            // 0, -1
    void set_needER(DWORD value, long id);
    void set_OneRequestAllowed(long id, BYTE flag);
    void set_GIComplFlags(long id, BYTE giFlag, BYTE retFlag);
    void set_lastTryDate(long id);
    void set_dateAdded(long id);
    int set_newLastResult(int code, const char* text, long id, BOOL keyExists);  // 0, 30011, -1
    void SaveLocalNameW(long id);
    int LoadEncLocalName(HKEY key);                     // 1 when a stored local name was found
    int LoadEncLocalName(RegValueSnapshot& values);

    // ---- Address and login ----
    char* serverName;
    char* serverPath;
    char* fileName;
    char* userName;             // "anonymous" means no login
    char* password;
    // The download's login and the address it was given for, once the download's requests went
    // elsewhere (engine/TargetChange.h): userName and password then hold what the present target
    // may get, and the record keeps this login.  loginHost empty: none kept.
    CString loginHost;
    DWORD loginScheme = 0;
    DWORD loginPort = 0;
    CString loginUser;
    CString loginPassword;
    DWORD port;
    char* referer;
    char* cookie;               // for RTMP see rtmpParamsParsed
    char* lastModified;
    DWORD scheme;               // UrlScheme
    char* localPath;            // temporary data folder, ends with '\'
    char* localFileName;        // temporary file in the data folder
    WideString localFileNameW;  // the user's target name
    char* description;
    char lastTryDate[48];       // "%.15s %.4s" of ctime: month, day, time, year
    char dateAdded[48];
    CString extension;          // with its dot, "" when none; follows localFileNameW, else localFileName
    char* lastResult;

    // ---- Content facts ----
    int contentClassBinary;     // 0 unknown, 1 no, 2 binary extension, 3 content type checked
    int contentClassMedia;      // 0 unknown, 1 no, 2 media extension
    int contentClassMp3Zip;     // 0 unknown, 1 no, 2 MP3 or ZIP extension
    char* contentType;
    CString mdtm;
    CString Url0;               // initial address, without login
    CString checkedContentType;
    CString postDataType;
    ZipDirectory* zipDirectory = nullptr;   // owned: the central directory of a ZIP download

    // ---- First request, owner page and initial request ----
    // The browser add-ons' own texts: copied with the link, their meaning is the add-ons'.
    CString readyFilePath, extra3, extra4, extra8;
    CString FRCType;
    CString owWPage;
    CString owWPCookies;
    CString owWPUser;
    CString owWPEncPwd;
    CString FR_FNCD;
    __int64 FRFileSize;
    DWORD st_time;
    CString U0_PD;
    CString U0_c;
    CString U0_u;
    CString U0_EncP;
    CString U0_PDMT;

    // ---- Request options ----
    DWORD cFlags;
    DWORD codePage;
    BYTE hasHighEscapes;
    BYTE bChCnt;
    BYTE sniffAnyType;
    BYTE bRetAfFR;
    BYTE bGICompl;
    BYTE bOneRqAlw;
    BYTE bOUD_Ch;
    BYTE bRPCHK;
    BYTE isPost;
    CString postDataText;
    CString userAgent;
    BYTE* postData;             // always followed by one zero byte
    DWORD postDataLength;
    BYTE hasPostData;
    HMODULE securityLibrary;
    FREE_CREDENTIALS_HANDLE_FN pFreeCredentialsHandle;
    ACQUIRE_CREDENTIALS_HANDLE_FN_A pAcquireCredentialsHandleA;
    QUERY_SECURITY_PACKAGE_INFO_FN_A pQuerySecurityPackageInfoA;
    FREE_CONTEXT_BUFFER_FN pFreeContextBuffer;
    INITIALIZE_SECURITY_CONTEXT_FN_A pInitializeSecurityContextA;
    COMPLETE_AUTH_TOKEN_FN pCompleteAuthToken;
    ENUMERATE_SECURITY_PACKAGES_FN_A pEnumerateSecurityPackagesA;
    DELETE_SECURITY_CONTEXT_FN pDeleteSecurityContext;
    DWORD needER;
    DWORD categoryID;
    BYTE typeChecked;
    BYTE isHtml;
    BYTE wideDescription;
    BYTE bPHSBU;
    BYTE postKeepEmpty;
    BYTE rtmpParamsParsed;
    BYTE CISBU;
    DWORD exLenToSkip;
    CString cookie2;
    CString acceptLanguage;
    CString rtmpConnectUrl;
    CString rtmpApp;

    // ---- Reply and request working fields ----
    CString dispositionName;
    CString eTag;
    BYTE useBasicAuth;
    CString authRealm;
    char authScheme[256];
    char* authSchemeText;       // points at authScheme
    BYTE reencodeTarget;
    BYTE dispositionNameUtf8;
    BYTE gzipEncoded;
    BYTE keepCompressed;
    BYTE suppressReferer1;
    BYTE suppressReferer2;
    BYTE checkCachedCopy;
    double replyDelayMean;      // seconds between a request and its reply headers
    double replyDelayVariance;
    double replyDelayMax;
    int replyDelayCount;
    double dataGapMean;         // seconds between received pieces of data
    double dataGapVariance;
    double dataGapMax;
    int dataGapCount;
    // FTP marks, kept for the download and set only by the FTP connection: CWD, RETR (and LIST) and
    // SIZE in UTF-8; CWD keeps the leading slash; CWD failed, so commands carry the path; NOOP during a
    // transfer (0 unknown, 1 works, 2 fails).
    BYTE ftpCwdUtf8;
    BYTE ftpRetrUtf8;
    BYTE ftpSizeUtf8;
    BYTE ftpAbsolutePath;
    BYTE ftpFullPaths;
    int ftpNoopMark;

    // ---- RTMP stream parameters ----
    double capabilities;
    double audioCodecs;
    double videoCodecs;
    double videoFunction;
    __int64 duration;
    CString userArgs;           // base64 form
    BYTE* userArgsData;         // decoded bytes
    DWORD userArgsLength;       // 0 when absent or undecodable
    CString tcUrl;              // base64 form

    // ---- Services ----
    void* securityTable[27];    // the 27 entries (108 bytes) of InitSecurityInterfaceA's table
    QvErrorHandler* log;        // borrowed from the download controller
    GlobalErrorLog* errorLog;   // borrowed
    HKEY regKey;                // "Software\OrvexData\<id>", opened on first need

    // ---- Working fields of the transfer engine ----
    BYTE firstReplySeen;
    BYTE pageMark1;
    BYTE pageMark2;
    BYTE hostingNoticeShown;
    BYTE infoRequest;
    BYTE bodyWanted;
    BYTE sniffState;
    BYTE skipCheck;
    BYTE postDataSent;
    OnDemandBytes<2048> fileStartSample;  // taken when a download first samples its file's start
    int fileStartSampleLength;  // bytes of fileStartSample held; 0 = no sample
    int fileStartCompareCount;
    int fileStartHitCount;
    BYTE earlySecondConnection; // set at creation
    BYTE refererTried;
    BYTE refererWasPage;
    BYTE originalPage;
    BYTE syntheticReferer;
    BYTE noSyntheticReferer;
    BYTE firstAddressRestored;
    BYTE typeProbe;
    BYTE ssl3Only;
    BYTE addressEncoded;
    BYTE connectFailed;
    BYTE keyframeAligned;
    DWORD runStartTime;
    BYTE networkError;
    BYTE movedToTarget;
    CString cachedExtension;
    BYTE noCompression;
    BYTE utf8Description;
    DWORD fGDFB;                // format check at the file's start: 2 wanted, 3 done
    DWORD fGDFE;                // format check at the file's end: 2 wanted, 3 done
    CString infoType;           // what an information request found, for the "Download File Info" dialog
    __int64 infoSize;
    BYTE bodyAnyType;           // a download without a record fetches the body whatever its type
    BYTE periodicRun;           // a periodic queue runs the download
    BYTE checkForChange;        // one run: a periodic queue restarts a complete download whose file
                                // exists; the request asks with If-Modified-Since whether it changed

private:
    int SetText(char*& field, const char* text, const char* failureText);
    bool EnsureKey(long id);

public:
    // ---- Data folder and temporary files ----
    // Makes the download's temporary folder "<root>DwnlData\<user>\<name>_<id>\", names its temporary
    // file and its log and stores the three names in the record.  id 0 is a site-grabber file, stored
    // under its project and item.  0, 30011 (out of memory), 30022 (a folder can't be made) or -1.
    int MakeDataDir(long id, long project, long item);
    // Reloads LocalPath (an existing folder), LocalFileName and LogFileName: 0 when all three were
    // found, 1 otherwise, -1 after an unexpected failure.
    int LoadLocalNamesFromReg(long id);
    int LoadLocalNamesFromReg(long project, long item);
    // Deletes the temporary file and the part files its chunk records name; the records stay.
    void DeleteFileChunks(long id, long project, long item);
    // ---- end of data folder and temporary files ----

    // ---- Content sniffing ----
    // Whether the temporary file is a web page; sniffs it when the server's type is missing or generic.
    bool IsHtmlContent();
    // Decides from the file's first bytes: the platform's MIME sniffer, the optional file-type
    // library, else the HTML test.  Records checkedContentType; typeChecked once decided.
    void SniffContentType(const char* file, bool& isHtml);
    // The target name gets the extension ".html".
    int SetHtmlExtension();
    // ---- end of content sniffing ----

    // ---- Security provider ----
    // Loads this download's SSPI library and copies its function table for HTTPS.
    bool CheckRegSecurityProvider();
    // Loads the entry points of integrated authentication; true when all required ones exist.
    bool LoadSecurityFunctions();
    void FreeSecurityLibrary();
    // ---- end of security provider ----

    // ---- File-hosting notice ----
    // Tells the user, at most once a day per group of file-hosting sites, that the site sent a web
    // page; the question runs on a thread of its own.  True when it was started.
    bool ShowHostingSiteNotice();
    // ---- end of file-hosting notice ----
};

// Who tells the user that a download's temporary folder cannot be made: the engine installs its
// question gate (quiet in unattended runs, never a box held on a worker); a plain box until then.
typedef void (*FolderFailureNotice)(const char* text, const char* caption);
void SetFolderFailureNotice(FolderFailureNotice notice);
