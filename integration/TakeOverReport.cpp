// integration/TakeOverReport.cpp
#include "integration/TakeOverReport.h"
#include "dialogs/MainWndPayloads.h"
#include <memory>

namespace {

TakeOverReportSender g_sender = nullptr;

} // namespace

void SetTakeOverReportSender(TakeOverReportSender sender)
{
    g_sender = sender;
}

void HandleTakeOverReportCommand(LPARAM key)
{
    std::unique_ptr<TakeOverReportRecord> record(
        static_cast<TakeOverReportRecord*>(PayloadTable::Take(kPayloadTakeOverReport, key)));
    if (record && g_sender)
        g_sender(*record);
}
