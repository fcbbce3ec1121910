// tests/grabber/ui/GrPageSettings.h
#pragma once
// The settings block an engine writes to its project file, as bytes.
#include "grabber/engine/Gr.h"
#include <cstdio>
#include <string>

namespace orxtest {

inline std::string SettingsBytes(Gr& engine, const std::string& path)
{
    std::string bytes;
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return "(cannot write " + path + ")";
    engine.SaveSTF(file);
    fclose(file);
    file = fopen(path.c_str(), "rb");
    if (!file)
        return "(cannot read " + path + ")";
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, got);
    fclose(file);
    remove(path.c_str());
    return bytes;
}

} // namespace orxtest
