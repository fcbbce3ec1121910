// integration/VendorReports.cpp
#include "integration/VendorReports.h"
#include "integration/TakeOverReport.h"
#include "foundation/SettingsKey.h"
#include "options/UpdateSettings.h"
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

const char kTakeoverReportFolder[] = "/";
const char kTakeoverReportPage[] = "add_exception15.html";
// An empty folder: the page at the host's root.
const char kConfigurationReportFolder[] = "/";
const char kConfigurationReportPage[] = "send_adv_int_report.html";

namespace {

const char kDefaultReportServer[] = "http://www.orvex.com";
// `MessageID` is read up to 64 bytes, its terminator included.
const int kLongestReportId = 63;

std::string OneLine(const char* text)
{
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p)
        if (*p != '\r' && *p != '\n')
            out += *p;
    return out;
}

std::string Address(const char* text)
{
    return std::string(WithoutUserParts(OneLine(text).c_str()).GetString());
}

bool IsReportId(const CString& id)
{
    if (id.IsEmpty() || id.GetLength() > kLongestReportId)
        return false;
    for (int i = 0; i < id.GetLength(); ++i)
        if (static_cast<unsigned char>(id[i]) < 0x20)
            return false;
    return true;
}

} // namespace

CString WithoutUserParts(const char* source)
{
    std::string text = source ? source : "";
    for (size_t from = 0;;) {
        size_t scheme = text.find("://", from);
        if (scheme == std::string::npos)
            break;
        const size_t start = scheme + 3;
        size_t end = text.find_first_of("/?#\\ \t\r\n\"'<>", start);
        if (end == std::string::npos)
            end = text.size();
        const size_t at = text.rfind('@', end);
        if (at != std::string::npos && at >= start && at < end)
            text.erase(start, at + 1 - start);
        from = start;
    }
    return CString(text.c_str());
}

TakeoverReportFields TakeoverFieldsOf(const TakeOverReportRecord& record)
{
    TakeoverReportFields f;
    f.url = record.texts[1];
    f.ref = record.texts[2];
    f.webpage = record.texts[3];
    f.dll = record.texts[4];
    f.firstCT = record.texts[5];
    f.secondCT = record.texts[6];
    f.userAgent = record.texts[7];
    f.firstSize = static_cast<__int64>((static_cast<unsigned __int64>(record.numbers[1]) << 32) | record.numbers[0]);
    f.secondSize = static_cast<__int64>((static_cast<unsigned __int64>(record.numbers[3]) << 32) | record.numbers[2]);
    return f;
}

CString TakeoverReportBody(const TakeoverReportFields& f)
{
    char sizes[96];
    std::snprintf(sizes, sizeof(sizes), "\r\nfirstSize=%lld\r\nsecondSize=%lld", static_cast<long long>(f.firstSize),
                  static_cast<long long>(f.secondSize));
    std::string body = "url=" + Address(f.url) + "\r\nwebpage=" + Address(f.webpage) + "\r\ndll=" + OneLine(f.dll) +
                       "\r\nfirstCT=" + OneLine(f.firstCT) + "\r\nsecondCT=" + OneLine(f.secondCT) + sizes +
                       "\r\nref=" + Address(f.ref) + "\r\nuser_agent=" + OneLine(f.userAgent);
    return CString(body.c_str());
}

CString ConfigurationReportBody(const char* mail, const char* reportId, const char* comments, const char* report)
{
    std::string body = "mail=" + OneLine(mail) + "\r\n" + OneLine(reportId) + "\r\n" + (comments ? comments : "") +
                       "\r\n\r\n" + (report ? report : "");
    return CString(body.c_str());
}

CString ReportId()
{
    CString id = ReadSettingString("MessageID", "");
    if (IsReportId(id))
        return id;
    const long now = static_cast<long>(std::time(nullptr));
    std::srand(static_cast<unsigned>(now));
    const long first = std::rand();
    const long second = std::rand();
    char text[96];
    std::snprintf(text, sizeof(text), "ID=VNT%ld-%ld-%ld", now, second, first);
    WriteSettingString("MessageID", text);
    return CString(text);
}

CString ReportServerAddress()
{
    CString server = ReadSettingString("ReportServer", kDefaultReportServer);
    while (server.GetLength() > 0 && server.Right(1) == "/")
        server = server.Left(server.GetLength() - 1);
    if (!IsServiceServerAddress(server))
        server = kDefaultReportServer;
    return server;
}
