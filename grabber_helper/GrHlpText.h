// grabber_helper/GrHlpText.h
#pragma once
#include <string>

// The system code page's texts of the channel and the command line, and the wide texts of the
// browser and the system's calls.
std::wstring AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::wstring& text);
