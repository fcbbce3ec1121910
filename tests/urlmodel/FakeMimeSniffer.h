// tests/urlmodel/FakeMimeSniffer.h
#pragma once

// Linked in place of the program's GetMimeSniffer (urlmodel/MimeSniffer.cpp) by the sniffing
// tests (tests/urlmodel/CMakeLists.txt), because the system's answers differ between versions.
namespace orxtest {

// The next answers of the platform sniffer; null answers with a failure.
void ScriptMimeSniffer(const wchar_t* answer);
// Without a platform sniffer, as on a system without Urlmon.dll.
void RemoveMimeSniffer(bool removed);
int MimeSnifferCalls();

} // namespace orxtest
