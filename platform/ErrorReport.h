// platform/ErrorReport.h
#pragma once

// The platform layer's windows report the failures their callbacks catch here, without knowing
// where the program keeps its log: the program's global error log installs itself as the writer
// (foundation/GlobalErrorLog.cpp).  Without a writer the line is dropped.
typedef void (*ErrorReportWriter)(const char* line);
void SetErrorReportWriter(ErrorReportWriter writer);
// One line with the log's header, e.g. "Unknown error during CContinueCancelDlg::DialogProc()\n".
void ReportError(const char* line);
