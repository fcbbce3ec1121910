// tests/support/ChildProcess.h
#pragma once
#include <string>

namespace orxtest {

// A test can run a piece of code in a child copy of its own program (for crashes and for anything
// that must happen in a fresh process).  Register the code with ORX_TEST_CHILD(name) { ... } at file
// scope and start it with RunChild("name", argument); the child gets the argument from ChildArgument().
typedef int (*ChildFunction)();

struct ChildRegistrar {
    ChildRegistrar(const char* name, ChildFunction fn);
};

// Runs the registered child; returns its exit code, or -1 when it could not be started or did not
// end within the time-out.
long RunChild(const char* name, const std::string& argument, unsigned long timeoutMs = 60000);
const std::string& ChildArgument();
// Starts the registered child without waiting: its process handle (close it), or null.
void* StartChild(const char* name, const std::string& argument);

// Called by the test main: runs the child named on the command line, if any.  True when it did.
bool RunChildIfRequested(int argc, char** argv, int* exitCode);

} // namespace orxtest

#define ORX_TEST_CHILD(name)                                                     \
    static int OrxTestChild_##name();                                            \
    static orxtest::ChildRegistrar orxTestChildReg_##name(#name, &OrxTestChild_##name); \
    static int OrxTestChild_##name()
