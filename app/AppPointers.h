// app/AppPointers.h
// The program-wide handles and pointers live below every layer that reads them.
#pragma once
#include "foundation/ProgramPointers.h"

// The links list while it runs: Exit closes it.
extern class CWnd* LinksListDialogPtr;
