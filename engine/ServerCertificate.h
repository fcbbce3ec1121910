// engine/ServerCertificate.h
#pragma once
#include <windows.h>
#include <wincrypt.h>
#include "platform/mfc/CString.h"

// Whether a server's certificate may be trusted for host: its chain must end at a trusted root and
// the platform's SSL policy must accept it for that host name (CertVerifyCertificateChainPolicy).
// 0 when it does; otherwise the policy's error, with a short reason ("untrusted root", "name
// mismatch", ...) for the message.
DWORD VerifyServerCertificate(PCCERT_CONTEXT certificate, const char* host, CString& reason);

// Certificates the user accepted for a host although they failed the check, kept in the settings
// value AcceptedCertificates as "host=SHA-1 thumbprint" entries separated by blanks.  The
// acceptance holds for that host and that certificate only.
bool IsServerCertificateAccepted(const char* host, PCCERT_CONTEXT certificate);
bool AcceptServerCertificate(const char* host, PCCERT_CONTEXT certificate);
