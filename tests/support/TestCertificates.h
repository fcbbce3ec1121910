// tests/support/TestCertificates.h
#pragma once
#include <windows.h>
#include <wincrypt.h>
#include <string>
#include "tests/support/ScratchFolder.h"

namespace orxtest {

// The certificates of MakeTestCertificates, made once for the test program, with the test CA put
// into the current user's trusted roots (which live in the program's scratch registry).
class TestCertificates {
public:
    static TestCertificates& Get();
    const std::string& Folder() const { return m_folder.Path(); }
    const std::string& Error() const { return m_error; }
    bool Ready() const { return m_error.empty(); }
    // A PEM file of the folder as a certificate context, freed by the caller.
    PCCERT_CONTEXT Load(const char* name) const;

private:
    TestCertificates();
    ScratchFolder m_folder;
    std::string m_error;
};

} // namespace orxtest
