// integration/VendorReportPost.cpp
#include "integration/VendorReportPost.h"
#include "integration/VendorReports.h"
#include "engine/SessionManager.h"
#include "options/ServiceDownload.h"

VendorReportPost::VendorReportPost() = default;

VendorReportPost::~VendorReportPost() = default;

bool VendorReportPost::Start(const char* folder, const char* page, const CString& body)
{
    if (m_run)
        return false;
    std::unique_ptr<ServiceDownload> run(new ServiceDownload);
    if (!run->SetAddress(ReportServerAddress(), folder, page))
        return false;
    run->SetRunMode(kRunServiceQuiet30062);
    run->SetQuiet();
    // The vendor's page reads the body as it is: no form encoding.
    run->Download().url.SetPostData(body.GetString(), static_cast<DWORD>(body.GetLength()));
    m_run = std::move(run);
    return m_run->Start();
}

VendorReportPost::State VendorReportPost::Poll() const
{
    if (!m_run)
        return kFailed;
    switch (m_run->Poll()) {
    case ServiceDownload::kRunning:
        return kRunning;
    case ServiceDownload::kComplete:
        return kSent;
    default:
        return kFailed;
    }
}

int VendorReportPost::Result() const
{
    return m_run ? m_run->Download().result : 0;
}
