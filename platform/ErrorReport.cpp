// platform/ErrorReport.cpp
#include "platform/ErrorReport.h"
#include <atomic>

namespace {
// Constant-initialised, so a writer installed during static initialisation is never overwritten.
std::atomic<ErrorReportWriter> g_writer{nullptr};
}

void SetErrorReportWriter(ErrorReportWriter writer)
{
    g_writer.store(writer);
}

void ReportError(const char* line)
{
    if (ErrorReportWriter writer = g_writer.load())
        writer(line);
}
