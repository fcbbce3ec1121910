// integration/CaptureAddress.h
#pragma once
#include "platform/mfc/CString.h"

// The form of an address that the capture lists also compare: "\" as "/", the scheme and the host
// in small letters, no user information, no default port, no trailing dot on the host, and an
// international host in its ASCII (IDNA) form.  The path, query and fragment keep their case.
// An address without "://" comes back as it is (backslashes turned).
CString CanonicalCaptureAddress(const char* url);
