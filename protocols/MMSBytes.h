// protocols/MMSBytes.h
#pragma once
#include <windows.h>

// The little-endian numbers of MMS messages, data packets and ASF objects.
namespace mmsbytes {

inline DWORD Le16(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8);
}

inline DWORD Le32(const BYTE* p)
{
    return Le16(p) | (Le16(p + 2) << 16);
}

inline unsigned __int64 Le64(const BYTE* p)
{
    return (unsigned __int64)Le32(p) | ((unsigned __int64)Le32(p + 4) << 32);
}

inline void Put32(BYTE* p, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (BYTE)(v >> (8 * i));
}

inline void Put64(BYTE* p, unsigned __int64 v)
{
    Put32(p, (DWORD)v);
    Put32(p + 4, (DWORD)(v >> 32));
}

} // namespace mmsbytes
