// foundation/ElevatedPathCheck.h
#pragma once

// True for a path that may be handed to code running with administrator rights: absolute on a drive
// ("C:\...") or on a network share ("\\server\share\..."), in canonical form: no "." or ".."
// components, no empty components (one final backslash is allowed), no "/" separators, no device
// namespace ("\\?\", "\\.\"), no reserved device names (CON, NUL, COM1, ...), no stream (":"),
// wildcard or control characters, and no component ending in a dot or a blank.  Both the main
// program and the elevated agent apply it.
bool IsAcceptableElevatedPath(const wchar_t* path);
