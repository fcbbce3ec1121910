// grabber_helper/GrHlpText.cpp
#include "grabber_helper/GrHlpText.h"
#include <windows.h>

std::wstring AnsiToWide(const std::string& text)
{
    if (text.empty() || text.size() > 0x7FFFFFFF)
        return std::wstring();
    const int length = static_cast<int>(text.size());
    int size = ::MultiByteToWideChar(CP_ACP, 0, text.data(), length, NULL, 0);
    std::wstring wide(size > 0 ? static_cast<size_t>(size) : 0, L'\0');
    if (size > 0)
        ::MultiByteToWideChar(CP_ACP, 0, text.data(), length, &wide[0], size);
    return wide;
}

std::string WideToAnsi(const std::wstring& text)
{
    if (text.empty() || text.size() > 0x7FFFFFFF)
        return std::string();
    const int length = static_cast<int>(text.size());
    int size = ::WideCharToMultiByte(CP_ACP, 0, text.data(), length, NULL, 0, NULL, NULL);
    std::string narrow(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_ACP, 0, text.data(), length, &narrow[0], size, NULL, NULL);
    return narrow;
}
