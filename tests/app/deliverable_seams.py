#!/usr/bin/env python3
"""The points where tests replace a system call, clock, dialog or timing exist only in the test build.

Each point in the table must be defined in the library built for tests (so the table names real
points) and must appear nowhere in the program's core library or in a shipped module's symbol table,
and no shipped module may define anything named ...ForTests.  The modules keep their symbol tables
(nothing strips them), which the check proves by finding known functions in each.

usage: deliverable_seams.py NM SEAM_LIBRARY AGENT_TEST_LIBRARY CORE_LIBRARY MODULE...
"""
import re
import subprocess
import sys

# Demangled names as nm -C prints them; a function is matched up to its opening parenthesis.
SEAMS = [
    # engine
    "SetChunkFileWriteHookForTests(",
    "SetCompletionPointHookForTests(",
    "SetDiskFreeHookForTests(",
    "SetEngineClockForTests(",
    "SetRunStallBoundForTests(",
    "UsesOfGoneSessionsForTests(",
    "SetExpiredLinkFunctions(",
    # protocols
    "SetFtpDataSilenceSecondsForTests(",
    # foundation
    "CloseGlobalOrxRegKeyForTests(",
    "SetSettingsCacheFolderForTests(",
    "SetUserNameFunctionForTests(",
    "SetUserLanguageFunctionForTests(",
    "SetErrorLogClock(",
    "ResetElevationFacts(",
    "SetShellNotifyIconFunctionForTests(",
    "SetBrowserShellFunctionsForTests(",
    "SetElevationSystem(",
    "GetElevationSystem(",
    # platform
    "SetMessageBoxHandler(",
    "SetMessageBoxHandlerW(",
    "SetContinueCancelHandler(",
    "SetFolderBrowserHandler(",
    # urlmodel
    "SetUrlTextAllocator(",
    "SetSaveFileDialogs(",
    "SetCaptureClockForTests(",
    # scheduler
    "SetExitWindowsForTests(",
    "CDUPrgr::SetClockForTests(",
    "SetSchedulerClock(",
    "SetSchedulerLocalTime(",
    # integration
    "SetSystemRestartForTests(",
    "COrxLinkTransmitter::s_windowWaitMs",
    # options
    "HelpViewer::SetOpenerForTests(",
    "EventSounds::SetPlayFunctionForTests(",
    "SetLanguageDialogHandler(",
    "CQuickUpdateDlg::SetClockForTests(",
    "ResetServiceRunsForTests(",
    # dialogs
    "CPropDlg::SetSaveDialogForTests(",
    # app
    "SetExportFileDialogForTests(",
    "SetImportFileDialogForTests(",
    "SetExportScopeForTests(",
    # grabber
    "SetFileTypeLookup(",
    "SetGrPackHooksForTests(",
    "CDownloaderDlg::openFileWhenDone",
    "CDownloaderDlg::cleanerUninstallKey",
]
# The elevated agent's own test point lives in the class's test copy.
AGENT_SEAMS = ["SetSurrogateElevationCheck("]

# Entry points, one of which each module defines: a module without any has no symbol table to check.
ENTRY_POINTS = ["WinMain@16", "main", "wmain", "DllGetClassObject@12"]


def defined_symbols(nm, path):
    out = subprocess.run([nm, "-C", "--defined-only", path], check=True, capture_output=True, text=True).stdout
    names = []
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and len(parts[1]) == 1:
            names.append(parts[2])
    return names


def matches(seam, name):
    if seam.endswith("("):
        return name.startswith(seam) or name.startswith("_" + seam)
    return name == seam or re.fullmatch(re.escape(seam) + r"(\..*)?", name) is not None


def main():
    nm, seam_lib, agent_lib, core_lib = sys.argv[1:5]
    modules = sys.argv[5:]
    failures = []

    for lib, table in ((seam_lib, SEAMS), (agent_lib, AGENT_SEAMS)):
        names = defined_symbols(nm, lib)
        for seam in table:
            if not any(matches(seam, n) for n in names):
                failures.append(f"{seam} is not defined in the test library {lib}: update the table")

    for path in [core_lib] + modules:
        names = defined_symbols(nm, path)
        if path in modules:
            if not any(matches(k, n) for k in ENTRY_POINTS for n in names):
                failures.append(f"{path} has no symbol table to check (no entry point found)")
        for seam in SEAMS + AGENT_SEAMS:
            found = [n for n in names if matches(seam, n)]
            if found:
                failures.append(f"{path} holds the test point {found[0]}")
        for n in names:
            if "ForTests" in n and not any(matches(s, n) for s in SEAMS):
                failures.append(f"{path} holds {n}")

    for f in failures:
        print("FAIL:", f)
    checked = len(SEAMS) + len(AGENT_SEAMS)
    print(f"{checked} test points checked against {len(modules)} modules and the core library")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
