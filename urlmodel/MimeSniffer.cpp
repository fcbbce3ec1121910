// urlmodel/MimeSniffer.cpp
// Alone in its file: a test program links its own GetMimeSniffer in its place to script answers.
#include "urlmodel/ContentSniffing.h"
#include "platform/SystemLibrary.h"

FindMimeFromDataFunction GetMimeSniffer()
{
    // Looked up once; the module stays loaded for the whole run.
    static const FindMimeFromDataFunction sniffer = [] {
        HMODULE urlmon = LoadSystemLibrary("urlmon.dll");
        return urlmon ? reinterpret_cast<FindMimeFromDataFunction>(GetProcAddress(urlmon, "FindMimeFromData"))
                      : NULL;
    }();
    return sniffer;
}
