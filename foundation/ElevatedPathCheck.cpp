// foundation/ElevatedPathCheck.cpp
// Built into the main program and into the elevated agent: it depends on nothing but the C runtime.
#include "foundation/ElevatedPathCheck.h"
#include "platform/TextHelpers.h"
#include <cwchar>

namespace {

const size_t kMaxPathChars = 32767;

bool IsForbiddenChar(wchar_t c)
{
    return c < 0x20 || c == L'/' || c == L':' || c == L'*' || c == L'?' || c == L'"' || c == L'<' ||
           c == L'>' || c == L'|';
}

bool IsGoodComponent(const wchar_t* name, size_t length)
{
    if (length == 0)
        return false;
    if (name[length - 1] == L'.' || name[length - 1] == L' ')  // also "." and ".."
        return false;
    for (size_t i = 0; i < length; ++i)
        if (IsForbiddenChar(name[i]))
            return false;
    return !IsDeviceName(name, length);
}

// Checks the components from p on; a final backslash may end the path.  At least `required`
// components must be present.
bool AreGoodComponents(const wchar_t* p, int required)
{
    int count = 0;
    while (*p) {
        const wchar_t* end = p;
        while (*end && *end != L'\\')
            ++end;
        if (!IsGoodComponent(p, static_cast<size_t>(end - p)))
            return false;
        ++count;
        if (!*end)
            break;
        p = end + 1;
        if (!*p && count >= required)
            break;  // one final backslash
    }
    return count >= required;
}

} // namespace

bool IsAcceptableElevatedPath(const wchar_t* path)
{
    if (!path)
        return false;
    size_t length = wcslen(path);
    if (length == 0 || length >= kMaxPathChars)
        return false;
    wchar_t drive = FoldAscii(path[0]);
    if (drive >= L'a' && drive <= L'z' && path[1] == L':' && path[2] == L'\\')
        return path[3] == 0 || AreGoodComponents(path + 3, 1);
    if (path[0] == L'\\' && path[1] == L'\\')
        return AreGoodComponents(path + 2, 2);  // server and share
    return false;
}
