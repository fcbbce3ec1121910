// tests/support/XclipClipboard.cpp
#include "tests/support/XclipClipboard.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/UnixProgram.h"
#include <windows.h>

namespace orxtest {

bool CopyWithXclip(const std::string& folder, const std::string& text, const char* type)
{
    static int n = 0;
    std::string file = folder + "clip" + std::to_string(n++) + ".txt";
    if (!WriteWholeFile(file, text))
        return false;
    std::wstring xclip = DosPathOf("/usr/bin/xclip");
    std::string unixFile = UnixPathOf(file);
    if (xclip.empty() || unixFile.empty() || GetFileAttributesW(xclip.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;
    std::string cmd = std::string("xclip -selection clipboard -t ") + type + " \"" + unixFile + "\"";
    return StartUnixProgram(xclip, cmd);
}

} // namespace orxtest
