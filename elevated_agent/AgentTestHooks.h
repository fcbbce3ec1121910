// elevated_agent/AgentTestHooks.h
#pragma once
// For the tests that host the agent's class in their own process.  The hooks exist only in the
// test build of the class (orxfsa_agent_testable, ORX_AGENT_TEST_HOOKS); the module that ships
// has none.

// Replaces the check that the agent runs elevated in the system's DLL surrogate; null restores it.
typedef bool (*SurrogateElevationCheck)();
void SetSurrogateElevationCheck(SurrogateElevationCheck check);
