// integration/LayeredProvider.h
#pragma once
#include <windows.h>
#include "platform/mfc/CString.h"
#include <string>
#include <vector>

// The advanced integration of Windows 95/98/Me: the program's layered entry "Orx_LP" in the
// Winsock 2 catalog and one "Orx_LAYERED_" chain over every TCP and UDP provider.  The Winsock
// functions are loaded from the system folder for each operation and unloaded after it.

// A catalog entry as the Winsock catalog hands it out (WSAPROTOCOL_INFOW).
struct ProtocolRecord {
    DWORD serviceFlags1;
    DWORD serviceFlags2;
    DWORD serviceFlags3;
    DWORD serviceFlags4;
    DWORD providerFlags;
    GUID providerId;
    DWORD catalogEntryId;
    int chainLength;
    DWORD chainEntries[7];
    int version;
    int addressFamily;
    int maxSockAddr;
    int minSockAddr;
    int socketType;
    int protocol;
    int protocolMaxOffset;
    int networkByteOrder;
    int securityScheme;
    DWORD messageSize;
    DWORD providerReserved;
    WCHAR name[256];
};
static_assert(sizeof(ProtocolRecord) == 628, "the catalog's record layout");

// The registry catalog's item: the provider's path, then the record.
const DWORD kPackedCatalogItemSize = 888;

bool CheckLsp(int* needReorder, int* layeredPresent);
// The provider library's full path in the system folder, copied there from the program folder
// when missing; empty when neither has it.
std::wstring PlaceProviderLibrary();
bool InstSPI(bool installLayered);
bool UninstallLsp();
void ReorderLspChains();
void DumpLspChain(CString& text);

// The order of the registry catalog ("Catalog_Entries" under the Winsock parameters key of the
// machine root), for systems whose Winsock cannot write it: 0 or the error.
long WriteProviderOrderDirect(const DWORD* order, DWORD count);

// The chain GUID at a position of the run's counter, as its marker subkey is named.
CString ChainGuidCandidate(unsigned position);

#ifdef ORX_TEST_SEAMS
// The folder the provider library is placed in (the system folder unless set); null restores it.
void SetProviderFolderForTests(const wchar_t* folder);
// Starts a new run: the chain GUID counter at 0, in-place insertions forgotten.
void ResetLayeredProviderRunForTests();
#endif
