// tests/grabber_helper/GrHlpFixturePages.cpp
#include "tests/grabber_helper/GrHlpFixturePages.h"
#include "tests/support/UnixProgram.h"
#include <windows.h>
#include <cstdio>
#include <sstream>

std::string ReadUnixFile(const std::string& unixPath)
{
    std::string text;
    FILE* file = _wfopen(orxtest::DosPathOf(unixPath.c_str()).c_str(), L"rb");
    if (!file)
        return text;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, got);
    fclose(file);
    return text;
}

std::vector<std::string> PairsOf(const std::vector<GrHlpLinkPair>& pairs)
{
    std::vector<std::string> lines;
    for (const GrHlpLinkPair& pair : pairs) {
        std::string text = static_cast<const char*>(pair.text);
        for (char& c : text) {
            if (c == '\t' || c == '\n' || c == '\r')
                c = ' ';
        }
        lines.push_back(std::string(pair.url) + "\t" + text);
    }
    return lines;
}

std::vector<std::string> ListingOf(const std::string& name, std::vector<std::string>* elements)
{
    std::istringstream listing(ReadUnixFile(std::string(ORX_GRHLP_LISTINGS) + "/" + name + ".links"));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(listing, line)) {
        size_t tab = line.find('\t');
        elements->push_back(line.substr(0, tab));
        lines.push_back(line.substr(tab + 1));
    }
    return lines;
}

std::string FixturePage(const std::string& name)
{
    return ReadUnixFile(std::string(ORX_GRHLP_PAGES) + "/" + name);
}
