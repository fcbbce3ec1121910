// integration/VendorReportPost.h
#pragma once
#include <windows.h>
#include <memory>
#include "platform/mfc/CString.h"

class ServiceDownload;

// One report posted to the vendor's host (ReportServerAddress): the body as it is, with the
// engine's form content type, the anonymous login and the settings' proxy, on the download's
// worker thread; polled by the dialog that sent it.  No question and no box on its way.
class VendorReportPost {
public:
    VendorReportPost();
    // Stops a post that still goes.
    ~VendorReportPost();
    VendorReportPost(const VendorReportPost&) = delete;
    VendorReportPost& operator=(const VendorReportPost&) = delete;

    // False when the host's address does not parse or the run could not start.
    bool Start(const char* folder, const char* page, const CString& body);

    enum State { kRunning, kSent, kFailed };
    State Poll() const;
    // The download's last result code (0 when none).
    int Result() const;

private:
    std::unique_ptr<ServiceDownload> m_run;
};
