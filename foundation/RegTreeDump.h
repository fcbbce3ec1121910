// foundation/RegTreeDump.h
#pragma once
#include <windows.h>
#include <string>
#include <unordered_map>
#include <vector>

// One registry value as the registry holds it (texts in UTF-16, their terminator included).
struct RegValueData {
    std::wstring name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// The values of every subkey of a key, read at once where the registry can hand them over so.
// RegSaveKey writes the whole tree to a file in one request; Wine's registry server writes it in its
// own text form ("WINE REGISTRY Version 2"), which is read back here.  Windows writes a binary hive
// (and asks for the backup privilege): then nothing is taken, and the caller asks each key itself.
// Under Wine every call is a round trip to the server: a tree of 10,000 keys read key by key costs
// some hundred thousand of them, the dump one.
class RegTreeDump {
public:
    // False when the tree could not be read so; the file goes in any case.
    bool Read(HKEY key);
    // The subkeys directly below the key, in the registry's order; their own subkeys are left out.
    const std::vector<std::string>& Names() const { return m_names; }
    // The values of one of them (by its name as listed); null when it is not there.
    const std::vector<RegValueData>* Values(const std::string& name) const;
    // The same, moved out of the dump.
    std::vector<RegValueData> Take(const std::string& name);

    // The text of a dump; false (nothing kept) for anything it does not read exactly.
    bool Parse(const char* text, size_t length);

private:
    std::vector<std::string> m_names;
    std::unordered_map<std::string, std::vector<RegValueData>> m_values;
};

#ifdef ORX_TEST_SEAMS
// Off: Read reads nothing, as where the registry writes no text (the callers' key-by-key road).
void SetRegTreeDumpEnabledForTests(bool enabled);
#endif
