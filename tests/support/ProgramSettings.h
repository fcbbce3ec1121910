// tests/support/ProgramSettings.h
#pragma once
#include <string>

namespace orxtest {

// Writes the program's settings key as an installed program leaves it (its version and the
// downloads folder) and opens it afresh as the shared key.  Fails the test fatally when it cannot:
// call it under ASSERT_NO_FATAL_FAILURE.
void OpenProgramSettings(const std::string& downloadsFolder);

} // namespace orxtest
