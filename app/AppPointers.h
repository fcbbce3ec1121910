// app/AppPointers.h
// The program-wide handles and pointers live below every layer that reads them.
#pragma once
#include "foundation/ProgramPointers.h"
