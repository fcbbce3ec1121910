// options/OptionsSheet.cpp
#include "options/OptionsSheet.h"

namespace {
OptionsSheetRunner g_runner = &RunProgramOptionsSheet;
}

void SetOptionsSheetRunner(OptionsSheetRunner runner)
{
    g_runner = runner;
}

void RunOptionsSheet(const OptionsSheetContext& context)
{
    if (g_runner)
        g_runner(context);
}
