// app/InterceptedLinkMemory.cpp
#include "app/InterceptedLinkMemory.h"

namespace {

bool Same(const InterceptedLinkMemory::Link& link, const char* address, const char* referrer)
{
    return link.set && link.address == (address ? address : "") && link.referrer == (referrer ? referrer : "");
}

} // namespace

void InterceptedLinkMemory::Store(const char* address, const char* referrer, __int64 size)
{
    previous = last;
    last.address = address ? address : "";
    last.referrer = referrer ? referrer : "";
    last.size = size;
    last.time = GetTickCount();
    last.set = address && *address;
}

void InterceptedLinkMemory::UpdateSize(const char* address, const char* referrer, __int64 size)
{
    if (Same(last, address, referrer))
        last.size = size;
}

bool InterceptedLinkMemory::IsRepeatedCatch(const char* address, const char* referrer, __int64 size) const
{
    return Same(previous, address, referrer) && previous.size == size && GetTickCount() - previous.time < 5000;
}

InterceptedLinkMemory& GetInterceptedLinkMemory()
{
    static InterceptedLinkMemory memory;
    return memory;
}
