// platform/MessageBoxSeam.cpp
#include "platform/MessageBoxSeam.h"
#include <string>
#include <utility>

namespace {

#ifdef ORX_TEST_SEAMS
MessageBoxHandler& NarrowHandler()
{
    static MessageBoxHandler handler;
    return handler;
}

MessageBoxHandlerW& WideHandler()
{
    static MessageBoxHandlerW handler;
    return handler;
}

std::string ToAnsi(const wchar_t* text)
{
    if (!text)
        return std::string();
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, NULL, 0, NULL, NULL);
    if (n <= 0)
        return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], n, NULL, NULL);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}
#endif

} // namespace

int OrxMessageBox(HWND owner, const char* text, const char* caption, UINT flags)
{
#ifdef ORX_TEST_SEAMS
    const MessageBoxHandler& handler = NarrowHandler();
    if (handler)
        return handler(owner, text, caption, flags);
#endif
    return MessageBoxA(owner, text, caption, flags);
}

int OrxMessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags)
{
#ifdef ORX_TEST_SEAMS
    const MessageBoxHandlerW& wide = WideHandler();
    if (wide)
        return wide(owner, text, caption, flags);
    const MessageBoxHandler& narrow = NarrowHandler();
    if (narrow) {
        std::string t = ToAnsi(text);
        std::string c = ToAnsi(caption);
        return narrow(owner, text ? t.c_str() : NULL, caption ? c.c_str() : NULL, flags);
    }
#endif
    return MessageBoxW(owner, text, caption, flags);
}

#ifdef ORX_TEST_SEAMS
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::swap(NarrowHandler(), handler);
    return handler;
}

MessageBoxHandlerW SetMessageBoxHandlerW(MessageBoxHandlerW handler)
{
    std::swap(WideHandler(), handler);
    return handler;
}
#endif
