// integration/LinkReceiverHost.cpp
#include "integration/LinkReceiverHost.h"

namespace {
LinkReceiverHost* g_host = nullptr;
} // namespace

void SetLinkReceiverHost(LinkReceiverHost* host)
{
    g_host = host;
}

LinkReceiverHost* GetLinkReceiverHost()
{
    return g_host;
}
