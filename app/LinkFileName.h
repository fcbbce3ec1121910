// app/LinkFileName.h
#pragma once
#include "foundation/WideString.h"

// The local file name a browser hands over with a link (localFileName), decoded from its RFC 2231
// forms ("UTF-8''...", "ISO-8859''...", "ISO-8859-x''..."), its reserved characters replaced, ".flv"
// added for RTMP addresses, and last passed through the one local-name sanitiser.
void DecodeLinkFileName(const char* name, const char* address, WideString& out);
