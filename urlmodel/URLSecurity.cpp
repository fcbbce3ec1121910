// urlmodel/URLSecurity.cpp
// The download's own SSPI library and entry points.
#include "urlmodel/URL.h"
#include "urlmodel/SecurityProvider.h"
#include "platform/SystemLibrary.h"
#include <cstring>

namespace {

const int kEncryptEntry = 25;
const int kDecryptEntry = 26;
const int kOldEncryptEntry = 18;  // Reserved3 of the table on systems before NT 6
const int kOldDecryptEntry = 19;
const size_t kTableBytes = 27 * sizeof(void*);

bool IsNt(const OSVERSIONINFOA& v)
{
    return v.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

bool Is9x(const OSVERSIONINFOA& v)
{
    return v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

} // namespace

bool URL::CheckRegSecurityProvider()
{
    OSVERSIONINFOA version;
    if (!ReadSecurityPlatformVersion(version) || (!IsNt(version) && !Is9x(version)))
        return false;
    const bool nt4 = IsNt(version) && version.dwMajorVersion == 4;
    if (Is9x(version) || (IsNt(version) && version.dwMajorVersion < 4)) {
        if (!RegisterSChannelProvider(this))
            return false;
        WriteLog("CheckRegSecurityProvider() OK.\r\n");
    }
    const char* libraryName = nt4 ? "security.dll" : "secur32.dll";
    const bool oldMessageEntries = version.dwMajorVersion < 6;

    CString line;
    if (!securityLibrary) {
        securityLibrary = LoadSystemLibrary(libraryName);
        if (!securityLibrary) {
            line.Format("Error 0x%x loading %s.\n", (unsigned)GetLastError(), libraryName);
            WriteLog(line);
            return false;
        }
    }
    INIT_SECURITY_INTERFACE_A init =
        reinterpret_cast<INIT_SECURITY_INTERFACE_A>(GetProcAddress(securityLibrary, "InitSecurityInterfaceA"));
    if (!init) {
        line.Format("Error 0x%x reading InitSecurityInterface entry point.\n", (unsigned)GetLastError());
        WriteLog(line);
        return false;
    }
    PSecurityFunctionTableA table = init();
    if (!table) {
        line.Format("Error 0x%x reading security interface.\n", (unsigned)GetLastError());
        WriteLog(line);
        return false;
    }
    std::memcpy(securityTable, table, kTableBytes);
    line.Format("EM = 0x%x, 0x%x,\r\nDM = 0x%x, 0x%x.\r\n", (unsigned)(UINT_PTR)securityTable[kEncryptEntry],
                (unsigned)(UINT_PTR)securityTable[kOldEncryptEntry], (unsigned)(UINT_PTR)securityTable[kDecryptEntry],
                (unsigned)(UINT_PTR)securityTable[kOldDecryptEntry]);
    WriteLog(line);
    // Older tables carry the message functions in the reserved slots; a provider that leaves
    // those empty keeps its own entries rather than getting null ones.
    if (oldMessageEntries && securityTable[kOldEncryptEntry] && securityTable[kOldDecryptEntry]) {
        securityTable[kEncryptEntry] = securityTable[kOldEncryptEntry];
        securityTable[kDecryptEntry] = securityTable[kOldDecryptEntry];
    }
    return true;
}

bool URL::LoadSecurityFunctions()
{
    OSVERSIONINFOA version;
    if (!ReadSecurityPlatformVersion(version) || (!IsNt(version) && !Is9x(version)))
        return false;
    if (!securityLibrary) {
        securityLibrary = LoadSystemLibrary(IsNt(version) ? "security.dll" : "secur32.dll");
        if (!securityLibrary)
            return false;
    }
    HMODULE lib = securityLibrary;
    pFreeCredentialsHandle = reinterpret_cast<FREE_CREDENTIALS_HANDLE_FN>(GetProcAddress(lib, "FreeCredentialsHandle"));
    pAcquireCredentialsHandleA =
        reinterpret_cast<ACQUIRE_CREDENTIALS_HANDLE_FN_A>(GetProcAddress(lib, "AcquireCredentialsHandleA"));
    pQuerySecurityPackageInfoA =
        reinterpret_cast<QUERY_SECURITY_PACKAGE_INFO_FN_A>(GetProcAddress(lib, "QuerySecurityPackageInfoA"));
    pFreeContextBuffer = reinterpret_cast<FREE_CONTEXT_BUFFER_FN>(GetProcAddress(lib, "FreeContextBuffer"));
    pInitializeSecurityContextA =
        reinterpret_cast<INITIALIZE_SECURITY_CONTEXT_FN_A>(GetProcAddress(lib, "InitializeSecurityContextA"));
    pCompleteAuthToken = reinterpret_cast<COMPLETE_AUTH_TOKEN_FN>(GetProcAddress(lib, "CompleteAuthToken"));
    pEnumerateSecurityPackagesA =
        reinterpret_cast<ENUMERATE_SECURITY_PACKAGES_FN_A>(GetProcAddress(lib, "EnumerateSecurityPackagesA"));
    pDeleteSecurityContext = reinterpret_cast<DELETE_SECURITY_CONTEXT_FN>(GetProcAddress(lib, "DeleteSecurityContext"));
    if (pFreeCredentialsHandle && pQuerySecurityPackageInfoA && pAcquireCredentialsHandleA && pFreeContextBuffer &&
        pInitializeSecurityContextA && pEnumerateSecurityPackagesA)
        return true;
    // No entry may point into the library once it is gone.
    pFreeCredentialsHandle = NULL;
    pQuerySecurityPackageInfoA = NULL;
    pFreeContextBuffer = NULL;
    pInitializeSecurityContextA = NULL;
    pCompleteAuthToken = NULL;
    pEnumerateSecurityPackagesA = NULL;
    pDeleteSecurityContext = NULL;
    FreeSecurityLibrary();
    return false;
}

void URL::FreeSecurityLibrary()
{
    if (securityLibrary)
        FreeLibrary(securityLibrary);
    securityLibrary = NULL;
    pAcquireCredentialsHandleA = NULL;
    securityTable[kEncryptEntry] = NULL;
}
