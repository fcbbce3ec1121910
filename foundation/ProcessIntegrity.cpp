// foundation/ProcessIntegrity.cpp
#include "foundation/ProcessIntegrity.h"
#include <vector>

bool ReadProcessIntegrityLevel(DWORD* level)
{
    HANDLE token = NULL;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    bool known = false;
    DWORD size = 0;
    GetTokenInformation(token, TokenIntegrityLevel, NULL, 0, &size);
    if (size > 0) {
        std::vector<BYTE> buffer(size);
        if (GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), size, &size)) {
            PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
            if (sid && IsValidSid(sid) && *GetSidSubAuthorityCount(sid) > 0) {
                *level = *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1);
                known = true;
            }
        }
    }
    CloseHandle(token);
    return known;
}
