// integration/VendorReports.h
#pragma once
#include <windows.h>
#include "platform/mfc/CString.h"

// The texts of the two reports to the vendor: the take-over report (a download the integration
// took over by mistake) and the configuration report.  Bodies are posted as they are, unencoded,
// as the vendor's pages read them.

struct TakeOverReportRecord;

struct TakeoverReportFields {
    CString url;
    CString webpage;
    CString dll;
    CString firstCT;
    CString secondCT;
    __int64 firstSize = 0;
    __int64 secondSize = 0;
    CString ref;
    CString userAgent;
};

// The fields of the record the cancel dialog posts: texts two to eight, then the two sizes from
// the four words, low word first.
TakeoverReportFields TakeoverFieldsOf(const TakeOverReportRecord& record);

// "url=...\r\nwebpage=...": every address without its user part, no value with a CR or LF.
CString TakeoverReportBody(const TakeoverReportFields& fields);
// "mail=...\r\n<id>\r\n<comments>\r\n\r\n<report>"; the mail on one line.
CString ConfigurationReportBody(const char* mail, const char* reportId, const char* comments, const char* report);

// The user's report id, `MessageID` of the settings key: made and stored by the first report,
// the same for every later one.
CString ReportId();

// A key of the registry as the configuration report shows it: values (secrets masked, user parts
// of addresses taken out) and then every subkey, depth first, bounded in depth and size.
void DumpRegistryKey(HKEY root, const char* path, CString& out);
// Whether a value of this name holds a secret or a login ("pass", "pasword", "pwd", "token",
// "secret", "cookie", "login" in any case).
bool IsSecretValueName(const char* name);
// The text with the "user[:password]@" of every address in it taken out.
CString WithoutUserParts(const char* text);

// " Windows NT 6:1 build 7601 32-bit" and the like, as the configuration report names the system.
CString WindowsVersionText(const OSVERSIONINFOA& version, bool wow64);
// The whole configuration report of this computer, ending with the report id.
CString BuildConfigurationReport(const char* reportId);

// The vendor's host of the reports: `ReportServer` of the settings ("http://host[:port]" or
// "https://host[:port]"), plain HTTP to the vendor's site when missing or not such an address.
CString ReportServerAddress();
extern const char kTakeoverReportFolder[];  // "/"
extern const char kTakeoverReportPage[];    // "add_exception15.html"
extern const char kConfigurationReportFolder[];
extern const char kConfigurationReportPage[];  // "send_adv_int_report.html"
