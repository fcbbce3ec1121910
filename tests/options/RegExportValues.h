// tests/options/RegExportValues.h
#pragma once
// A registry key as Wine's own "reg export" writes it: each value's line, keyed by its section and
// name, to compare what the program stored byte for byte in the tool's own notation.
#include "tests/support/RegExport.h"
#include <windows.h>
#include <map>
#include <string>

namespace orxtest {

// Section ("HKEY_CURRENT_USER\...") -> value name ("@" for the default) -> the text after "=",
// continuation lines joined.
typedef std::map<std::string, std::map<std::string, std::string>> RegExportMap;

// The values of the text of orxtest::ExportRegistryKey, by section and name; false when the
// export failed.
inline bool ExportUserKey(const std::string& subkey, const std::string& file, RegExportMap& out, std::string& error)
{
    const std::string text = ExportRegistryKey("HKEY_CURRENT_USER", subkey, file);
    if (text.empty()) {
        error = "reg export failed";
        return false;
    }
    out.clear();
    std::string section, line;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string part = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (!part.empty() && part.back() == '\r')
            part.pop_back();
        if (!line.empty())
            part.erase(0, part.find_first_not_of(' '));
        line += part;
        // Only a long hex value goes on over lines: each but its last ends in "\"; a text
        // value's line ends in its closing quote.
        if (!line.empty() && line.back() == '\\') {
            line.pop_back();
            continue;
        }
        if (line.size() > 2 && line[0] == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
        } else if (!line.empty() && (line[0] == '"' || line[0] == '@')) {
            size_t equals = line[0] == '@' ? 1 : line.find("\"=", 1) + 1;
            std::string name = line[0] == '@' ? "@" : line.substr(1, equals - 2);
            out[section][name] = line.substr(equals + 1);
        }
        line.clear();
    }
    return true;
}

// The export's notation of the values.
inline std::string ExportDword(DWORD value)
{
    char text[20];
    wsprintfA(text, "dword:%08x", value);
    return text;
}

inline std::string ExportText(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// hex(type) ("hex" for REG_BINARY): the bytes as two hex digits each, separated by commas.
inline std::string ExportBytes(DWORD type, const std::string& bytes)
{
    std::string out = type == REG_BINARY ? std::string("hex:") : "hex(" + std::to_string(type) + "):";
    char digits[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        wsprintfA(digits, "%02x", static_cast<unsigned char>(bytes[i]));
        out += (i ? "," : "") + std::string(digits);
    }
    return out;
}

} // namespace orxtest
